// A small HTTP/1.1 reader and writer over a connected socket: enough for the
// test host's own clients (browsers, curl, test scripts). No chunked bodies.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orrimel::host {

struct HttpRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after "?", undecoded
  std::map<std::string, std::string> headers;  // names lower-case
  std::vector<uint8_t> body;
  bool keep_alive = true;
};

// Reads one request. nullopt when the peer closed the connection or sent
// something that is not a request this server reads (the connection is then
// closed; `error` holds the status and text to answer first, if any).
struct ReadFailure {
  int status = 0;  // 0: just close
  std::string text;
};
std::optional<HttpRequest> read_request(int fd, std::string& buffer, ReadFailure& failure);

// Writes a whole response; false when the peer has gone.
bool write_response(int fd, int status, const std::string& content_type, const std::string& body,
                    const std::vector<std::pair<std::string, std::string>>& headers, bool keep_alive);

// Writes bytes fully; false when the peer has gone.
bool write_all(int fd, const std::string& bytes);

// The value of a parameter of a query text, percent-decoded.
std::optional<std::string> query_parameter(const std::string& query, const std::string& name);

}  // namespace orrimel::host
