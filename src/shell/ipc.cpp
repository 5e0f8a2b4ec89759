#include "shell/ipc.h"

#include "db/chain.h"

#include <algorithm>
#include <cctype>

namespace orrimel {

// The bridge script's text, embedded by the build (bridge_data.cpp).
extern "C" const char ORRIMEL_BRIDGE_JS[];

std::string invoke_key_text(const std::vector<uint8_t>& key) {
  return hex_lower(key);
}

bool invoke_key_matches(std::string_view presented, std::string_view expected) {
  if (expected.empty()) return false;
  // Every byte of the expected key is visited whatever the presented text is.
  unsigned char difference = presented.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char got = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    difference |= static_cast<unsigned char>(got ^ static_cast<unsigned char>(expected[i]));
  }
  return difference == 0;
}

IpcAnswer refused_answer() {
  return {403, "text/plain; charset=utf-8", "This call is not allowed."};
}

IpcAnswer error_answer(std::string text) {
  return {400, "text/plain; charset=utf-8", std::move(text)};
}

IpcAnswer answer_for(const Reply& reply) {
  if (!reply) return error_answer(reply.error());
  return {200, "application/json", reply->dump(-1, ' ', false, Json::error_handler_t::replace)};
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when arrays and objects nest deeper than `limit` anywhere in the
// text. Brackets inside strings do not count; a text that is not JSON is
// counted all the same (the parser then refuses it), so the parser never
// goes deeper than this count.
bool nests_deeper_than(const std::vector<uint8_t>& text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (uint8_t c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> command_from_path(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  // Every decoded name reaches the router, which answers an unknown one
  // with its own text; only a slash (raw or encoded) is no name at all.
  auto name = percent_decode(path.substr(prefix.size()));
  if (!name || name->empty() || name->find('/') != std::string::npos) return std::nullopt;
  return name;
}

Result<Call> make_call(std::string name, const std::map<std::string, std::string>& headers,
                       std::vector<uint8_t> body) {
  Call call;
  call.name = std::move(name);
  auto type = headers.find("content-type");
  std::string content_type = type == headers.end() ? "" : type->second;
  std::transform(content_type.begin(), content_type.end(), content_type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  content_type = content_type.substr(0, content_type.find(';'));
  while (!content_type.empty() && content_type.back() == ' ') content_type.pop_back();
  if (content_type == "application/json") {
    if (body.empty()) {
      call.args = Json::object();
      return call;
    }
    // Refused before the parse: a deep value overflows the stack inside it.
    if (nests_deeper_than(body, MAX_ARGUMENT_DEPTH)) {
      return fail("The arguments of " + call.name + " are nested too deeply.");
    }
    Json args = Json::parse(body.begin(), body.end(), nullptr, false);
    if (args.is_discarded()) return fail("The arguments of " + call.name + " are not valid JSON.");
    if (!args.is_object()) return fail("The arguments of " + call.name + " must be a JSON object.");
    call.args = std::move(args);
    return call;
  }
  RawBody raw;
  raw.bytes = std::move(body);
  raw.headers = headers;
  call.raw = std::move(raw);
  return call;
}

bool opener_allows(std::string_view url) {
  static constexpr std::string_view schemes[] = {"https://", "http://", "mailto:", "tel:"};
  for (std::string_view scheme : schemes) {
    if (url.size() < scheme.size()) continue;
    bool same = std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
      return a == std::tolower(static_cast<unsigned char>(b));
    });
    if (!same) continue;
    // No control characters or white space anywhere in the URL.
    return std::none_of(url.begin(), url.end(), [](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == 0x7f;
    });
  }
  return false;
}

std::string opener_refusal_text(std::string_view) {
  return "Not allowed to open this URL: only mailto, tel, http and https links can be opened.";
}

std::string content_security_policy(std::string_view ipc_origin) {
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: " +
         std::string(ipc_origin);
}

std::string bridge_script(const Json& transport) {
  return std::string(ORRIMEL_BRIDGE_JS) + "(" + transport.dump() + ");\n";
}

Result<std::string> open_url_argument(const Call& call) {
  if (!call.args || !call.args->contains("url") || !(*call.args)["url"].is_string()) {
    return fail("invalid args `url` for command `open_url`: expected a string");
  }
  return (*call.args)["url"].get<std::string>();
}

}  // namespace orrimel
