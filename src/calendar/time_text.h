// The calendar's UTC time text: the year padded to four digits, "-", month,
// "-", day, "T", hour, ":", minute, ":", second and ".000Z", the form of
// stored session starts, so calendar and session times compare as texts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orrimel {

// Seconds since 1970-01-01T00:00:00Z (proleptic Gregorian, floor division
// for times before 1970) as the UTC time text, e.g. 2025-03-10T09:05:00.000Z.
std::string format_utc_timestamp(int64_t seconds);

// Reads a UTC time text back into seconds since 1970. Accepts surrounding
// Unicode white space, requires a final upper-case "Z" and an upper-case "T",
// ignores any fraction of a second and a missing or unreadable second (0).
// Refuses a year outside 1 to 9999, a month outside 1 to 12, a day outside
// 1 to 31, an hour above 23, a minute above 59 and a second above 60; a day
// past its month's end runs on into the next month.
std::optional<int64_t> parse_utc_timestamp(std::string_view text);

// Text ordering as the calendar compares times: byte by byte, a shorter text
// before a longer one that begins with it.
inline bool time_text_less(std::string_view a, std::string_view b) { return a < b; }

}  // namespace orrimel
