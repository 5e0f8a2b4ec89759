// Backup names, their reading, the listing and the thinning by age.
#include <gtest/gtest.h>

#include <fstream>

#include "app/backups.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// Checks that a backup's time and its file name turn into each other, and that a folder of such
// files is listed and thinned correctly. The name carries the UTC time to the second, and the
// reader also takes the dotted .icloud placeholder form. Listing and pruning run on small files in
// a temporary folder. The age rules are tried on plain numbers against a fixed now, so no result
// hangs on the real clock.
constexpr int64_t T_2024_03_09_140500 = 1709993100;

// Seconds since 1970 in UTC, as day count times 86400 plus the time of day: at(1970, 1, 2, 1, 30)
// is 86400 + 3600 + 1800 = 91800. Seconds are left out, so callers add them.
int64_t at(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi = 0) {
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60;
}

TEST(BackupNames, RoundTrips) {
  EXPECT_EQ(format_backup_file_name(T_2024_03_09_140500), "Orrimel 2024-03-09T14-05-00Z.ombackup");
  EXPECT_EQ(parse_backup_file_name("Orrimel 2024-03-09T14-05-00Z.ombackup"), T_2024_03_09_140500);
  EXPECT_EQ(parse_backup_file_name(".Orrimel 2024-03-09T14-05-00Z.ombackup.icloud"), T_2024_03_09_140500);
  EXPECT_EQ(format_backup_file_name(0), "Orrimel 1970-01-01T00-00-00Z.ombackup");
  // One second before 1970 must fall on the previous day. A division that rounds toward zero would
  // give day 0 and a negative time of day.
  EXPECT_EQ(format_backup_file_name(-1), "Orrimel 1969-12-31T23-59-59Z.ombackup");
  // The year is padded to four digits, which keeps the name's length fixed.
  EXPECT_EQ(format_backup_file_name(at(712, 7, 4, 8)), "Orrimel 0712-07-04T08-00-00Z.ombackup");
  // The edges: 951782400 is the leap day 2000-02-29, 2100 has no leap day although it divides by
  // four, and the last value is the final second that a four-digit year can hold.
  for (int64_t s : {int64_t{0}, int64_t{951782400}, T_2024_03_09_140500, at(2100, 2, 28, 23, 59) + 59,
                    at(9999, 12, 31, 23, 59) + 59}) {
    EXPECT_EQ(parse_backup_file_name(format_backup_file_name(s)), s) << s;
  }
  // The day count runs on past the month's end.
  EXPECT_EQ(parse_backup_file_name("Orrimel 2024-02-31T00-00-00Z.ombackup"), at(2024, 3, 2, 0));
  // The day is only held to 31, not to the month's length: February 2023 has 28 days, so the 31st
  // lands three days later, on 3 March.
  EXPECT_EQ(parse_backup_file_name("Orrimel 2023-02-31T00-00-00Z.ombackup"), at(2023, 3, 3, 0));
  EXPECT_EQ(parse_backup_file_name("Orrimel 2024-04-31T00-00-00Z.ombackup"), at(2024, 5, 1, 0));
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
}

// Each name breaks one part of the form. The one with the single-digit month ends in an extra s,
// so its length equals a valid name's and a length check alone would not catch it.
TEST(BackupNames, Refusals) {
  for (const char* name : {
           "",
           ".",
           ".Orrim",
           "orrimel 2024-03-09T14-05-00Z.ombackup",
           "Orrimel 2024-13-09T14-05-00Z.ombackup",
           "Orrimel 2024-00-09T14-05-00Z.ombackup",
           "Orrimel 2024-03-32T14-05-00Z.ombackup",
           "Orrimel 2024-03-09T24-05-00Z.ombackup",
           "Orrimel 2024-03-09T14-60-00Z.ombackup",
           "Orrimel 2024-03-09T14-05-60Z.ombackup",
           "Orrimel 2024-03-09T14-05-00.ombackup",
           "Orrimel 2024-03-09T14-05-00Z.ombackup.partial",
           ".Orrimel 2024-03-09T14-05-00Z.ombackup.partial",
           "Orrimel 2024-03-09T14-05-00Z.ombackupx",
           "Orrimel 2024-03-09T14-05-00Z.ombackup.txt",
           "Orrimel 2024-03-09 14-05-00Z.ombackup",
           "Orrimel 2024-3-09T14-05-00Z.ombackups",
           "Orrimel 2024-0a-09T14-05-00Z.ombackup",
           "notes.txt",
       }) {
    EXPECT_EQ(parse_backup_file_name(name), std::nullopt) << name;
  }
}

// The temporary stream closes at the end of the statement, so the size is on disk before a test
// lists the folder.
void touch(const fs::path& p, size_t bytes = 3) {
  std::ofstream(p) << std::string(bytes, 'x');
}

