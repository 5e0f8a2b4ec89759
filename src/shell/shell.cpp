/*
 * Runs the desktop window: a WebKit view whose page comes from embedded files through a custom
 * scheme, and the two ways that page calls backend commands, the IPC scheme and the script-message
 * channel. Both check the caller and the key, build a Call and pass it to deliver, which queues it
 * until the set-up hook has succeeded and then gives it to options.handle. Answers and events may
 * come from other threads, so they go through run_on_main before touching WebKit. start makes the
 * window and comes before run; quit lets on_quit finish before the loop stops.
 */
#include "shell/shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>

#include "base/messages.h"
#include "shell/ipc.h"
#include "shell/page_files.h"

namespace orrimel {

// Opens the URL in the desktop's default program; nullopt means success, otherwise the text says
// what failed. The message is copied before the error that owns it is freed.
std::optional<std::string> launch_default_for_url(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = error ? error->message : "the URL could not be opened";
  g_clear_error(&error);
  return text;
}

// True when the folder has an entry such as renderD128 that this process may both read and write.
// A folder that is missing or can't be listed sets error, which ends the loop and gives false;
// create_window then turns hardware acceleration off.
bool has_gpu_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD") &&
        access(entry->path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

namespace {

// The name of the script-message channel the page calls commands on.
constexpr const char* MESSAGE_CHANNEL = "orrimel";

// Runs `job` on the main thread: at once when called there, else from the
// main loop.
void run_on_main(std::function<void()> job) {
  auto* boxed = new std::function<void()>(std::move(job));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Answers a script message: one text, "1" and the JSON answer, or "0" and
// the error text.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* js, const IpcAnswer& answer) {
  // Status 200 alone gives "1": a reply of {} becomes 1{}, while a 400 or 403 answer becomes 0
  // followed by its text.
  std::string text = (answer.status == 200 ? "1" : "0") + answer.body;
  JSCValue* out = jsc_value_new_string(js, text.c_str());
  webkit_script_message_reply_return_value(reply, out);
  g_object_unref(out);
}

void finish(WebKitURISchemeRequest* request, const IpcAnswer& answer,
            const std::vector<std::pair<std::string, std::string>>& extra_headers) {
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  // WebKit takes the MIME type alone here; the charset goes in the header.
  std::string mime = answer.content_type.substr(0, answer.content_type.find(';'));
  // "text/plain; charset=utf-8" gives text/plain here; the 204 answer has an empty type, and none
  // is set for it.
  if (!mime.empty()) webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : extra_headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Names are lower-cased because make_call and the look-ups of the key and the origin search in
// lower case. A name that comes twice keeps its last value.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        std::string key = name;
        for (char& c : key) c = static_cast<char>(g_ascii_tolower(c));
        (*static_cast<std::map<std::string, std::string>*>(data))[key] = value;
      },
      &out);
  return out;
}

// A request without a body gives an empty vector, which make_call takes as no arguments when the
// content type is JSON.
std::vector<uint8_t> request_body(WebKitURISchemeRequest* request) {
  std::vector<uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  uint8_t buffer[65536];
  for (;;) {
    gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    body.insert(body.end(), buffer, buffer + got);
  }
  g_object_unref(stream);
  return body;
}

// What the event sink and pending answers reach the view through; cleared
// on the main thread when the shell goes away.
struct ViewHandle {
  WebKitWebView* view = nullptr;
};

// Pushes backend events into the page: emit builds the script on the calling thread and has it
// evaluated on the main one.
class PageEvents final : public EventSink {
 public:
  explicit PageEvents(std::shared_ptr<ViewHandle> handle) : handle_(std::move(handle)) {}

