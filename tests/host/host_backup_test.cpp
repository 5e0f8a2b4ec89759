// The backup, restore and key-change commands driven through the test host's
// loopback HTTP server, as the page calls them: JSON bodies, and the raw body
// of a sent backup file with its headers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/backups.h"
#include "base/json.h"
#include "host_process.h"
#include "support/store_fixture.h"
#include "vault/recovery_key.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;
using test::HostProcess;
using test::HttpAnswer;

// These steps run on one host and depend on their order. The file sent for restore is the backup
// made at the start, the later list counts include that backup, and the `status` read before the
// restore supplies the database path checked after it.
TEST(HostBackups, BackUpRestoreASentFileAndChangeTheKey) {
  test::TempDir home;
  // Only the folder above this one is created here. The host has to make the backups folder
  // itself, since the backup is read from it further down.
  fs::path backups = home.path() / ICLOUD_DRIVE_PATH / BACKUPS_FOLDER_NAME;
  fs::create_directories(home.path() / ICLOUD_DRIVE_PATH);
  HostProcess host(home.path());

  EXPECT_FALSE(host.call("status")["unlocked"]);
  host.call("unlock");
  // The whole description of the backup is kept because the list entry and the `latest` field of
  // `status` must both equal it, field for field.
  Json made = host.call("backup_now");
  ASSERT_TRUE(made["name"].is_string()) << made.dump();
  EXPECT_GT(made["bytes"].get<int64_t>(), 0);
  Json listed = host.call("backups");
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0], made);
  Json status = host.call("status");
  EXPECT_TRUE(status["unlocked"]);
  EXPECT_EQ(status["backup"]["latest"], made);
  EXPECT_EQ(status["backup"]["count"], 1);
  EXPECT_EQ(status["key_changed_at"], nullptr);

  // Binary mode and stream-buffer iterators take the bytes as they are, where a formatted read
  // would skip white space and damage the copy.
  std::ifstream file(backups / made["name"].get<std::string>(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  // The octet-stream type makes the body raw bytes instead of JSON arguments, so an empty one is
  // refused by its own message and not taken as an empty argument object.
  HttpAnswer refused = host.post("restore_file", "", {{"content-type", "application/octet-stream"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "That file is empty or too large to be an Orrimel backup.");
  HttpAnswer restored = host.post(
      "restore_file", bytes, {{"content-type", "application/octet-stream"}, {"x-file-name", "My%20old.ombackup"}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(Json::parse(restored.body)["schema_version"], 8);
  EXPECT_TRUE(host.call("status")["unlocked"]);
  EXPECT_EQ(host.call("backups").size(), 2u);  // the safety backup
  // The folder is worked out from the path the host reported, so this check follows the database
  // wherever the host puts it. The received copy must not stay there after a restore.
  fs::path data = fs::path(status["database_path"].get<std::string>()).parent_path();
  EXPECT_FALSE(fs::exists(data / "incoming.ombackup"));

  Json changed = host.call("change_key");
  ASSERT_TRUE(changed["backup"]["Ok"]["name"].is_string()) << changed.dump();
  Json after = host.call("status");
  EXPECT_TRUE(after["unlocked"]);
  EXPECT_TRUE(after["key_changed_at"].is_number_integer());
  EXPECT_EQ(after["backup"]["latest"], changed["backup"]["Ok"]);
  // Entry 0 is the backup the key change just made, so the list has to put the newest first.
  EXPECT_EQ(host.call("backups")[0], changed["backup"]["Ok"]);
}

// Hostile input over HTTP: deep arguments are refused with a text and the
// host stays up; any decoded name reaches the router.
// A sent file that is no database, checked with a recovery key as the first
// keyed open of the process: refused, with nothing on standard error.
TEST(HostInput, ADamagedBackupWritesNothingToStandardError) {
  test::TempDir home;
  const fs::path errors = home.path() / "stderr.txt";
  {
    // The inner block ends the host before its error file is read: the destructor waits for the
    // process to exit, so nothing can be written after the check.
    HostProcess host(home.path(), errors);
    std::string garbage(8192, '\0');
    // A fixed pattern, the same on each run: 7919 leaves 138 when divided by 251, so the values
    // start 0, 138, 25, 163 and repeat after 251 bytes.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) % 251);
    HttpAnswer answer = host.post("restore_file", garbage,
                                  {{"content-type", "application/octet-stream"},
                                   {"x-recovery-key", format_recovery_key(DatabaseKey())}});
    EXPECT_EQ(answer.status, 400);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and lets the message go on after it.
    EXPECT_EQ(answer.body.rfind("This backup was made with a different key", 0), 0u) << answer.body;
  }
  std::ifstream in(errors);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "");
}

TEST(HostInput, DeepArgumentsAndOddCommandNames) {
  test::TempDir home;
  HostProcess host(home.path());
  // The object around the arrays is a level too, so 64 brackets make 65 levels. The larger depths
  // must get the same plain refusal.
  for (size_t depth : {64u, 5000u, 50000u}) {
    SCOPED_TRACE(depth);
    std::string body = R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"y":1})";
    HttpAnswer answer = host.post("status", body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "The arguments of status are nested too deeply.");
  }
  // A normal answer here shows that the same process outlived the three refusals.
  EXPECT_FALSE(host.call("status")["unlocked"]);

  // `clients%20` decodes to a name with a trailing space, which is why its message has two spaces
  // before "not found". An encoded slash or a bad escape gives no command name, so those paths get
  // 404 instead of 400.
  struct Case {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"clients%20", 400, "Command clients  not found"},
      {"no%20such", 400, "Command no such not found"},
      {"a%2Fb", 404, "No such command path."},
      {"a%zz", 404, "No such command path."},
  };
  for (const Case& c : cases) {
    HttpAnswer answer = host.post(c.path, "{}");
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.body, c.body) << c.path;
  }
}

}  // namespace
}  // namespace orrimel
