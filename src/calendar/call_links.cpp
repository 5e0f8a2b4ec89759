/*
 * Finds the video-call link of an event by narrowing step by step. Texts are cut into https
 * tokens, each token is parsed down to its host, and the host is compared with the table of known
 * services. The host is lower-cased for that comparison only; the link handed back is the text as
 * it was found. The functions share no state, and a link that fails a step is passed over without
 * an error.
 */
#include "calendar/call_links.h"

#include <glib.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/text.h"

namespace orrimel {

namespace {

bool is_separator(UChar32 c) {
  switch (c) {
    case '"':
    case '\'':
    case '(':
    case ')':
    case ',':
    case '<':
    case '>':
      return true;
    default:
      // Ill-formed bytes decode to a negative value and do not separate, so they stay inside the
      // token for the URL parser to judge.
      return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
  }
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_https(std::string_view token) {
  constexpr std::string_view scheme = "https://";
  if (token.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (ascii_lower(token[i]) != scheme[i]) return false;
  }
  return true;
}

void keep_token(std::string_view token, std::vector<std::string>& links) {
  // Nine bytes are the eight of the scheme and one more. The length is tested before the
  // punctuation goes, so the scheme followed by a single "." is kept as the bare scheme, and
  // https_link_host then finds no host in it.
  if (token.size() < 9 || !starts_https(token)) return;
  while (!token.empty()) {
    char last = token.back();
    if (last != '!' && last != '.' && last != ':' && last != ';' && last != '?') break;
    token.remove_suffix(1);
  }
  links.emplace_back(token);
}

bool host_in_table(std::string_view host) {
  for (std::string_view row : video_call_domains) {
    if (host == row) return true;
    // The dot before the row makes this a match on whole labels. In "us02web.zoom.us" the byte at
    // 15 - 7 - 1 = 7 is a dot, so it matches; in "notzoom.us" the byte at 2 is "t", so it does
    // not. The size test keeps that index in range.
    if (host.size() > row.size() && host.ends_with(row) && host[host.size() - row.size() - 1] == '.') return true;
  }
  return false;
}

// The host as GUri gives it (percent-decoded, an international name in its
// ASCII form, an IPv6 literal without its brackets) is one a browser would
// open: none of the code points a browser refuses in a domain (controls,
// space, # % / : < > ? @ [ \ ] ^ |, DEL, anything left outside ASCII), and
// a name ending in a number only as a dotted IPv4 address, since browsers
// read such names as addresses and refuse the rest.
bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  const std::string text(host);
  // A colon can only belong to an IPv6 literal here, so the whole host must be an address. That is
  // also why the character list below leaves the colon out.
  if (host.find(':') != std::string_view::npos) return g_hostname_is_ip_address(text.c_str());
  for (char ch : host) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f) return false;
    if (std::string_view("#%/<>?@[\\]^|").find(ch) != std::string_view::npos) return false;
  }
  std::string_view last = host;
  // One final dot is dropped so that the last label of "example.5." is "5" and not empty.
  if (last.ends_with('.')) last.remove_suffix(1);
  last = last.substr(last.rfind('.') == std::string_view::npos ? 0 : last.rfind('.') + 1);
  // A bare "0x" counts as a number too, because the search then starts at the end and finds
  // nothing against it.
  const bool hex = last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
                   last.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string_view::npos;
  const bool digits = !last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos;
  if (hex || digits) return g_hostname_is_ip_address(text.c_str());
  return true;
}

}  // namespace

std::vector<std::string> https_links(std::string_view text) {
  std::vector<std::string> links;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t token_begin = 0;
  for (int32_t i = 0; i < length;) {
    // Remembers where the code point starts, since U8_NEXT moves i past it. The token ends at this
    // offset and the next begins at i, so a separator of several bytes, such as a no-break space,
    // is left out whole.
    int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (is_separator(c)) {
      keep_token(text.substr(static_cast<size_t>(token_begin), static_cast<size_t>(at - token_begin)), links);
      token_begin = i;
    }
  }
  // The last token has no separator after it. When the text ends in one, this is an empty piece,
  // which keep_token drops for its length.
  keep_token(text.substr(static_cast<size_t>(token_begin)), links);
  return links;
}

std::optional<std::string> https_link_host(std::string_view link) {
  if (!starts_https(link)) return std::nullopt;
  // Browsers read "\" in the authority as "/": a backslash anywhere before
  // the path could make them open a host other than the one parsed here.
  std::string_view authority = link.substr(8);
  // Without a path, query or fragment the search gives npos, and the whole rest is the authority.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('\\') != std::string_view::npos) return std::nullopt;

  std::string text(link);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }
  std::optional<std::string> answer;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (scheme != nullptr && g_ascii_strcasecmp(scheme, "https") == 0 && g_uri_get_userinfo(uri) == nullptr &&
      host != nullptr && valid_host(host)) {
    // scheme and host point into uri, so the host is copied before the unref below. Lower-casing
    // matters because the table rows are lower-case and host_in_table compares exactly.
    std::string lowered(host);
    for (char& c : lowered) c = ascii_lower(c);
    answer = std::move(lowered);
  }
  g_uri_unref(uri);
  return answer;
}

std::optional<std::string> call_link_host(std::string_view link) {
  std::optional<std::string> host = https_link_host(link);
  if (host && !host_in_table(*host)) host.reset();
  return host;
}

std::optional<std::string> find_call_url(const std::optional<std::string>& location,
                                         const std::optional<std::string>& url_text,
                                         const std::optional<std::string>& notes) {
  for (const std::optional<std::string>* text : {&location, &url_text, &notes}) {
    if (!*text) continue;
    for (std::string& link : https_links(**text)) {
      // Other https links are passed over, so a map link in the location does not hide a call link
      // in the notes.
      if (call_link_host(link)) return std::move(link);
    }
  }
  if (location) {
    std::string trimmed = trim_white_space(*location);
    std::vector<std::string> links = https_links(trimmed);
    // Reached only when none of the three texts holds a call link. Comparing with the trimmed text
    // rules out extra words, and also a final full stop, since https_links removes it and the two
    // then differ.
    if (links.size() == 1 && links[0] == trimmed && https_link_host(links[0])) return std::move(links[0]);
  }
  return std::nullopt;
}

}  // namespace orrimel
