// One running test host over a temporary HOME, and calls to it over its
// loopback HTTP server as the page makes them.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/json.h"

namespace orrimel::test {

namespace fs = std::filesystem;

struct HttpAnswer {
  int status = 0;
  std::string body;
};

// One running test host over a temporary HOME.
class HostProcess {
 public:
  // `errors`: a file that takes the host's standard error, if given.
  explicit HostProcess(const fs::path& home, const std::optional<fs::path>& errors = std::nullopt) {
    int out[2];
    // The host reports its address and key on standard output, so the pipe has to exist before the
    // fork for both processes to share it.
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      if (errors) {
        // Close-on-exec applies to this descriptor but not to its copy made by `dup2`, so the host
        // starts with standard error redirected and no spare descriptor.
        int fd = ::open(errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // `_exit` leaves the child without running the test process's exit handlers or flushing
        // its copied output buffers a second time.
        if (fd < 0) ::_exit(126);
        ::dup2(fd, STDERR_FILENO);
      }
      ::close(out[0]);
      ::close(out[1]);
      ::execl(ORRIMEL_TEST_HOST, ORRIMEL_TEST_HOST, "--home", home.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has already closed its write end. If the child exits without printing, `fgets`
    // therefore sees end of file instead of waiting for ever.
    FILE* lines = ::fdopen(out[0], "r");
    char line[512] = {};
    if (!lines || !std::fgets(line, sizeof line, lines)) throw std::runtime_error("the host printed nothing");
    // Closes the pipe's read end as well, because `fdopen` handed the descriptor to the stream.
    std::fclose(lines);
    std::istringstream ready(line);
    std::string word, origin;
    ready >> word >> origin >> key_;
    if (word != "READY") throw std::runtime_error(std::string("the host said: ") + line);
    // The port follows the last colon, which passes over the one in the scheme: an origin ending
    // in ":8123" gives 8123.
    port_ = std::stoi(origin.substr(origin.rfind(':') + 1));
  }
  // Waits for the host to exit after asking it to stop. Tests declare the temporary folder before
  // the host, so the folder is removed only once the process using it has gone.
  ~HostProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  // POSTs to /ipc/<name>; the headers are added to the host, length and key.
  HttpAnswer post(const std::string& name, const std::string& body,
                  const std::map<std::string, std::string>& headers = {{"content-type", "application/json"}}) {
    return post_to("/ipc/" + name, body, headers);
  }
  // POSTs to a path of the host (/ipc/..., /test/...).
  HttpAnswer post_to(const std::string& path, const std::string& body,
                     const std::map<std::string, std::string>& headers = {{"content-type", "application/json"}}) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to the host");
    }
    // Asking for `Connection: close` is what lets the receive loop below read to end of stream
    // without looking at the answer's length.
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nx-invoke-key: " + key_ + "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n";
    for (const auto& [header, value] : headers) request += header + ": " + value + "\r\n";
    request += "\r\n" + body;
    for (size_t done = 0; done < request.size();) {
      // One send may take only part of a large body, so the loop goes on from what was accepted.
      // `MSG_NOSIGNAL` turns a closed connection into an error here instead of a signal that would
      // end the test process.
      ssize_t n = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("the host hung up");
      done += static_cast<size_t>(n);
    }
    std::string response;
    char chunk[65536];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) response.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    HttpAnswer answer;
    // In "HTTP/1.1 200 OK" the first space is at index 8, so the three digits start at 9. An empty
    // response leaves no digits and `stoi` throws.
    answer.status = std::stoi(response.substr(response.find(' ') + 1, 3));
    answer.body = response.substr(response.find("\r\n\r\n") + 4);
    return answer;
  }
  // For commands expected to succeed. A status other than 200 is recorded as a test failure but
  // does not stop the caller, and an answer that is not JSON comes back as a discarded value
  // instead of an exception. Use `post` to examine a refusal.
  Json call(const std::string& name, const Json& args = Json::object()) {
    HttpAnswer answer = post(name, args.dump());
    EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
    return Json::parse(answer.body, nullptr, false);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  // Read from the READY line and sent as `x-invoke-key` with each request.
  std::string key_;
};

}  // namespace orrimel::test