  void emit(const std::string& event, const Json& payload) override {
    // The leading test makes the script do nothing in a page where the bridge isn't installed.
    // Dumping the name as JSON turns it into a quoted, escaped JavaScript string; invalid UTF-8 in
    // the payload is replaced, where a plain dump would throw.
    std::string script = "window.__ORRIMEL_BRIDGE__ && window.__ORRIMEL_BRIDGE__.emit(" +
                         Json(event).dump() + ", " +
                         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
    run_on_main([handle = handle_, script = std::move(script)] {
      // Checked when the job runs, not when it is queued, since the shell may have gone away in
      // between.
      if (!handle->view) return;
      webkit_web_view_evaluate_javascript(handle->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    });
  }

 private:
  std::shared_ptr<ViewHandle> handle_;
};

}  // namespace

// Holds the window, the web view and the calls that wait for set-up. GTK and WebKit callbacks get
// a raw pointer to this object, so it must stay at one address while they are connected; Shell
// keeps it behind a pointer.
struct Shell::Impl {
  ShellOptions options;
  std::string key_text;
  std::string page_prefix;  // "orrimel://localhost/"
  // Declared before events, whose initializer uses it; members are initialized in declaration
  // order.
  std::shared_ptr<ViewHandle> handle = std::make_shared<ViewHandle>();
  PageEvents events{handle};
  WebKitWebContext* context = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Set once the set-up hook has succeeded. Until then deliver queues calls, because the state
  // behind the command handler may not exist yet.
  bool ready = false;
  bool quitting = false;
  // Shared with a quit that finishes from another thread.
  struct Loop {
    std::atomic<bool> running{false};
    std::atomic<bool> ended{false};
  };
  std::shared_ptr<Loop> loop = std::make_shared<Loop>();
  std::deque<Call> waiting;  // calls that came before the set-up hook ended
  // Made while the window is and WebKit starts (start()).
  std::unique_ptr<DecompressedPageFiles> files;
  // Kept because destroying a std::async future blocks until its task is done; as a member it puts
  // that wait off to the shell's destruction.
  std::future<void> texts_read;

  // Lets the page read answers from the IPC scheme, which is another origin than its own; no-store
  // keeps them out of caches.
  std::vector<std::pair<std::string, std::string>> cors_headers() const {
    return {{"Access-Control-Allow-Origin", options.context.page_origin},
            {"Vary", "Origin"},
            {"Cache-Control", "no-store"}};
  }

  // The page scheme: the embedded files, decompressed.
  void serve_page(WebKitURISchemeRequest* request) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const PageFile* file = uri.starts_with(page_prefix) && path ? find_page_file(path) : nullptr;
    if (!file) {
      finish(request, {404, "text/plain; charset=utf-8", "Not found"}, {});
      return;
    }
    const auto& bytes = files->bytes(*file);
    if (!bytes) {
      finish(request, {500, "text/plain; charset=utf-8", bytes.error()}, {});
      return;
    }
    std::vector<std::pair<std::string, std::string>> headers = {{"Cache-Control", "no-cache"}};
    // Compared by the table's key, so a request for "/" gets the policy too.
    if (file->key == "/index.html") {
      headers.emplace_back("Content-Security-Policy",
                           content_security_policy(options.context.ipc_origin));
    }
    finish(request, {200, std::string(file->content_type), *bytes}, headers);
  }

  // A call comes only from the page of the app's origin in our own view.
  bool from_the_page(WebKitURISchemeRequest* request, const std::map<std::string, std::string>& headers) {
    if (!view || webkit_uri_scheme_request_get_web_view(request) != view) return false;
    const char* shown = webkit_web_view_get_uri(view);
    if (!shown || !std::string_view(shown).starts_with(page_prefix)) return false;
    auto origin = headers.find("origin");
    return origin != headers.end() && origin->second == options.context.page_origin;
  }

