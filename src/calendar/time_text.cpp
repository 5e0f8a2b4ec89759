/*
 * Converts between seconds since 1970 and the calendar's UTC time text. Writing splits the seconds
 * into a day number and a time of day, while reading cuts the text at its separators, checks the
 * ranges and adds the parts up again. Reading is more lenient than writing, so a text that parses
 * need not come back in the same spelling.
 */
#include "calendar/time_text.h"

#include <fmt/format.h>

#include <vector>

#include "base/civil_date.h"
#include "base/text.h"

namespace orrimel {

namespace {

// Empty pieces are kept: "a--b" gives "a", "" and "b", and an empty text gives one empty piece.
// The pieces point into the given text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t begin = 0;
  for (;;) {
    size_t at = text.find(separator, begin);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(begin));
      return pieces;
    }
    pieces.push_back(text.substr(begin, at - begin));
    begin = at + 1;
  }
}

}  // namespace

std::string format_utc_timestamp(int64_t seconds) {
  // Floor division keeps the time of day between 0 and 86399 before 1970 too. For -1 it gives day
  // -1 and 86399, so 1969-12-31T23:59:59; rounding towards zero would leave a negative time.
  int64_t days = floor_div(seconds, 86400);
  int64_t of_day = seconds - days * 86400;
  CivilDate date = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.000Z", date.year, date.month, date.day, of_day / 3600,
                     (of_day % 3600) / 60, of_day % 60);
}

std::optional<int64_t> parse_utc_timestamp(std::string_view input) {
  std::string trimmed = trim_white_space(input);
  std::string_view text = trimmed;
  if (!text.ends_with('Z')) return std::nullopt;
  text.remove_suffix(1);
  size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> date = split(text.substr(0, t), '-');
  if (date.size() < 3) return std::nullopt;
  std::optional<int64_t> year = parse_decimal_i64(date[0]);
  std::optional<int64_t> month = parse_decimal_i64(date[1]);
  std::optional<int64_t> day = parse_decimal_i64(date[2]);
  if (!year || !month || !day) return std::nullopt;

  std::string_view time = text.substr(t + 1);
  // Without a "." the search gives npos and substr keeps the whole text.
  time = time.substr(0, time.find('.'));
  std::vector<std::string_view> clock = split(time, ':');
  if (clock.size() < 2) return std::nullopt;
  std::optional<int64_t> hour = parse_decimal_i64(clock[0]);
  std::optional<int64_t> minute = parse_decimal_i64(clock[1]);
  if (!hour || !minute) return std::nullopt;
  int64_t second = 0;
  if (clock.size() >= 3) second = parse_decimal_i64(clock[2]).value_or(0);

  // Second 60 is let through for leap seconds and simply adds up: 09:05:60 gives the same result
  // as 09:06:00.
  if (*year < 1 || *year > 9999 || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour < 0 ||
      *hour > 23 || *minute < 0 || *minute > 59 || second < 0 || second > 60) {
    return std::nullopt;
  }
  return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + second;
}

}  // namespace orrimel
