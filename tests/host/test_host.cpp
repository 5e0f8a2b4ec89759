// orrimel-test-host --home DIR [--port N]
//
// The core, the router and the embedded page behind an HTTP/1.1 server on
// 127.0.0.1, with a scripted device-owner prompt and a secret store in
// DIR/.test-secret-store.json. Prints "READY http://127.0.0.1:PORT KEY" when
// it serves; on SIGTERM it locks as the application does on quit (after the
// page's handover) and ends.
//
// Threads: one accepts connections, one per connection reads requests, and
// the main thread runs every command (as the shell's main thread does);
// asynchronous commands answer from the runtime's threads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/setup.h"
#include "app/state.h"
#include "app/thread_pool.h"
#include "commands/table.h"
#include "http.h"
#include "platform/desktop.h"
#include "platform/events.h"
#include "platform/random.h"
#include "shell/ipc.h"
#include "shell/page_files.h"
#include "support/fake_calendar.h"
#include "support/file_secret_store.h"
#include "support/job_queue.h"
#include "support/scripted_panels.h"
#include "support/scripted_prompt.h"

namespace orrimel::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* TEXT = "text/plain; charset=utf-8";
constexpr const char* JSON_TYPE = "application/json";

// The server-sent-event streams; an event goes to every open one.
class EventStreams final : public EventSink {
 public:
  // Called once the response head is written, so an event cannot reach the peer before the head.
  // The set does not own the descriptor: serve_connection closes it.
  void add(int fd) {
    std::lock_guard lock(mutex_);
    streams_.insert(fd);
  }
  void remove(int fd) {
    std::lock_guard lock(mutex_);
    streams_.erase(fd);
  }
  // Sends one message to each open stream. dump(-1) keeps the payload on one line and escapes its
  // line breaks, so a single data field holds it: event "x" with {"a":1} becomes "event: x", then
  // "data: {"a":1}", then a blank line that ends the message. The replace handler swaps invalid
  // UTF-8 for a substitute character where dump would otherwise throw.
  void emit(const std::string& event, const Json& payload) override {
    std::string message = "event: " + event + "\ndata: " +
                          payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
    // Held through the writes: messages from two threads cannot mix on one stream, and remove()
    // waits until no write to its descriptor is under way. One slow reader therefore holds up the
    // other callers.
    std::lock_guard lock(mutex_);
    // A failed write is ignored here. The recv loop in serve_events notices the closed peer and
    // takes the stream out.
    for (int fd : streams_) (void)write_all(fd, message);
  }

 private:
  std::mutex mutex_;
  std::set<int> streams_;
};

// Revealing files opens nothing in the test host.
class QuietDesktop final : public Desktop {
 public:
  std::optional<std::string> reveal_file(const std::string&) override { return std::nullopt; }
};

// Everything the threads share. Members are destroyed in reverse order, so app stays last: it is
// set up with pointers to the members above it and has to go before them.
struct Host {
  std::string key;
  std::string origin;  // http://127.0.0.1:PORT
  std::string port_text;
  // Jobs for the main thread, in order; the main thread runs them for good.
  test::JobQueue main;
  EventStreams events;
  ScriptedPrompt prompt;
  // Made in main, since its path depends on --home.
  std::unique_ptr<FileSecretStore> secrets;
  QuietDesktop desktop;
  ScriptedPanels panels;
  ThreadPoolRuntime runtime;
  // "full" with no calendars until POST /test/calendar replaces it.
  test::FakeCalendarSource calendar;
  // Null until setup_app has succeeded. Connections are accepted only after that, so the command
  // code dereferences it without a check.
  std::unique_ptr<AppState> app;
};

// Lets the detached threads reach the host without capturing it. Set once in main, before those
// threads start.
Host* the_host = nullptr;

// The field order matters, because answers are built with positional braces: status, content type,
// body, headers.
struct Answer {
  int status = 200;
  std::string content_type = JSON_TYPE;
  std::string body = "null";
  std::vector<std::pair<std::string, std::string>> headers;
};

Answer text_answer(int status, std::string text) { return {status, TEXT, std::move(text), {}}; }
Answer json_answer(const Json& value) { return {200, JSON_TYPE, value.dump(), {}}; }
Answer from_ipc(const IpcAnswer& answer) { return {answer.status, answer.content_type, answer.body, {}}; }

// A key in the header decides alone: with a wrong header, a right key in the query does not help.
// The query form serves callers that cannot set headers, such as a browser's EventSource on
// /events.
bool has_key(const Host& host, const HttpRequest& request) {
  if (auto header = request.headers.find(std::string(INVOKE_KEY_HEADER)); header != request.headers.end()) {
    return invoke_key_matches(header->second, host.key);
  }
  if (auto in_query = query_parameter(request.query, "key")) return invoke_key_matches(*in_query, host.key);
  return false;
}

