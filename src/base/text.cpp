/*
 * Handles text as UTF-8 bytes without keeping any state. The trim and the scalar count share one
 * ICU decoding step, so both agree on where an ill-formed sequence ends and the next code point
 * begins. The encoder, the integer reader and the hexadecimal writer work on plain bytes and need
 * no decoding.
 */
#include "base/text.h"

#include <charconv>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orrimel {

namespace {

// The code point at byte offset i (advanced past it), or a negative value
// for an ill-formed sequence.
UChar32 next_code_point(std::string_view text, int32_t& i) {
  UChar32 c;
  // U8_NEXT moves i forward by at least one byte even on ill-formed input, which is what makes the
  // loops over this function end.
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  return c;
}

// The sign test comes first because ill-formed sequences arrive here as negative values, which are
// not code points to ask ICU about.
bool is_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

std::string trim_white_space(std::string_view text) {
  // Most texts begin and end with a printable ASCII character, which is a
  // whole code point and never white space: nothing to trim.
  auto printable = [](char c) { return c > 0x20 && c < 0x7f; };
  if (text.empty() || (printable(text.front()) && printable(text.back()))) return std::string(text);
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    // Decoding moves a copy, so begin still points at the first code point to keep when the loop
    // breaks.
    int32_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  // The scan runs forward only: end jumps past each code point that is not white space, and
  // trailing white space never moves it. For " a b " begin is 1 and end goes to 2, then 4, giving
  // "a b". A text of white space alone leaves end equal to begin, so the result is empty.
  int32_t end = begin;
  for (int32_t i = begin; i < length;) {
    if (!is_white_space(next_code_point(text, i))) end = i;
  }
  return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

std::optional<std::string> clean_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

size_t scalar_count(std::string_view text) {
  size_t count = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    next_code_point(text, i);
    ++count;
  }
  return count;
}

void append_utf8(std::string& out, char32_t cp) {
  // The lead byte carries the top bits and each further byte the next six. U+00E9 takes the
  // two-byte branch: 0xC0 | 3 is 0xC3, then 0x80 | 0x29 is 0xA9.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::optional<int64_t> parse_decimal_i64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // At most one sign is taken off, so "+-5" still fails at the digit test, and a sign alone leaves
  // nothing and gives none.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse with the sign so that the most negative value is representable.
  std::string signed_digits = negative ? "-" + std::string(digits) : std::string(digits);
  int64_t value = 0;
  // from_chars accepts no leading "+", which is why only a minus is put back. Out-of-range values
  // come back as an error: 9223372036854775808 gives none, while the same digits with a minus
  // parse.
  auto [end, error] = std::from_chars(signed_digits.data(),
                                      signed_digits.data() + signed_digits.size(), value);
  if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) {
    return std::nullopt;
  }
  return value;
}

std::string hex_lower(std::span<const uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

std::string hex_lower(std::string_view bytes) {
  return hex_lower(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace orrimel
