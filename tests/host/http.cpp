/*
 * Reads HTTP requests one at a time from a connected socket and writes whole responses back. The
 * caller keeps one buffer per connection: `read_request` takes the head and then the body off its
 * front and leaves later bytes for the next call, so a following request that arrived early is
 * kept. When it returns nothing, the failure says whether to answer with a status first or just
 * close. The buffer may be partly used up by then, so the connection cannot carry another request.
 * Responses are built as one string and sent until the socket has taken it all.
 */
#include "http.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "shell/ipc.h"

namespace orrimel::host {

namespace {

constexpr size_t MAX_HEAD = 64 * 1024;
constexpr size_t MAX_BODY = 512ull * 1024 * 1024;

// Appends the result of one successful receive, which may be any part of a request, so callers
// loop until they have enough. False means the peer closed or the read failed; an interrupted call
// is simply tried again.
bool fill(int fd, std::string& buffer) {
  char chunk[65536];
  for (;;) {
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got > 0) {
      buffer.append(chunk, static_cast<size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Changes ASCII letters only, whatever the locale, and leaves other bytes as they are.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
  }
  // A status outside the table still gets a phrase, so the status line keeps its three parts.
  return "Status";
}

}  // namespace

std::optional<HttpRequest> read_request(int fd, std::string& buffer, ReadFailure& failure) {
  // Cleared first so that a peer which closes early leaves status 0, meaning there is nothing to
  // answer.
  failure = {};
  size_t end;
  // The search starts again from the front after each read because the blank line may be split
  // between two of them.
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > MAX_HEAD) {
      failure = {400, "The request head is too long."};
      return std::nullopt;
    }
    if (!fill(fd, buffer)) return std::nullopt;
  }
  std::string head = buffer.substr(0, end);
  buffer.erase(0, end + 4);

  HttpRequest request;
  size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  size_t first = line.find(' ');
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, giving method, target and version. If
  // either space is missing, `second` stays `npos` and the line is refused.
  size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
  if (second == std::string::npos) {
    failure = {400, "The request line could not be read."};
    return std::nullopt;
  }
  request.method = line.substr(0, first);
  std::string target = line.substr(first + 1, second - first - 1);
  std::string version = line.substr(second + 1);
  size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  // The version sets the default, and a `Connection` header read below can override it either way.
  request.keep_alive = version == "HTTP/1.1";

  // A head with no header lines starts at its own end, so the loop is skipped.
  size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
  while (at < head.size()) {
    size_t next = head.find("\r\n", at);
    if (next == std::string::npos) next = head.size();
    std::string header = head.substr(at, next - at);
    at = next + 2;
    size_t colon = header.find(':');
    if (colon == std::string::npos) continue;
    request.headers[lower(trim(header.substr(0, colon)))] = trim(header.substr(colon + 1));
  }
  if (auto connection = request.headers.find("connection"); connection != request.headers.end()) {
    std::string value = lower(connection->second);
    if (value == "close") request.keep_alive = false;
    if (value == "keep-alive") request.keep_alive = true;
  }
  // Without a length there is no telling where such a body ends, and its bytes would be read as
  // the next request.
  if (request.headers.contains("transfer-encoding")) {
    failure = {501, "Chunked request bodies are not supported; send a Content-Length."};
    return std::nullopt;
  }
  size_t length = 0;
  if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
    const std::string& text = found->second;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    // The number must fill the whole text: "12x" stops early, while an empty text, "-1" or a value
    // too big for `size_t` sets the error code.
    if (ec != std::errc() || ptr != text.data() + text.size()) {
      failure = {400, "The Content-Length could not be read."};
      return std::nullopt;
    }
    // Checked on the declared length, so an oversized body is refused before the rest of it is
    // read into memory.
    if (length > MAX_BODY) {
      failure = {413, "The request body is too large."};
      return std::nullopt;
    }
  }
  // Part or all of the body may have come in with the head. A peer that closes midway leaves
  // status 0, so no answer is sent.
  while (buffer.size() < length) {
    if (!fill(fd, buffer)) return std::nullopt;
  }
  request.body.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
  buffer.erase(0, length);
  return request;
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(sent);
  }
  return true;
}

bool write_response(int fd, int status, const std::string& content_type, const std::string& body,
                    const std::vector<std::pair<std::string, std::string>>& headers, bool keep_alive) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  if (!content_type.empty()) out += "Content-Type: " + content_type + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  out += body;
  return write_all(fd, out);
}

std::optional<std::string> query_parameter(const std::string& query, const std::string& name) {
  size_t at = 0;
  // The bound includes the end so that an empty query makes one harmless pass. With "a=1&b=2" and
  // "b", the first pass covers 0 to 3, the second 4 to 7, and the result is "2".
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string_view pair(query.data() + at, end - at);
    // Including the "=" keeps "id" from matching "idx=1". The first match wins, and a name without
    // "=" counts as absent.
    if (pair.starts_with(name + "=")) return percent_decode(pair.substr(name.size() + 1), true);
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace orrimel::host