  void serve_ipc(WebKitURISchemeRequest* request) {
    auto headers = request_headers(request);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    std::string_view verb = method ? method : "";
    bool on_ipc_host = uri.starts_with(options.context.ipc_origin + "/");
    // Answered before the key check, as a preflight names the headers the POST will carry without
    // giving their values.
    if (verb == "OPTIONS") {
      // The preflight of a cross-origin POST with our headers.
      if (!on_ipc_host || !from_the_page(request, headers)) {
        finish(request, refused_answer(), {});
        return;
      }
      auto allowed = cors_headers();
      allowed.emplace_back("Access-Control-Allow-Methods", "POST");
      allowed.emplace_back("Access-Control-Allow-Headers",
                           "content-type, x-invoke-key, x-file-name, x-recovery-key");
      allowed.emplace_back("Access-Control-Max-Age", "600");
      finish(request, {204, "", ""}, allowed);
      return;
    }
    auto key = headers.find(std::string(INVOKE_KEY_HEADER));
    bool key_ok = key != headers.end() && invoke_key_matches(key->second, key_text);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto name = path ? command_from_path(path, "/") : std::nullopt;
    // Every failed check gets the same 403, which doesn't tell which one it was; the CORS headers
    // let the page read the status.
    if (verb != "POST" || !on_ipc_host || !from_the_page(request, headers) || !key_ok || !name) {
      finish(request, refused_answer(), cors_headers());
      return;
    }
    auto call = make_call(*name, headers, request_body(request));
    if (!call) {
      finish(request, error_answer(call.error()), cors_headers());
      return;
    }
    if (call->name == OPEN_URL_COMMAND) {
      finish(request, answer_for(open_url(*call)), cors_headers());
      return;
    }
    // The answer may come after this handler has returned, so the request is kept alive until
    // then. respond has to run exactly once: without it the reference stays and the page goes on
    // waiting, and a second run would finish and release the request again.
    g_object_ref(request);
    call->respond = [request, headers = cors_headers()](Reply reply) {
      run_on_main([request, headers, answer = answer_for(reply)] {
        finish(request, answer, headers);
        g_object_unref(request);
      });
    };
    deliver(std::move(*call));
  }