// Requests from a page of another origin, or addressed to another host name
// (a rebound DNS name), are refused whatever they carry.
bool from_our_origin(const Host& host, const HttpRequest& request) {
  auto name = request.headers.find("host");
  if (name == request.headers.end() ||
      (name->second != "127.0.0.1:" + host.port_text && name->second != "localhost:" + host.port_text)) {
    return false;
  }
  // A missing Origin is accepted, because browsers leave it out of plain navigations and many
  // same-origin GETs. When it is there, it must be one of the two names with this port.
  auto origin = request.headers.find("origin");
  return origin == request.headers.end() || origin->second == host.origin ||
         origin->second == "http://localhost:" + host.port_text;
}

Answer serve_page_file(const Host& host, const std::string& path) {
  // Built for each request and sent with a null key: page files are answered before the key check,
  // so a key in this script would reach every caller that passes the origin check.
  if (path == "/host-bridge.js") {
    return {200, "text/javascript; charset=utf-8",
            bridge_script({{"base", "/ipc/"}, {"key", nullptr}, {"events", "sse"}}),
            {{"Cache-Control", "no-store"}}};
  }
  // Browsers ask for an icon the page does not have.
  if (path == "/favicon.ico") return {204, "", "", {}};
  const PageFile* file = find_page_file(path);
  if (!file) return text_answer(404, "Not found");
  auto bytes = page_file_bytes(*file);
  if (!bytes) return text_answer(500, bytes.error());
  Answer answer{200, std::string(file->content_type), std::move(*bytes), {{"Cache-Control", "no-cache"}}};
  // Tests the file that was found and not the path asked for, so each path that resolves to
  // index.html gets the bridge and the policy.
  if (file->key == "/index.html") {
    // The bridge of this transport comes first, as a file of the origin.
    size_t script = answer.body.find("<script");
    if (script == std::string::npos) return text_answer(500, "index.html has no script");
    // Inserted before the first script tag, because classic scripts run in document order and the
    // page's own code needs the bridge in place.
    answer.body.insert(script, "<script src=\"/host-bridge.js\"></script>\n    ");
    answer.headers.emplace_back("Content-Security-Policy", content_security_policy(host.origin));
  }
  return answer;
}

// Runs a command on the main thread and waits for its answer.
Answer run_command(Host& host, Call call) {
  // Shared, since respond is copied and may be called from another thread, while a promise itself
  // can only be moved.
  auto answered = std::make_shared<std::promise<Reply>>();
  // The first reply wins. A second set_value on the same promise would throw, so later replies are
  // dropped.
  auto done = std::make_shared<std::once_flag>();
  call.respond = [answered, done](Reply reply) {
    std::call_once(*done, [&] { answered->set_value(std::move(reply)); });
  };
  auto reply = answered->get_future();
  // Only the connection's thread waits. Calling run_command on the main thread would deadlock, as
  // it would wait for a job that it has to run itself.
  host.main.post([&host, call = std::move(call)]() mutable {
    // The name and the responder are copied before call is moved away, because both are needed
    // when no command has that name. Without that reply the connection would wait forever.
    std::string name = call.name;
    auto respond = call.respond;
    if (!dispatch_command(*host.app, std::move(call))) respond(fail(command_not_found_text(name)));
  });
  return from_ipc(answer_for(reply.get()));
}

Answer serve_ipc(Host& host, const HttpRequest& request) {
  if (request.method != "POST") return from_ipc(refused_answer());
  auto name = command_from_path(request.path, "/ipc/");
  if (!name) return text_answer(404, "No such command path.");
  auto call = make_call(*name, request.headers, request.body);
  if (!call) return from_ipc(error_answer(call.error()));
  // Answered on the connection's thread, before run_command, so this command never reaches the
  // command table.
  if (call->name == OPEN_URL_COMMAND) {
    // The host opens nothing; it answers as the shell would.
    auto url = open_url_argument(*call);
    if (!url) return from_ipc(error_answer(url.error()));
    if (!opener_allows(*url)) return from_ipc(error_answer(opener_refusal_text(*url)));
    return json_answer(nullptr);
  }
  return run_command(host, std::move(*call));
}

Result<Json> json_body(const HttpRequest& request) {
  // With exceptions turned off, a syntax error yields a discarded value. An empty body and "[1]"
  // are both refused, "{}" passes.
  Json body = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) return fail("The body must be a JSON object.");
  return body;
}

