/*
 * Runs the app's start-up on a temporary home folder and checks what it leaves on disk, in the
 * secret store and in the returned state. Most tests plant entries in the data folder first, as an
 * earlier run might have left them, then start the app and look at which remain. Names that nearly
 * match a clean-up rule are planted next to those that do, so a rule that grows too wide fails as
 * well. Some tests start twice, because the second start meets what the first one left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "app/backup_state.h"
#include "app/export_save.h"
#include "app/setup.h"
#include "platform/working_files.h"
#include "support/core_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// Replaces earlier content, which the backup state rows rely on, and writes the bytes unchanged.
// The parent folder must exist, since an ofstream creates no folders.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// folder is worked out from home and so has to be declared after it. Tests that plant entries
// create the folder themselves before start-up runs.
struct SetupTest : ::testing::Test {
  test::TempDir home;
  test::CoreDoubles doubles;
  fs::path folder = data_folder_for(home.path());

  // Timers are switched off for these checks. A failed start is recorded as a test failure and
  // gives null, so callers assert on the pointer before they use it.
  std::unique_ptr<AppState> run_setup() {
    SetupOptions options;
    options.home = home.path();
    options.start_timers = false;
    auto app = setup_app(doubles.services(), options);
    EXPECT_TRUE(app.has_value()) << (app ? "" : app.error());
    return app ? std::move(*app) : nullptr;
  }
};

TEST_F(SetupTest, MakesThePrivateDataFolderAndStartsLocked) {
  auto app = run_setup();
  ASSERT_TRUE(app);
  EXPECT_EQ(folder, home.path() / "Library" / "Application Support" / "org.orrimel.app");
  EXPECT_EQ(app->data_folder, folder);
  EXPECT_EQ(app->database_path, folder / "orrimel.db");
  EXPECT_FALSE(fs::exists(app->database_path));  // start-up never opens the database
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0700 gives the owner full access
  // and everyone else none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto reply = test::call_command(*app, "lock");
  // Locking an app that is already locked sends no event, and neither does start-up.
  EXPECT_TRUE(doubles.events.events().empty());
}

TEST_F(SetupTest, AnExistingFolderWithAnotherModeEndsPrivate) {
  fs::create_directories(folder);
  // Set explicitly because the mode of a newly created folder depends on the umask. Start-up must
  // tighten a folder that it finds, not only one that it makes.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_TRUE(run_setup());
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SetupTest, AFolderThatCannotBeMadeFailsWithTheSystemText) {
  // A plain file in the place of a parent folder makes creating the data folder fail, whatever
  // rights the test runs with.
  write_file(home.path() / "Library", "a file where a folder should be");
  // Filled in by hand because run_setup treats a failed start as a test failure.
  SetupOptions options;
  options.home = home.path();
  options.start_timers = false;
  auto app = setup_app(doubles.services(), options);
  ASSERT_FALSE(app.has_value());
  // Only this fragment is looked for, as the system's message and number around it are not the
  // point here.
  EXPECT_NE(app.error().find("(os error "), std::string::npos) << app.error();
}

// Working files recorded by a process that then ended, wherever they are:
// each goes at the start (a link as a link), but for one whose folder
// isn't there yet, whose record stays for a later sweep.
TEST_F(SetupTest, RemovesEveryRecordedWorkingFileAProcessLeft) {
  fs::create_directories(folder);
  const fs::path shared = home.path() / "Shared", precious = home.path() / "precious.pdf";
  fs::create_directories(shared);
  write_file(precious, "the user's own");
  write_file(shared / ".list.pdf.writing-1", "protected bytes");
  // Points at a file that must survive, so following the link instead of removing it would be
  // noticed below.
  fs::create_symlink(precious, shared / ".link.pdf.writing-2");
  fs::create_directories(shared / ".folder.writing-3");
  // Named like the others but without a record: the sweep goes by the records, not by the look of
  // a name.
  write_file(shared / ".unrecorded.writing-4", "x");
  const fs::path not_mounted = home.path() / "Not mounted" / ".list.pdf.writing-5";
  write_file(folder / (std::string(EXPORT_INTENT_PREFIX) + "0123456789abcdef"), "for the next unlock");
  // The records have to come from a process that has ended, because the sweep spares those of a
  // running one. A child process provides that.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const fs::path& each : {shared / ".list.pdf.writing-1", shared / ".link.pdf.writing-2",
                                 shared / ".folder.writing-3", not_mounted}) {
      auto record = record_working_file("test.record", folder, each);
      // _exit skips the exit handlers and the flushing of buffers that the child copied from the
      // test process.
      if (!record) ::_exit(1);
      new WorkingFileRecord(std::move(*record));  // never dropped: the process ends with it
    }
    ::_exit(0);
  }
  // Start-up may run only after the child has ended, or its records would still belong to a live
  // process. A status other than 0 means that a record could not be made.
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  auto app = run_setup();
  ASSERT_TRUE(app);
  EXPECT_FALSE(fs::exists(shared / ".list.pdf.writing-1"));
  // symlink_status asks about the link itself, not about the file it points to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(shared / ".link.pdf.writing-2")));
  std::ifstream kept(precious);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own");
  EXPECT_TRUE(fs::is_directory(shared / ".folder.writing-3"));
  EXPECT_TRUE(fs::exists(shared / ".unrecorded.writing-4"));
  EXPECT_TRUE(fs::exists(folder / (std::string(EXPORT_INTENT_PREFIX) + "0123456789abcdef")));
  // Four records were made. Those of the file and the link go with their entries, and that of the
  // folder goes although the folder itself stays, which leaves one.
  std::vector<fs::path> records;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(WORKING_FILE_RECORD_PREFIX)) records.push_back(entry.path());
  }
  EXPECT_EQ(records.size(), 1u);  // the one whose folder isn't there
  EXPECT_TRUE(app->working_leftovers_kept);

  // Its folder comes; the next sweep removes it and its record, but never
  // the working file of a write still running in this process.
  fs::create_directories(not_mounted.parent_path());
  write_file(not_mounted, "protected bytes");
  const fs::path running = shared / ".running.writing-6";
  // Made by this process, which is still running, and before the file exists, so the file is never
  // there without its record.
  auto record = record_working_file("test.record", folder, running);
  ASSERT_TRUE(record);
  write_file(running, "being written");
  // Answers false although the running file is still there: a write in progress doesn't count as a
  // leftover for a later sweep.
  EXPECT_FALSE(remove_working_file_leftovers(folder));
  EXPECT_FALSE(fs::exists(not_mounted));
  EXPECT_TRUE(fs::exists(running));
  fs::remove(running);
  // Storing an error destroys the record object that was held. After this no record of either kind
  // may be left in the folder.
  record = std::unexpected(std::error_code());  // the write ends: its record goes
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(WORKING_FILE_RECORD_PREFIX)) << entry.path();
  }
}

TEST_F(SetupTest, RemovesExportLeftoversOnly) {
  fs::create_directories(folder);
  // The flag says whether the entry stays. The prefix counts only at the start of the name, in
  // this case and with its final hyphen, so the bare prefix goes but the same name without the
  // hyphen stays.
  const std::pair<const char*, bool> entries[] = {
      {"export-in-progress-", false},          {"export-in-progress-abc.pdf", false},
      {"export-in-progress", true},            {"my-export-in-progress-x", true},
      {"Export-in-progress-x", true},          {"orrimel.db", true},
  };
  for (const auto& [name, stays] : entries) write_file(folder / name, "x");
  ASSERT_TRUE(run_setup());
  for (const auto& [name, stays] : entries) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::exists(folder / name), stays);
  }
}

TEST_F(SetupTest, PausesAnInterruptedCalendarRead) {
  fs::create_directories(folder);
  // This marker, found at start-up, means that a calendar read began and never finished. Start-up
  // turns it into the paused marker, so the pause lasts beyond this run.
  write_file(folder / "calendar-reading", "");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(run_setup());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "calendar: the last read didn't end; pausing calendar reading\n");
  EXPECT_FALSE(fs::exists(folder / "calendar-reading"));
  EXPECT_TRUE(fs::exists(folder / "calendar-paused"));

  ::testing::internal::CaptureStderr();
  // The reading marker is gone by now, so the second start prints nothing, but it must not lift
  // the pause either.
  ASSERT_TRUE(run_setup());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::exists(folder / "calendar-paused"));
}

TEST_F(SetupTest, DeletesTheMigrationKeyAndAMissingOneIsNoFailure) {
  ASSERT_TRUE(run_setup());  // no item
  ASSERT_EQ(doubles.secrets.set_password("migration-key", {1, 2}), SECRET_OK);
  ASSERT_EQ(doubles.secrets.set_password("database-key", {3}), SECRET_OK);
  ASSERT_TRUE(run_setup());
  EXPECT_FALSE(doubles.secrets.has("migration-key"));
  EXPECT_TRUE(doubles.secrets.has("database-key"));
  // Two entries for two starts: the key is deleted without first asking whether it is there, and
  // the attempt that finds nothing doesn't stop start-up.
  EXPECT_EQ(doubles.secrets.deleted(), (std::vector<std::string>{"migration-key", "migration-key"}));
}

TEST_F(SetupTest, RemovesRehearsalEntriesButNotPlainFiles) {
  // Targets for the links, kept outside the data folder so that damage done through a link can be
  // seen.
  const fs::path outside = home.path() / "outside";
  fs::create_directories(outside / "folder");
  write_file(outside / "folder" / "kept", "x");
  write_file(outside / "file", "x");
  enum class Kind { folder, file, link_to_folder, link_to_file, dangling_link };
  struct Row {
    const char* name;
    Kind kind;
    bool kept;
  };
  // Folders and links whose names begin with this exact prefix go; a plain file with the prefix
  // stays. A link goes whatever it points to, even when the target is a file or is missing.
  const Row rows[] = {
      {"rehearsal-1", Kind::folder, false},
      {"rehearsal-", Kind::folder, false},
      {"rehearsal-file", Kind::file, true},
      {"my-rehearsal-2", Kind::folder, true},
      {"Rehearsal-3", Kind::folder, true},
      {"rehearsal-link", Kind::link_to_folder, false},
      {"rehearsal-file-link", Kind::link_to_file, false},
      {"rehearsal-dangling", Kind::dangling_link, false},
  };
  fs::create_directories(folder);
  for (const Row& row : rows) {
    const fs::path entry = folder / row.name;
    switch (row.kind) {
      case Kind::folder:
        // Nested content, so that removing only an empty folder would not be enough.
        fs::create_directories(entry / "deep");
        write_file(entry / "deep" / "f", "x");
        break;
      case Kind::file: write_file(entry, "x"); break;
      case Kind::link_to_folder: fs::create_directory_symlink(outside / "folder", entry); break;
      case Kind::link_to_file: fs::create_symlink(outside / "file", entry); break;
      case Kind::dangling_link: fs::create_symlink(outside / "missing", entry); break;
    }
  }
  ASSERT_TRUE(run_setup());
  for (const Row& row : rows) {
    // A plain exists() follows links and would report a dangling one as absent even if it had been
    // left behind.
    EXPECT_EQ(fs::exists(fs::symlink_status(folder / row.name)), row.kept) << row.name;
  }
  // Links were removed, never followed.
  EXPECT_TRUE(fs::exists(outside / "folder" / "kept"));
  EXPECT_TRUE(fs::exists(outside / "file"));
}

TEST_F(SetupTest, ReadsTheBackupStateStrictly) {
  // An empty id stands both for a stored null and for a text that is refused. Space around the
  // object and other keys are accepted, but a repeated key, anything after the object, a fraction
  // or a cut-off text is not. 9223372036854775807 is read, while one more is beyond int64 and
  // gives no id.
  const std::pair<std::string, std::optional<int64_t>> rows[] = {
      {R"({"last_change_id":42})", 42},
      {" {\"last_change_id\": -7}\n\t ", -7},
      {R"({"last_change_id":null})", std::nullopt},
      {R"({"other":[1,{"a":2}],"last_change_id":5})", 5},
      {R"({"last_change_id":9223372036854775807})", INT64_MAX},
      {"", std::nullopt},
      {"[]", std::nullopt},
      {"[5]", std::nullopt},
      {"5", std::nullopt},
      {R"({"last_change_id":1,"last_change_id":2})", std::nullopt},
      {R"({"last_change_id":1} x)", std::nullopt},
      {R"({"last_change_id":1}{})", std::nullopt},
      {R"({"last_change_id":1.5})", std::nullopt},
      {R"({"last_change_id":"1"})", std::nullopt},
      {R"({"last_change_id":9223372036854775808})", std::nullopt},
      {R"({"last_change_id":[1]})", std::nullopt},
      {R"({"last_change_id":1)", std::nullopt},
  };
  fs::create_directories(folder);
  for (const auto& [text, id] : rows) {
    SCOPED_TRACE(text);
    write_file(folder / "backup-state.json", text);
    // A fresh start for each row: a text that can't be read must not keep the app from starting.
    auto app = run_setup();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->last_backup.last_change_id, id);
    std::ifstream in(folder / "backup-state.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);  // never rewritten
  }
  // A missing file is treated like a refused one and gives no id.
  fs::remove(folder / "backup-state.json");
  auto app = run_setup();
  EXPECT_FALSE(app->last_backup.last_change_id.has_value());
}

TEST(BackupStateTest, CompactText) {
  EXPECT_EQ(backup_state_text({42}), R"({"last_change_id":42})");
  EXPECT_EQ(backup_state_text({-3}), R"({"last_change_id":-3})");
  // An empty id is written as null, so the key is present in each case.
  EXPECT_EQ(backup_state_text({}), R"({"last_change_id":null})");
  // The smallest int64 has to survive being written and read back, sign and all digits included.
  EXPECT_EQ(parse_backup_state(backup_state_text({INT64_MIN}))->last_change_id, INT64_MIN);
}

}  // namespace
}  // namespace orrimel
