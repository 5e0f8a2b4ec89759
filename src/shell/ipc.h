// What both transports of the command bridge share: the per-run key, the
// checks a call passes before it reaches the router, turning a request into
// a Call and a reply into an answer, the page's policy and the opener's URL
// scope. No GTK here: the test host uses it too.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/router.h"
#include "base/json.h"
#include "base/result.h"

namespace orrimel {

inline constexpr std::string_view INVOKE_KEY_HEADER = "x-invoke-key";
// Names the shell answers itself; never passed to the router.
inline constexpr std::string_view OPEN_URL_COMMAND = "shell:open_url";

// The per-run key's text form in the bridge and the request header.
std::string invoke_key_text(const std::vector<uint8_t>& key);

// Compares a presented key with the expected one in time that depends only
// on the expected key's length.
bool invoke_key_matches(std::string_view presented, std::string_view expected);

// The answer of one request, before the transport writes it.
struct IpcAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

IpcAnswer refused_answer();                       // 403, reaches no command
IpcAnswer error_answer(std::string text);         // 400 text/plain
IpcAnswer answer_for(const Reply& reply);         // 200 JSON or 400 text

// Percent-decodes a URL component ("+" as a space when asked); nullopt on a
// broken escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space = false);

// The command name of a request path after its prefix ("/" or "/ipc/"),
// percent-decoded; nullopt when it is empty, holds a slash (raw or encoded)
// or a broken escape. Any other name goes to the router.
std::optional<std::string> command_from_path(std::string_view path, std::string_view prefix);

// The deepest nesting of arrays and objects the JSON arguments may have (the
// page sends a few levels); deeper arguments are refused before they are
// parsed.
inline constexpr size_t MAX_ARGUMENT_DEPTH = 64;

// Builds the call from the request: the JSON arguments when the content type
// is application/json (an empty body is no arguments), the raw bytes with the
// headers otherwise. Fails with the text to answer when the JSON is not an
// object or nests deeper than MAX_ARGUMENT_DEPTH. `headers` are lower-case.
Result<Call> make_call(std::string name, const std::map<std::string, std::string>& headers,
                       std::vector<uint8_t> body);

// The opener's URL scope: mailto, tel, http and https URLs.
bool opener_allows(std::string_view url);
// The text of a refused opener call.
std::string opener_refusal_text(std::string_view url);

// The page's content security policy, ending with the IPC origin the page
// connects to.
std::string content_security_policy(std::string_view ipc_origin);

// The bridge script with its transport (see bridge.js).
std::string bridge_script(const Json& transport);

// Reads the url argument of an open-URL call; the text to answer on failure.
Result<std::string> open_url_argument(const Call& call);

}  // namespace orrimel