// Runs on the connection's thread and not through run_command, so a test can still steer the
// prompt or the calendar while a command occupies the main thread. The scripted objects are thus
// reached from several threads.
Answer serve_test(Host& host, const HttpRequest& request) {
  if (request.path == "/test/prompt" && request.method == "GET") {
    return json_answer({{"asked", host.prompt.asked()}});
  }
  if (request.path == "/test/prompt" && request.method == "POST") {
    auto body = json_body(request);
    if (!body) return text_answer(400, body.error());
    if (!body->contains("answers") || !(*body)["answers"].is_array()) {
      return text_answer(400, "The body must hold \"answers\", a list.");
    }
    if (auto problem = host.prompt.enqueue((*body)["answers"])) return text_answer(400, *problem);
    return json_answer(nullptr);
  }
  if (request.path == "/test/prompt/release" && request.method == "POST") {
    host.prompt.release();
    return json_answer(nullptr);
  }
  if (request.path == "/test/calendar" && request.method == "POST") {
    auto body = json_body(request);
    if (!body) return text_answer(400, body.error());
    // The lambda turns an exception from reading the fields into a Result. The calendar is
    // replaced only after the whole body was read, so a refused body leaves the earlier one in
    // place.
    Result<test::FakeCalendarState> state = [&]() -> Result<test::FakeCalendarState> {
      try {
        return test::fake_calendar_from_json(*body);
      } catch (const std::exception& e) {
        return fail(std::string("The calendar could not be read: ") + e.what());
      }
    }();
    if (!state) return text_answer(400, state.error());
    host.calendar.set(std::move(*state));
    return json_answer(nullptr);
  }
  if (request.path == "/test/panel" && request.method == "POST") {
    auto body = json_body(request);
    if (!body) return text_answer(400, body.error());
    // A missing field becomes a JSON null, which fails the array test. The reference keeps the
    // returned temporary alive to the end of the block.
    const Json& answers = body->value("answers", Json());
    if (!answers.is_array()) return text_answer(400, "The body must hold \"answers\", a list.");
    // All entries are checked before the first is queued, so ["/a", 3] is refused without leaving
    // "/a" behind for a later panel.
    for (const Json& answer : answers) {
      if (!answer.is_null() && !answer.is_string()) {
        return text_answer(400, "Each answer must be a path text or null.");
      }
    }
    for (const Json& answer : answers) {
      host.panels.enqueue(answer.is_null() ? std::nullopt : std::optional<std::string>(answer.get<std::string>()));
    }
    return json_answer(nullptr);
  }
  if (request.path == "/test/lock-signal" && request.method == "POST") {
    auto body = json_body(request);
    if (!body) return text_answer(400, body.error());
    static const std::pair<const char*, LockReason> reasons[] = {
        {"sleep", LockReason::Sleep},
        {"screen_locked", LockReason::ScreenLocked},
        {"user_switched", LockReason::UserSwitched},
        // Locks as the idle watcher does once the auto-lock minutes have run out.
        {"idle", LockReason::Idle},
    };
    const Json& reason = body->value("reason", Json());
    for (const auto& [text, value] : reasons) {
      // Comparing JSON with a text is false for every other type, so a number or a missing reason
      // ends in the 400 below.
      if (reason == text) {
        // No callback is passed, unlike on SIGTERM, so the process keeps serving after this lock.
        start_lock_thread(*host.app, value);
        return json_answer(nullptr);
      }
    }
    return text_answer(400, "The reason must be \"sleep\", \"screen_locked\", \"user_switched\" or \"idle\".");
  }
  return text_answer(404, "Not found");
}

// Holds the connection open as an event stream until the peer closes it.
void serve_events(Host& host, int fd) {
  // Written by hand, without a length, because the body has no end. The ": events" line is a
  // comment in the stream format, which clients skip.
  if (!write_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                     "Connection: keep-alive\r\n\r\n: events\n\n")) {
    return;
  }
  host.events.add(fd);
  char sink[256];
  // Whatever the peer sends is thrown away. The loop ends when recv returns 0 on close or -1 on an
  // error.
  while (recv(fd, sink, sizeof sink, 0) > 0) {
  }
  // Must come before serve_connection closes the descriptor: the number can be given to a new
  // connection at once, and emit would then write events into that one.
  host.events.remove(fd);
}