  // The script-message channel, for JSON calls: the page posts one text,
  // the key, a line break, the command's name, a line break and the JSON
  // arguments; the reply is one text, "1" and the JSON answer, or "0" and the
  // error text. The same checks hold as on the IPC scheme: our own view on
  // the app's origin, the per-run key, a plain command name. Raw bodies
  // (restore_file) stay on the scheme.
  void serve_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    JSCContext* js = jsc_value_get_context(value);
    auto answer = [reply, js](const IpcAnswer& result) { reply_with(reply, js, result); };
    const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
    bool ours = shown && std::string_view(shown).starts_with(page_prefix);
    if (!ours || !jsc_value_is_string(value)) {
      answer(refused_answer());
      return;
    }
    char* raw = jsc_value_to_string(value);
    std::string message = raw ? raw : "";
    g_free(raw);
    // For the text "k", break, "save", break, "{}", first is 1 and second is 6, so the name is the
    // 4 characters between them and the rest is the body. Only the first two breaks separate, so
    // the arguments may hold more.
    size_t first = message.find('\n');
    size_t second = first == std::string::npos ? std::string::npos : message.find('\n', first + 1);
    if (second == std::string::npos) {
      answer(refused_answer());
      return;
    }
    std::string_view key = std::string_view(message).substr(0, first);
    std::string name = message.substr(first + 1, second - first - 1);
    // Decoding must leave the name unchanged: a%20b would decode to "a b" and is refused, as are
    // an empty name and one with a slash.
    auto plain = command_from_path("/" + name, "/");
    if (!invoke_key_matches(key, key_text) || !plain || *plain != name) {
      answer(refused_answer());
      return;
    }
    std::vector<uint8_t> body(message.begin() + static_cast<std::ptrdiff_t>(second + 1), message.end());
    // The content type is supplied here so that make_call takes its JSON path; an empty body
    // becomes an empty object there.
    auto call = make_call(name, {{"content-type", "application/json"}}, std::move(body));
    if (!call) {
      answer(error_answer(call.error()));
      return;
    }
    if (call->name == OPEN_URL_COMMAND) {
      answer(answer_for(open_url(*call)));
      return;
    }
    // Both references are held until the reply is sent, which may be after this handler has
    // returned; as on the scheme, respond must run exactly once.
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    call->respond = [reply, js](Reply result) {
      run_on_main([reply, js, done = answer_for(result)] {
        reply_with(reply, js, done);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    };
    deliver(std::move(*call));
  }

  // Hands a call to the command handler, or queues it while set-up hasn't ended; start delivers
  // the queued ones in the order they came.
  void deliver(Call call) {
    if (!ready) {
      waiting.push_back(std::move(call));
      return;
    }
    // Copied first because the handler consumes the call, and the not-found answer still needs
    // both. A handler that returns false must not have responded itself.
    std::string name = call.name;
    auto respond = call.respond;
    if (!options.handle || !options.handle(std::move(call))) {
      respond(fail(command_not_found_text(name)));
    }
  }

  Reply open_url(const Call& call) {
    auto url = open_url_argument(call);
    if (!url) return fail(url.error());
    return open_in_default_program(*url);
  }

  // Shared by the page's open-URL command and decide. The URL scope is checked before launch_url
  // runs; success answers JSON null, failure the launcher's text.
  Reply open_in_default_program(const std::string& url) {
    if (!opener_allows(url)) return fail(opener_refusal_text(url));
    if (auto problem = options.launch_url(url)) return fail(*problem);
    return Json(nullptr);
  }

  // Navigation stays on the app's origin; new windows go to the opener.
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    // Other decisions, such as those on responses, aren't navigation decisions, so the cast below
    // wouldn't fit them; FALSE leaves them to WebKit.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string uri = target ? target : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // The view opens no second window: an allowed link goes to the default program, and any
      // other is dropped without a message.
      webkit_policy_decision_ignore(decision);
      if (opener_allows(uri)) (void)open_in_default_program(uri);
      return TRUE;
    }
    if (uri.starts_with(page_prefix)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  void build_menu(GtkWidget* box) {
    GtkAccelGroup* accels = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accels);
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* app_item = gtk_menu_item_new_with_label(options.context.product_name.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    GtkWidget* quit_item = gtk_menu_item_new_with_mnemonic("_Quit");
    gtk_widget_add_accelerator(quit_item, "activate", accels, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    g_signal_connect(quit_item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                       static_cast<Shell::Impl*>(self)->quit();
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit_item);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(app_item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), app_item);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    g_object_unref(accels);
  }

  WebKitWebContext* make_context() {
    // An ephemeral context keeps its web data in memory; otherwise data and cache go to the user's
    // own folders, under the application's identifier.
    if (options.ephemeral) return webkit_web_context_new_ephemeral();
    std::string base = std::string(g_get_user_data_dir()) + "/" + options.context.identifier + "/webview";
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + options.context.identifier + "/webview";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    return made;
  }

  // Builds the context, the view and the window, then loads the page. The schemes, the bridge
  // script and the message handler are in place before the load, since the page's first requests
  // and calls need them.
  void create_window() {
    const WindowConfig& config = options.context.window;
    std::string page_scheme = options.context.page_origin.substr(0, options.context.page_origin.find(':'));
    std::string ipc_scheme = options.context.ipc_origin.substr(0, options.context.ipc_origin.find(':'));

    context = make_context();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so that the page's IPC requests aren't blocked as mixed content; CORS-enabled, so
    // that requests from one scheme to the other can be made at all.
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, ipc_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ipc_scheme.c_str());
    webkit_web_context_register_uri_scheme(
        context, page_scheme.c_str(),
        +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->serve_page(request); },
        this, nullptr);
    webkit_web_context_register_uri_scheme(
        context, ipc_scheme.c_str(),
        +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->serve_ipc(request); },
        this, nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string allowed = page_prefix + "*";
    const gchar* allow_list[] = {allowed.c_str(), nullptr};
    // The script tests the origin itself, besides the allow list. It carries the per-run key, the
    // IPC base and the channel's name, and is injected in the top frame before the page's own
    // scripts run.
    std::string script = "if (location.origin === " + Json(options.context.page_origin).dump() + ") {\n" +
                         bridge_script({{"base", options.context.ipc_origin + "/"},
                                        {"key", key_text},
                                        {"events", "push"},
                                        {"channel", MESSAGE_CHANNEL}}) +
                         "}\n";
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, MESSAGE_CHANNEL, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + MESSAGE_CHANNEL).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                       static_cast<Impl*>(self)->serve_message(value, reply);
                       return TRUE;
                     }),
                     this);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content, nullptr));
    g_object_unref(content);
    handle->view = view;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    if (!has_gpu_render_node()) {
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.console_to_stdout);
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean {
                       return static_cast<Impl*>(self)->decide(decision, type);
                     }),
                     this);
    // Whatever permission the page asks for is denied; TRUE keeps WebKit's default handling out.
    g_signal_connect(view, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                       webkit_permission_request_deny(request);
                       return TRUE;
                     }),
                     nullptr);

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, config.label.c_str());
    gtk_window_set_role(GTK_WINDOW(window), config.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), config.focus);
    // Closing the window starts a quit, and TRUE stops GTK from destroying it, so the page stays
    // alive while on_quit does its work.
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<Impl*>(self)->quit();
                       return TRUE;
                     }),
                     this);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    build_menu(box);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    webkit_web_view_load_uri(view, (page_prefix + config.start_page).c_str());
    if (config.visible) {
      gtk_widget_show_all(window);
      if (config.focus) gtk_window_present(GTK_WINDOW(window));
    }
  }

  // Starts the quit once; repeated requests return at once. on_quit gets end and has to call it
  // when its work is done, on whichever thread; without on_quit the end comes straight away.
  void quit() {
    if (quitting) return;
    quitting = true;
    // Captures copies of the loop and the hook rather than this, so a late end stays valid after
    // the shell is gone.
    auto end = [loop = loop, exit = options.on_run_event] {
      run_on_main([loop, exit] {
        if (loop->ended.exchange(true)) return;
        if (exit) exit(RunEvent::Exit);
        // When the quit ends before run has entered the loop there is nothing to stop; ended makes
        // run return at once instead.
        if (loop->running) gtk_main_quit();
      });
    };
    if (options.on_quit) {
      options.on_quit(end);
    } else {
      end();
    }
  }

  // The handle is cleared first, so event jobs still queued find no view. Destroying the window
  // takes the view packed in it along, and the context is released last.
  void tear_down() {
    handle->view = nullptr;
    if (window) gtk_widget_destroy(window);
    window = nullptr;
    view = nullptr;
    if (context) g_object_unref(context);
    context = nullptr;
  }
};

Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->key_text = invoke_key_text(impl_->options.invoke_key);
  impl_->page_prefix = impl_->options.context.page_origin + "/";
}

