// Text helpers shared by every layer: the Unicode white-space trim, the
// scalar count, the UTF-8 encoder, the whole decimal integer reader and the
// lower-case hexadecimal writer.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orrimel {

// Leading and trailing Unicode White_Space removed; inner white space kept.
// Bytes that are not UTF-8 are never treated as white space.
std::string trim_white_space(std::string_view text);

// An absent value stays absent; otherwise trimmed, and a text that trims to
// nothing becomes absent.
std::optional<std::string> clean_text(const std::optional<std::string>& text);

// The number of Unicode scalar values in a UTF-8 text (an ill-formed byte
// counts as one).
size_t scalar_count(std::string_view text);

// Appends the UTF-8 form of the code point `cp` (at most 0x10FFFF) to `out`.
void append_utf8(std::string& out, char32_t cp);

// A whole signed 64-bit decimal integer: an optional "+" or "-", then
// decimal digits and nothing else (no white space); none otherwise.
std::optional<int64_t> parse_decimal_i64(std::string_view text);

// Two lower-case hexadecimal characters per byte, high nibble first.
std::string hex_lower(std::span<const uint8_t> bytes);
std::string hex_lower(std::string_view bytes);

}  // namespace orrimel