void serve_connection(Host& host, int fd) {
  // Lives as long as the connection, so bytes that read_request leaves in it are there for the
  // next request.
  std::string buffer;
  for (;;) {
    ReadFailure failure;
    auto request = read_request(fd, buffer, failure);
    if (!request) {
      // A zero status means there is nothing to answer, and the connection just ends.
      if (failure.status) write_response(fd, failure.status, TEXT, failure.text, {}, false);
      break;
    }
    Answer answer;
    // Only a GET outside the three reserved paths counts as a page file. A POST to "/" needs the
    // key and ends in the 404 of serve_test.
    bool page_file = request->method == "GET" && !request->path.starts_with("/ipc/") &&
                     !request->path.starts_with("/test/") && request->path != "/events";
    // The order of these checks matters. Origin comes first for everything; page files come before
    // the key, because a browser loads the page and its scripts without it; all the rest needs the
    // key.
    if (!from_our_origin(host, *request)) {
      answer = from_ipc(refused_answer());
    } else if (page_file) {
      answer = serve_page_file(host, request->path);
    } else if (!has_key(host, *request)) {
      answer = from_ipc(refused_answer());
    } else if (request->path == "/events" && request->method == "GET") {
      // Returns only when the stream is over, and nothing more can be read from this connection as
      // a request.
      serve_events(host, fd);
      break;
    } else if (request->path.starts_with("/ipc/")) {
      answer = serve_ipc(host, *request);
    } else {
      answer = serve_test(host, *request);
    }
    answer.headers.emplace_back("Cache-Control", "no-store");
    if (!write_response(fd, answer.status, answer.content_type, answer.body, answer.headers, request->keep_alive) ||
        !request->keep_alive) {
      break;
    }
  }
  close(fd);
}

// Exit code 2 marks wrong arguments; a failed start returns 1.
[[noreturn]] void usage(const char* text) {
  std::fprintf(stderr, "orrimel-test-host: %s\nusage: orrimel-test-host --home DIR [--port N]\n", text);
  std::exit(2);
}

}  // namespace
}  // namespace orrimel::host

int main(int argc, char** argv) {
  using namespace orrimel;
  using namespace orrimel::host;
  std::optional<fs::path> home;
  // Zero lets the system pick a free port, which getsockname reads back below.
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--home" && i + 1 < argc) {
      home = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long value = std::strtol(argv[++i], &end, 10);
      // *end catches trailing text such as "80x". A number too large for long is clamped by strtol
      // and so fails the range check.
      if (!end || *end || value < 0 || value > 65535) usage("the port must be a number from 0 to 65535");
      port = static_cast<int>(value);
    } else {
      usage(("unknown argument " + arg).c_str());
    }
  }
  if (!home) usage("--home is required");
  std::error_code ignored;
  fs::create_directories(*home, ignored);
  home = fs::absolute(*home);
  // The data folder and the cloud folders are under this HOME.
  setenv("HOME", home->c_str(), 1);

  // SIGTERM and SIGINT are taken by one thread; every other thread blocks them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  // Done before Host is built and any thread starts, because threads inherit the mask. sigwait
  // also needs the signals blocked, or their default action would end the process first.
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  // Writing to a peer that has gone then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  static Host host;
  the_host = &host;
  auto key = random_bytes(16);
  if (!key) {
    std::fprintf(stderr, "orrimel-test-host: %s\n", key.error().c_str());
    return 1;
  }
  host.key = invoke_key_text(*key);
  host.secrets = std::make_unique<FileSecretStore>(*home / ".test-secret-store.json");

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  // Lets a new run bind the same port while old connections on it are still in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    std::fprintf(stderr, "orrimel-test-host: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
    return 1;
  }
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // Needed before the first request, since from_our_origin compares against both texts.
  host.port_text = std::to_string(ntohs(address.sin_port));
  host.origin = "http://127.0.0.1:" + host.port_text;

  Services services;
  services.secrets = host.secrets.get();
  services.prompt = &host.prompt;
  services.events = &host.events;
  services.desktop = &host.desktop;
  services.panels = &host.panels;
  services.clock = &system_clock();
  services.runtime = &host.runtime;
  services.calendar = &host.calendar;
  SetupOptions setup;
  setup.home = *home;
  // The socket is listening already, so clients that connect during setup wait in the backlog
  // until the accept thread starts.
  auto made = setup_app(services, setup);
  if (!made) {
    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", made.error().c_str());
    return 1;
  }
  host.app = std::move(*made);

  std::thread([listener] {
    for (;;) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        continue;
      }
      // The descriptor is captured by value, and the new thread owns it from here and closes it.
      std::thread([fd] { serve_connection(*the_host, fd); }).detach();
    }
  }).detach();

  std::thread([stops] {
    int received = 0;
    // Takes one signal only. A second SIGTERM stays blocked and does not cut the lock short.
    sigwait(&stops, &received);
    // As the application quits: the page hands over what its editors hold
    // while the main thread goes on serving it, then the lock, then the end.
    start_lock_thread(*the_host->app, std::nullopt, [] {
      // Queued behind the jobs already waiting, so those run first. std::_Exit runs no
      // destructors, which spares the detached threads a Host torn down under them, but it flushes
      // nothing either, hence the two calls.
      the_host->main.post([] {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
      });
    });
  }).detach();

  std::printf("READY %s %s\n", host.origin.c_str(), host.key.c_str());
  // Output to a pipe is buffered in blocks, so without the flush a test waiting for the READY line
  // would hang.
  std::fflush(stdout);
  host.main.run();
}