Shell::~Shell() { impl_->tear_down(); }

// Makes the window, runs the set-up hook and delivers the calls queued meanwhile. When the hook
// fails, ready stays false, those calls aren't delivered and the hook's error is returned.
std::expected<void, std::string> Shell::start() {
  // While GTK makes the window and WebKit starts, on threads of their own:
  // the page files decompressed for the page's first requests and the
  // backend's texts read for its first commands.
  impl_->files = std::make_unique<DecompressedPageFiles>();
  impl_->texts_read = std::async(std::launch::async, [] { (void)locale_table(); });
  // Comes after files is set, because serve_page reads it, and before the hook, which may need the
  // window and the view.
  impl_->create_window();
  if (impl_->options.setup) {
    auto done = impl_->options.setup();
    if (!done) return done;
  }
  // Set before the queue is drained: with ready still false, deliver would put each call back and
  // the loop wouldn't end.
  impl_->ready = true;
  while (!impl_->waiting.empty()) {
    Call call = std::move(impl_->waiting.front());
    impl_->waiting.pop_front();
    impl_->deliver(std::move(call));
  }
  if (impl_->options.on_run_event) impl_->options.on_run_event(RunEvent::Ready);
  return {};
}

void Shell::run() {
  if (impl_->loop->ended) return;
  impl_->loop->running = true;
  gtk_main();
  impl_->loop->running = false;
}

void Shell::quit() { impl_->quit(); }

bool Shell::ended() const { return impl_->loop->ended; }

void Shell::quit_on_stop_signals() {
  // GLib runs these callbacks from the main loop, not inside the signal handler, so quit may use
  // GTK. Each source is removed after its first signal, and the shell must outlive those still
  // installed.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer self) -> gboolean {
          static_cast<Shell*>(self)->quit();
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

// The window and the view are null until start has made them, so the set-up hook is the earliest
// place to read them.
GtkWindow* Shell::window() const { return GTK_WINDOW(impl_->window); }
WebKitWebView* Shell::view() const { return impl_->view; }
EventSink& Shell::events() { return impl_->events; }

}  // namespace orrimel
