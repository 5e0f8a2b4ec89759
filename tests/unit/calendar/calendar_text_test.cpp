// The calendar's pure text rules: the UTC time text and its reader, address
// normalisation, https links and the video-call link check, the order of the
// settings' calendar list.
#include <gtest/gtest.h>

#include <fstream>

#include "base/json.h"
#include "calendar/calendar_read.h"
#include "calendar/call_links.h"
#include "calendar/emails.h"
#include "calendar/time_text.h"

namespace orrimel {
namespace {

TEST(CalendarTimeText, ReaderAcceptsAndRefusesAsGiven) {
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
  };
  const Case cases[] = {
      {" 2025-03-10T09:05Z ", 1741597500},          // seconds default to 0, white space allowed
      {"\u00a02025-03-10T09:05Z\u2003", 1741597500}, // Unicode white space too
      {"2025-03-10T09:05:30.999Z", 1741597530},     // the fraction is dropped, not rounded
      {"2025-03-10T09:05:30", std::nullopt},         // no Z
      {"2025-03-10T09:05:30z", std::nullopt},
      {"2025-03-10t09:05:30Z", std::nullopt},        // lower-case t
      {"2025-02-30T00:00Z", 1740873600},            // runs on into March
      {"2025-03-02T00:00Z", 1740873600},
      {"2025-03-10T24:00Z", std::nullopt},
      {"2025-03-10T09:60Z", std::nullopt},
      {"0000-03-10T09:05Z", std::nullopt},
      {"10000-03-10T09:05Z", std::nullopt},
      {"2025-13-10T09:05Z", std::nullopt},
      {"2025-03-32T09:05Z", std::nullopt},
      {"2025-03-10T09:05:xxZ", 1741597500},         // an unreadable second is 0
      {"2025-03-10T09:05:60Z", 1741597560},         // second 60 runs into the next minute
      {"2025-03-10T09:05:61Z", std::nullopt},
      {"2025-03-10T09:05:-1Z", std::nullopt},
      {"+2025-03-10T09:05Z", 1741597500},
      {"-2025-03-10T09:05Z", std::nullopt},         // an empty year
      {"2025-03-10-09T09:05Z", 1741597500},         // a fourth date piece is not looked at
      {"2025-03T09:05Z", std::nullopt},
      {"2025-03-10T09Z", std::nullopt},             // no minute
      {"2025-03-10T09:05:00:99Z", 1741597500},
      {"2025-03-10T 9:05Z", std::nullopt},
      {"2025-03-10T+9:05Z", 1741597500},
      {"2025-03-10T09:05.5:30Z", 1741597500},       // cut at the first "."
      {"", std::nullopt},
      {"Z", std::nullopt},
      {"99999999999999999999-01-01T00:00Z", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_utc_timestamp(c.text), c.seconds) << c.text;
}

TEST(CalendarTimeText, WriterPadsAndFloorsAndReadsBack) {
  EXPECT_EQ(format_utc_timestamp(1741597500), "2025-03-10T09:05:00.000Z");
  EXPECT_EQ(format_utc_timestamp(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(format_utc_timestamp(-1), "1969-12-31T23:59:59.000Z");
  EXPECT_EQ(format_utc_timestamp(-62135596800), "0001-01-01T00:00:00.000Z");
  EXPECT_EQ(format_utc_timestamp(253402300799), "9999-12-31T23:59:59.000Z");
  EXPECT_EQ(format_utc_timestamp(253402300800), "10000-01-01T00:00:00.000Z");
  for (int64_t s : {int64_t{-62135596800}, int64_t{951782400}, int64_t{1709164799}, int64_t{253402300799}}) {
    EXPECT_EQ(parse_utc_timestamp(format_utc_timestamp(s)), s);
  }
}

TEST(CalendarEmails, Normalisation) {
  struct Case {
    const char* text;
    std::optional<std::string> email;
  };
  const Case cases[] = {
      {"MAILTO:ANN.SMITH%40Example.COM?subject=Hello", "ann.smith@example.com"},
      {"  MailTo:ann@example.com;x=y ", "ann@example.com"},
      {"mailto:", std::nullopt},
      {"ann smith@example.com", std::nullopt},
      {"@example.com", std::nullopt},
      {"ann@", std::nullopt},
      {"ann@b@c", "ann@b@c"},
      {"ÉLODIE@Example.fr", "élodie@example.fr"},
      {"ann\u00a0b@example.com", std::nullopt},
      {"", std::nullopt},
      {"no address", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(email_from_text(c.text), c.email) << c.text;
  EXPECT_EQ(own_emails_from_text("Me@Example.com\r\nnot one\n\nme@example.com\nyou@example.com\n"),
            (std::vector<std::string>{"me@example.com", "me@example.com", "you@example.com"}));
}

TEST(CalendarLinks, HttpsLinksCutAtSeparators) {
  EXPECT_EQ(https_links("See <https://a.example/x>, and (https://b.example/y)."),
            (std::vector<std::string>{"https://a.example/x", "https://b.example/y"}));
  EXPECT_EQ(https_links("https:// https://. HTTPS://Zoom.us/j/1?! http://zoom.us/j/2"),
            (std::vector<std::string>{"https://", "HTTPS://Zoom.us/j/1"}));
  EXPECT_EQ(https_links("'https://q.example/1'\"https://q.example/2\"\u3000https://q.example/3"),
            (std::vector<std::string>{"https://q.example/1", "https://q.example/2", "https://q.example/3"}));
}

TEST(CalendarLinks, CallLinkCheck) {
  struct Case {
    const char* location;
    const char* url;
    const char* notes;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      // A sub-domain in mixed case at the end of a sentence.
      {"Room 4", nullptr, "Join at https://Acme.Zoom.US/j/123.", "https://Acme.Zoom.US/j/123"},
      // A longer host that merely ends in the same letters.
      {nullptr, nullptr, "https://notzoom.us/j/1", std::nullopt},
      {nullptr, nullptr, "https://zoom.us:443/j/1", "https://zoom.us:443/j/1"},
      // User info before the host: the browser would open evil.example.
      {nullptr, nullptr, "https://meet.example.com:x@evil.example/", std::nullopt},
      {nullptr, nullptr, "https://zoom.us@evil.example/j/1", std::nullopt},
      {nullptr, nullptr, "https://evil.example@zoom.us/j/1", std::nullopt},
      // A backslash before the path: the browser reads it as a slash.
      {nullptr, nullptr, "https://evil.example\\.zoom.us/", std::nullopt},
      {nullptr, nullptr, "https://zoom.us\\@evil.example/", std::nullopt},
      {nullptr, nullptr, "https://zoom.us/j/1\\x", "https://zoom.us/j/1\\x"},
      {nullptr, nullptr, "https://meet.google.com/abc-defg-hij", "https://meet.google.com/abc-defg-hij"},
      {nullptr, nullptr, "https://teams.microsoft.com/l/meetup-join/1", "https://teams.microsoft.com/l/meetup-join/1"},
      {nullptr, nullptr, "https://zoom.us.evil.example/j/1", std::nullopt},
      // The host compared is the decoded one, as a browser opens it.
      {nullptr, nullptr, "https://zoom%2eus/j/1", "https://zoom%2eus/j/1"},
      {nullptr, nullptr, "https://evil.example%2fzoom.us/", std::nullopt},
      // The fallback: a location that is one https link and nothing else.
      {"  https://rooms.example.org/r/7 ", nullptr, nullptr, "https://rooms.example.org/r/7"},
      {"https://rooms.example.org/r/7 (video)", nullptr, nullptr, std::nullopt},
      // A table link in the notes beats a location link outside the table.
      {"https://rooms.example.org/r/7", nullptr, "or https://whereby.com/room", "https://whereby.com/room"},
      // The location's table link beats the URL and the notes.
      {"https://meet.jit.si/a", "https://zoom.us/j/2", "https://zoom.us/j/3", "https://meet.jit.si/a"},
      {nullptr, "https://zoom.us/j/2", "https://zoom.us/j/3", "https://zoom.us/j/2"},
      {nullptr, nullptr, "https://.", std::nullopt},
      {nullptr, nullptr, "HTTPS://ZOOM.US/j/9", "HTTPS://ZOOM.US/j/9"},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  auto text = [](const char* t) { return t ? std::optional<std::string>(t) : std::nullopt; };
  for (const Case& c : cases) {
    EXPECT_EQ(find_call_url(text(c.location), text(c.url), text(c.notes)), c.found)
        << (c.location ? c.location : "-") << " | " << (c.notes ? c.notes : "-");
  }
}

// The shared table of outside links (the browser tests check its "opens"
// column against the browser's own URL parser): each link alone as the
// location, as the URL and in a sentence of the notes.
TEST(CalendarLinks, OutsideLinksInEveryPlace) {
  std::ifstream file(ORRIMEL_CALL_LINK_TABLE);
  ASSERT_TRUE(file) << ORRIMEL_CALL_LINK_TABLE;
  const Json table = Json::parse(file);
  ASSERT_FALSE(table["rows"].empty());
  for (const Json& row : table["rows"]) {
    const std::string link = row["link"];
    const std::string call = row["call"];
    const std::optional<std::string> every = call == "every place" ? std::optional(link) : std::nullopt;
    const std::optional<std::string> as_location = call == "nowhere" ? std::nullopt : std::optional(link);
    EXPECT_EQ(find_call_url(link, std::nullopt, std::nullopt), as_location) << "location: " << link;
    EXPECT_EQ(find_call_url(" " + link + "\n", std::nullopt, std::nullopt), as_location) << "location: " << link;
    EXPECT_EQ(find_call_url(std::nullopt, link, std::nullopt), every) << "url: " << link;
    EXPECT_EQ(find_call_url("Room 4", std::nullopt, "Join at " + link + " today."), every) << "notes: " << link;
  }
}

TEST(CalendarList, SortedByAccountThenLowerCasedTitle) {
  std::vector<CalendarInfo> list = {
      {"1", "work", std::string("Bravo")}, {"2", "Ärzte", std::string("Alpha")}, {"3", "Home", std::nullopt},
      {"4", "Work", std::string("Bravo")}, {"5", "zeta", std::string("Alpha")},  {"6", "Birthdays", std::nullopt},
  };
  sort_calendars(list);
  std::vector<std::string> ids;
  for (const CalendarInfo& c : list) ids.push_back(c.id);
  // No account first; equal keys ("work", "Work") keep their order.
  EXPECT_EQ(ids, (std::vector<std::string>{"6", "3", "5", "2", "1", "4"}));
}

}  // namespace
}  // namespace orrimel