TEST(BackupNames, ListsNewestFirstWithPlaceholdersOnce) {
  test::TempDir dir;
  // A folder that doesn't exist is an empty list, not an error.
  EXPECT_TRUE(list_backups(dir.file("missing"))->empty());
  touch(dir.file("Orrimel 2024-03-09T14-05-00Z.ombackup"), 10);
  touch(dir.file(".Orrimel 2024-03-09T14-05-00Z.ombackup.icloud"), 2);
  // Only the placeholder exists for this day. It is listed under the plain name, without dot and
  // .icloud, and with the placeholder's own 4 bytes as its size.
  touch(dir.file(".Orrimel 2024-03-10T14-05-00Z.ombackup.icloud"), 4);
  touch(dir.file(".Orrimel 2024-03-11T14-05-00Z.ombackup.partial"));
  touch(dir.file("Orrimel 2024-03-08T14-05-00Z.ombackup"), 7);
  touch(dir.file("notes.txt"));
  auto list = list_backups(dir.path());
  ASSERT_TRUE(list);
  // Six files give three entries: 9 March counts once although it has both forms, and the .partial
  // file and the notes are left out.
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "Orrimel 2024-03-10T14-05-00Z.ombackup");
  EXPECT_TRUE((*list)[0].in_cloud_only);
  EXPECT_EQ((*list)[0].bytes, 4u);
  EXPECT_EQ((*list)[1].name, "Orrimel 2024-03-09T14-05-00Z.ombackup");
  EXPECT_EQ((*list)[1].taken_at, T_2024_03_09_140500);
  EXPECT_EQ((*list)[2].name, "Orrimel 2024-03-08T14-05-00Z.ombackup");
  EXPECT_FALSE((*list)[2].in_cloud_only);
  EXPECT_EQ((*list)[2].bytes, 7u);
  // The text is compared, so the order of the keys counts as well as the values.
  EXPECT_EQ(backup_info_json((*list)[2]).dump(),
            R"({"name":"Orrimel 2024-03-08T14-05-00Z.ombackup","taken_at":1709906700,"bytes":7,"in_cloud_only":false})");
}

// Seen from noon on 15 June, 20 April is 56 days old and falls in the day band, while 10 April is
// 66 days old and falls in the month band. Both are kept, because a month's newest is looked for
// only among the month band's own backups.
TEST(BackupPruning, KeepsByAgeBand) {
  const int64_t now = at(2024, 6, 15, 12);
  struct Case {
    int64_t time;
    bool kept;
    const char* why;
  } cases[] = {
      {at(2024, 6, 15, 11), true, "under 48 hours"},
      {at(2024, 6, 14, 6), true, "under 48 hours"},
      {at(2024, 6, 10, 18), true, "newest of its day"},
      {at(2024, 6, 10, 9), false, "same UTC day, older"},
      {at(2024, 4, 20, 10), true, "day band"},
      {at(2024, 4, 10, 10), true, "month band: the day band's April does not count"},
      {at(2024, 3, 20, 10), true, "newest of its month"},
      {at(2024, 3, 5, 10), false, "same month, older"},
      {at(2016, 1, 1, 0), false, "2557 days or more"},
  };
  std::vector<int64_t> times;
  for (const auto& c : cases) times.push_back(c.time);
  auto keep = backup_times_to_keep(times, now);
  // The answer matches the given times by position.
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(keep[i], cases[i].kept) << cases[i].why;

  // The newest backup is kept whatever its age, also one from the future.
  EXPECT_EQ(backup_times_to_keep({at(2016, 1, 1, 0)}, now), std::vector<bool>{true});
  // The future backup is now the newest, so the one from 2016 loses that protection and goes by
  // its age.
  EXPECT_EQ(backup_times_to_keep({now + 5000, at(2016, 1, 1, 0)}, now), (std::vector<bool>{true, false}));
}

TEST(BackupPruning, RemovesFilesAndPlaceholders) {
  test::TempDir dir;
  const int64_t now = at(2024, 6, 15, 12);
  std::string old_a = format_backup_file_name(at(2024, 6, 10, 9));
  std::string old_b = format_backup_file_name(at(2016, 1, 1, 0));
  std::string kept = format_backup_file_name(at(2024, 6, 10, 18));
  touch(dir.file(old_a));
  // A backup to be removed may lie there in both forms. If one stayed, the backup would still be
  // listed.
  touch(dir.file("." + old_a + ".icloud"));
  touch(dir.file("." + old_b + ".icloud"));
  touch(dir.file(kept));
  // This is the newest backup, so the one called kept has to survive as the newest of its day and
  // not as the newest of all.
  touch(dir.file(format_backup_file_name(at(2024, 6, 15, 11))));
  touch(dir.file("notes.txt"));
  ASSERT_TRUE(prune_backups(dir.path(), now));
  EXPECT_FALSE(fs::exists(dir.file(old_a)));
  EXPECT_FALSE(fs::exists(dir.file("." + old_a + ".icloud")));
  EXPECT_FALSE(fs::exists(dir.file("." + old_b + ".icloud")));
  EXPECT_TRUE(fs::exists(dir.file(kept)));
  EXPECT_TRUE(fs::exists(dir.file("notes.txt")));
}

}  // namespace
}  // namespace orrimel
