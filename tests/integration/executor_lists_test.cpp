// The executors' lists written as real protected PDFs into real folders and
// read back with poppler: the refresh's passes, the folders, a failure or a
// kill at every step of a list write, and a pass held between drawing and
// renaming while the list changes, and passes that overlap.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/messages.h"
#include "db/settings.h"
#include "db/statement.h"
#include "executor/contact_list.h"
#include "pdf/pdf.h"
#include "platform/files.h"
#include "platform/working_files.h"
#include "support/executor_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// Sets up clients, labels and lists through the application's commands, runs refresh passes over
// them, and judges the outcome by the folder's entries, the PDF's text under the list's own
// password, and the log table. Passes start through pass(), through the write_executor_lists
// command, or directly with refresh_executor_lists where a child process or thread needs one. They
// share app.executor_writer, which the tests touch only under its mutex. Named steps inside a list
// write let a hook fail, kill or pause it. The file name comes from the therapist's name alone, so
// lists in different folders have the same name.
constexpr const char* FILE_NAME = "Dr Ann Lee \u2013 Orrimel contact list.pdf";

// White space runs made one space, so wrapped lines compare as text.
std::string squeeze(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      space = true;
      continue;
    }
    // A space is written only when a further character follows it, and never first, so " a \n b "
    // becomes "a b" with nothing at either end.
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

class ExecutorListsTest : public test::ExecutorTest {
 protected:
  // The therapist's name must be set before any pass, because FILE_NAME expects it in the name of
  // the file. The value kept in current is the label id that the tests give their clients so that
  // they go on the lists.
  void SetUp() override {
    current = ready();
    ok("set_executor_detail", {{"field", "therapist_name"}, {"value", "Dr Ann Lee"}});
  }
  // Joins the pages so that a search can run across a page break; each page's footer stays in
  // between. A file that can't be opened records a failure and gives an empty text, so the
  // caller's own searches fail as well.
  std::string all_text(const fs::path& file, int64_t list) {
    auto read = read_back_pdf(file, password(list));
    EXPECT_TRUE(read) << (read ? "" : read.error().detail);
    std::string text;
    if (read) {
      for (const auto& page : read->pages) text += page.text + "\n";
    }
    return squeeze(text);
  }
  // Reads the writer's own map rather than the status command, under the mutex because passes on
  // other threads may be changing it. No entry means the list has no error.
  std::optional<std::string> list_error(int64_t list) {
    std::lock_guard lock(app.executor_writer_mutex);
    auto found = app.executor_writer.list_errors.find(list);
    if (found == app.executor_writer.list_errors.end()) return std::nullopt;
    return found->second;
  }
  // The records of working files in the data folder.
  std::vector<std::string> working_records() {
    std::vector<std::string> records;
    for (const std::string& entry : folder_entries(dir.path())) {
      if (entry.starts_with(WORKING_FILE_RECORD_PREFIX)) records.push_back(entry);
    }
    return records;
  }
  int64_t current = 0;
};

TEST_F(ExecutorListsTest, AListIsTheClientsDetailsInAProtectedA4File) {
  client("Zoe", "Adams", current, "07700 900001", "zoe@example.org");
  // An empty phone number must not keep the client off the list: the name and email are still
  // looked for below.
  client("Bo", "Brown", current, "", "bo@example.org");
  ok("set_executor_detail", {{"field", "registration"}, {"value", "R-123"}});
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  pass();
  const fs::path file = folder / FILE_NAME;
  ASSERT_EQ(folder_entries(folder), std::vector<std::string>{FILE_NAME});
  EXPECT_FALSE(pdf_opens_without_password(file));
  auto read = read_back_pdf(file, password(list));
  ASSERT_TRUE(read) << read.error().detail;
  EXPECT_TRUE(read->encrypted);
  EXPECT_EQ(read->title, "Contact list");
  ASSERT_EQ(read->pages.size(), 1u);
  // A4 in points of 1/72 inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89.
  EXPECT_NEAR(read->pages[0].width, 595.28, 0.01);
  EXPECT_NEAR(read->pages[0].height, 841.89, 0.01);
  const std::string text = squeeze(read->pages[0].text);
  // Each search starts where the last match began, so the texts must come in this order and not
  // merely be somewhere on the page.
  size_t at = 0;
  for (const char* expected : {"Client contact list", "Prepared for Ann", "Therapist: Dr Ann Lee",
                               "Registration number: R-123", "clients with the \u201cCurrent clients\u201d label.",
                               "professional executor of Dr Ann Lee", "NAME", "PHONE", "EMAIL", "Zoe Adams",
                               "07700 900001", "zoe@example.org", "Bo Brown", "bo@example.org",
                               "Confidential \u00b7 page 1"}) {
    size_t found = text.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected << " after " << at << " in " << text;
    at = found;
  }
  EXPECT_EQ(count("SELECT count(*) FROM executor_list_log WHERE event = 'written' AND clients = 2"), 1);
  const Json listed = list_status(list);
  EXPECT_EQ(listed["saved"], true);
  EXPECT_EQ(listed["clients"], 2);
  EXPECT_TRUE(listed["last_written"].is_string());
}

TEST_F(ExecutorListsTest, SixtyClientsGoOnToASecondPageWithTheHeader) {
  for (int i = 0; i < 60; ++i) {
    // The numbers are padded to two digits: otherwise a search for "Client N1" would also match
    // "Client N10", and an order by name would put N10 before N2.
    client("Client", "N" + std::string(i < 10 ? "0" : "") + std::to_string(i), current, "07700 9000" + std::to_string(i % 10));
  }
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  pass();
  auto read = read_back_pdf(folder / FILE_NAME, password(list));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->pages.size(), 2u);
  const std::string second = squeeze(read->pages[1].text);
  // The column headings are repeated on the second page, so its rows can be read without the
  // first.
  EXPECT_NE(second.find("NAME PHONE EMAIL"), std::string::npos) << second;
  EXPECT_NE(second.find("Confidential \u00b7 page 2"), std::string::npos);
  EXPECT_NE(second.find("Client N59"), std::string::npos);
  // Searching both pages as one text shows that no client is lost or out of order at the page
  // break.
  const std::string all = all_text(folder / FILE_NAME, list);
  size_t at = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "Client N" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    size_t found = all.find(name, at);
    ASSERT_NE(found, std::string::npos) << name;
    at = found;
  }
}

TEST_F(ExecutorListsTest, VeryLongDetailsGoOnToTheNextPage) {
  client("Ann", "Ng", current);
  std::string details;
  for (int i = 0; i < 120; ++i) details += "Line " + std::to_string(i) + " of what the executors should know.\n";
  // The closing words mark the tail of the notes; finding them later shows that the text was not
  // cut off after some number of pages.
  ok("set_executor_detail", {{"field", "notes"}, {"value", details + "The end."}});
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  pass();
  auto read = read_back_pdf(folder / FILE_NAME, password(list));
  ASSERT_TRUE(read) << read.error().detail;
  // A lower bound, as the exact number of pages depends on how the lines are laid out.
  ASSERT_GE(read->pages.size(), 3u);
  const std::string first = squeeze(read->pages[0].text);
  EXPECT_NE(first.find("Line 0 of"), std::string::npos);
  EXPECT_NE(first.find("Confidential \u00b7 page 1"), std::string::npos);
  const std::string all = all_text(folder / FILE_NAME, list);
  size_t at = 0;
  // The table has to start after the whole of the notes, so its headings and the client are
  // searched for from the closing words on.
  for (const char* expected : {"Line 119 of", "The end.", "NAME PHONE EMAIL", "Ann Ng"}) {
    size_t found = all.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected;
    at = found;
  }
  // Pages taken up by the notes need their footer too, so each one is checked. The index starts at
  // 0 and the printed number at 1.
  for (size_t i = 0; i < read->pages.size(); ++i) {
    EXPECT_NE(squeeze(read->pages[i].text).find("Confidential \u00b7 page " + std::to_string(i + 1)), std::string::npos);
  }
}

// What is left over is an empty file, a folder setting and a secret item. One ordinary pass must
// take away all three, though this test adds no list that the pass could write.
TEST_F(ExecutorListsTest, TheOlderVersionsListIsCleanedUp) {
  const fs::path old = cloud_folder("Old");
  { std::ofstream file(old / OLD_LIST_FILE_NAME); }
  ASSERT_TRUE(put_setting(db(), ChangeSource::Typed, "executor_folder", old.string()));
  doubles.secrets.set_password(EXECUTOR_OLD_PASSWORD_ITEM, {'p'});
  pass();
  EXPECT_TRUE(folder_entries(old).empty());
  EXPECT_FALSE(text("SELECT value FROM settings WHERE key = 'executor_folder'").has_value());
  EXPECT_FALSE(doubles.secrets.has(EXECUTOR_OLD_PASSWORD_ITEM));
}

TEST_F(ExecutorListsTest, NoClientsInEnglishAndFrench) {
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  for (const char* locale : {"en-GB", "fr"}) {
    SCOPED_TRACE(locale);
    ok("set_locale", {{"locale", locale}});
    ok("write_executor_lists");
    const std::string text = all_text(folder / FILE_NAME, list);
    // French uses the singular form for a count of 0 and English the plural, hence the two keys.
    // The date is filled with a control character as a marker, so the sentence can be cut there
    // and compared without knowing which date the pass printed.
    const std::string updated =
        translate_with(std::string(locale) == "fr" ? "pdf.updated_one" : "pdf.updated_other",
                       {{"count", "0"}, {"date", "\x01"}, {"labels", "\u201cCurrent clients\u201d"}});
    const std::string after_date = squeeze(updated.substr(updated.find('\x01') + 1));
    EXPECT_NE(text.find(after_date), std::string::npos) << text;
    EXPECT_NE(text.find(squeeze(translate("pdf.none"))), std::string::npos) << text;
  }
  // The translate calls above take no locale and follow the one set last, so English is put back
  // for the tests that come after.
  ok("set_locale", {{"locale", "en-GB"}});
}

// The number of written rows goes 1, 1, 1, 2, 3: the new list is written at once, an unchanged one
// is not, a client's change waits for a second pass, and a missing file doesn't wait.
TEST_F(ExecutorListsTest, AChangeIsWrittenOnTheSecondPassThatSeesIt) {
  const int64_t ann = client("Ann", "Ng", current);
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  pass();
  ASSERT_EQ(written_rows(list), 1);
  pass();
  EXPECT_EQ(written_rows(list), 1);  // nothing changed

  ok("update_client_field", {{"id", ann}, {"field", "mobile"}, {"value", "07700 900009"}});
  pass();
  EXPECT_EQ(written_rows(list), 1);  // the change is recorded, not yet written
  pass();
  EXPECT_EQ(written_rows(list), 2);
  EXPECT_NE(all_text(folder / FILE_NAME, list).find("07700 900009"), std::string::npos);

  // Nothing in the database has changed here, so the pass has to look at the folder itself to know
  // that it must write.
  fs::remove(folder / FILE_NAME);
  pass();
  EXPECT_EQ(written_rows(list), 3);  // a deleted file comes back at once
  EXPECT_TRUE(fs::exists(folder / FILE_NAME));
}

TEST_F(ExecutorListsTest, AMissingPasswordStopsOnlyItsList) {
  const fs::path one = cloud_folder("One"), two = cloud_folder("Two");
  const int64_t first = list_in("Ann", one);
  const int64_t second = list_in("Bo", two);
  // The password is taken from both places a pass could get it: the secret store here and the
  // writer's cache below. With the cache left full, the list could still be written and the error
  // would not show.
  doubles.secrets.delete_password(list_password_account(first));
  {
    std::lock_guard lock(app.executor_writer_mutex);
    app.executor_writer.password_cache.clear();  // as on another machine
  }
  // The command answers with the first list's error even though the second list was written in the
  // same pass; one failing list must not end the loop over them.
  EXPECT_EQ(error("write_executor_lists"),
            "There's no password for this list on this computer. Make a new one, and give it to the executors on it.");
  EXPECT_TRUE(folder_entries(one).empty());
  EXPECT_EQ(folder_entries(two), std::vector<std::string>{FILE_NAME});
  EXPECT_EQ(list_status(first)["has_password"], false);
  EXPECT_EQ(list_status(first)["error"], list_error(first).value());
  EXPECT_EQ(list_status(second)["error"], nullptr);
}

TEST_F(ExecutorListsTest, ProblemsAndStatesThatWriteNothing) {
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  ok("add_executor_list", {{"name", "Bo"}});  // no folder: no file, no error

  // Locked: a forced pass keeps the state exactly as it was.
  {
    // Recognisable texts are planted in the writer's state, so that a locked pass which cleared or
    // replaced them would be noticed.
    std::lock_guard lock(app.executor_writer_mutex);
    app.executor_writer.problem = "kept";
    app.executor_writer.list_errors[list] = "kept too";
  }
  lock_app(app, std::nullopt);
  // With the database locked the command has nothing to work from and answers with the problem it
  // already had.
  EXPECT_EQ(test::call_command(app, "write_executor_lists")->error(), "kept");
  EXPECT_TRUE(folder_entries(folder).empty());
  {
    std::lock_guard lock(app.executor_writer_mutex);
    EXPECT_EQ(app.executor_writer.list_errors.at(list), "kept too");
  }
  // Opens the database again, as the rest of the test needs commands that read and change it.
  test::place_db(app, test::open_test_db(dir.file("orrimel.db")));

  // Every chosen label deleted.
  exec("DELETE FROM labels");
  EXPECT_EQ(error("write_executor_lists"),
            "Choose at least one label below, to say which clients go on the lists. They aren't being updated until "
            "you do.");
  EXPECT_EQ(status()["error"], status()["error"].get<std::string>());
  EXPECT_TRUE(folder_entries(folder).empty());

  // No service: no problem and no list errors.
  {
    std::lock_guard lock(app.executor_writer_mutex);
    // An old error is planted so that the checks below show it being cleared, not just never set.
    app.executor_writer.list_errors[list] = "old";
  }
  ok("set_executor_provider", {{"provider", nullptr}});
  // Having no service chosen is a valid state, unlike having no label: the command succeeds with
  // null and clears both the general problem and the lists' errors.
  EXPECT_EQ(ok("write_executor_lists"), Json(nullptr));
  EXPECT_EQ(status()["error"], nullptr);
  EXPECT_EQ(list_status(list)["error"], nullptr);
}

TEST_F(ExecutorListsTest, ServiceAndNameChangesRemoveTheFiles) {
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  pass();
  ASSERT_EQ(folder_entries(folder), std::vector<std::string>{FILE_NAME});

  // The command itself must remove the file, before any pass: the new name gives a new file name,
  // and a later write would not replace the old file but leave it beside the new one.
  ok("set_executor_detail", {{"field", "therapist_name"}, {"value", "Dr A Lee"}});
  EXPECT_TRUE(folder_entries(folder).empty());
  pass();  // the lists were marked for rewriting
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"Dr A Lee \u2013 Orrimel contact list.pdf"});

  // The name change has already logged removals, so the count is taken here and only the one from
  // the change of service is added to it.
  const int64_t removed = count("SELECT count(*) FROM executor_list_log WHERE event = 'removed'");
  ok("set_executor_provider", {{"provider", "icloud"}});  // the same service: nothing removed
  EXPECT_FALSE(folder_entries(folder).empty());
  ok("set_executor_provider", {{"provider", "google"}});
  EXPECT_TRUE(folder_entries(folder).empty());
  EXPECT_EQ(count("SELECT count(*) FROM executor_list_log WHERE event = 'removed'"), removed + 1);
  // A folder belongs to the service it was chosen for, so the list has none after the change until
  // one is chosen again.
  EXPECT_EQ(list_status(list)["folder"], nullptr);
}

TEST_F(ExecutorListsTest, ChoosingAFolder) {
  const fs::path ann = cloud_folder("Ann");
  const int64_t first = list_in("Ann", ann);
  const int64_t list = ok("add_executor_list", {{"name", "Bo"}}).get<int64_t>();
  fs::create_directories(home.path() / "Documents" / "Shared");
  fs::create_directories(home.path() / "Elsewhere");
  fs::create_directories(icloud() / "x.nosync" / "in");
  fs::create_directories(icloud() / "Orrimel Backups");
  // The link's path differs from Ann's folder as text but leads to it, so the check for a folder
  // already in use must compare where paths lead.
  fs::create_directory_symlink(ann, icloud() / "link-to-ann");
  const std::string not_in = "That folder isn't in iCloud Drive (or it's a .nosync folder, which isn't uploaded). "
                             "Choose a folder there that you share with Bo.";
  // One answer from the folder panel and what the command must reply to it; no answer stands for a
  // cancelled panel.
  struct Row {
    std::optional<fs::path> answer;
    Json reply;  // true, false, or the refusal text
  };
  // The accepted folder comes last, because each refusal also checks that the list still has no
  // folder. Documents is accepted as part of iCloud Drive here, while Elsewhere, which is also
  // directly under the home folder, is not.
  const Row rows[] = {
      {std::nullopt, false},
      {home.path() / "Elsewhere", not_in},
      {icloud() / "x.nosync" / "in", not_in},
      {icloud() / "link-to-ann", "That folder already holds the list for Ann. Choose a separate folder for each list, "
                                 "shared only with the people on it."},
      {icloud() / "Orrimel Backups", HOLDS_BACKUPS_TEXT},
      {icloud(), HOLDS_BACKUPS_TEXT},  // it holds the backups
      {home.path() / "Documents" / "Shared", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer ? row.answer->string() : "cancelled");
    // The answer has to be queued before the command runs, as the command asks the panel and uses
    // the answer within the same call.
    panels.enqueue(row.answer ? std::optional<std::string>(row.answer->string()) : std::nullopt);
    auto reply = test::call_command(app, "choose_executor_folder", {{"id", list}});
    if (row.reply.is_boolean()) {
      EXPECT_EQ(**reply, row.reply);
    } else {
      EXPECT_EQ(reply->error(), row.reply.get<std::string>());
      // A refused folder must not be saved: the error alone would not show that the list was left
      // as it was.
      EXPECT_EQ(list_status(list)["folder"], nullptr);
    }
  }
  const auto asked = panels.asked();
  EXPECT_EQ(asked.back().prompt, "Use This Folder");
  EXPECT_EQ(asked.back().message, "Choose the iCloud Drive folder you share with Bo.");
  EXPECT_EQ(asked.back().start_folder, icloud().string());
  // Choosing for Bo, including the attempt through the link, must leave Ann's folder as it was.
  EXPECT_EQ(list_status(first)["folder"], ann.string());

  // Google: the account folder itself is refused, its My Drive is taken.
  ok("set_executor_provider", {{"provider", "google"}});
  panels.enqueue(google_account().string());
  EXPECT_EQ(error("choose_executor_folder", {{"id", list}}),
            "That folder isn't in Google Drive (or it's a .nosync folder, which isn't uploaded). Choose a folder "
            "there that you share with Bo.");
  panels.enqueue((google_account() / "My Drive").string());
  EXPECT_EQ(ok("choose_executor_folder", {{"id", list}}), Json(true));
  EXPECT_EQ(panels.asked().back().start_folder, (google_account() / "My Drive").string());

  // From here on no panel answer is queued: the command is refused because the service's folder,
  // or the service itself, is absent.
  fs::remove_all(home.path() / CLOUD_STORAGE_PATH);
  EXPECT_EQ(error("choose_executor_folder", {{"id", list}}),
            "There's no Google Drive folder on this computer. Make ~/Library/CloudStorage/GoogleDrive-<account>/My "
            "Drive and link it to the folder of the sync client you use, then try again.");
  ok("set_executor_provider", {{"provider", "icloud"}});
  fs::remove_all(home.path() / "Library" / "Mobile Documents");
  EXPECT_EQ(error("choose_executor_folder", {{"id", list}}),
            "There's no iCloud Drive folder on this computer. Link ~/Library/Mobile Documents/com~apple~CloudDocs to "
            "the folder of the sync client you use, then try again.");
  ok("set_executor_provider", {{"provider", nullptr}});
  EXPECT_EQ(error("choose_executor_folder", {{"id", list}}), "Choose iCloud Drive or Google Drive first.");
}

TEST_F(ExecutorListsTest, RevealShowsTheFileOrItsFolder) {
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  const int64_t bare = ok("add_executor_list", {{"name", "Bo"}}).get<int64_t>();
  EXPECT_EQ(error("reveal_executor_file", {{"id", bare}}), "Choose a folder for this list first.");
  ok("reveal_executor_file", {{"id", list}});
  pass();
  ok("reveal_executor_file", {{"id", list}});
  // The first reveal came before any pass, so there was no file and the folder was shown; the
  // second came after the pass and showed the file. The call for the list without a folder showed
  // nothing.
  EXPECT_EQ(desktop.shown(), (std::vector<std::string>{folder.string(), (folder / FILE_NAME).string()}));
  fs::remove_all(folder);
  EXPECT_EQ(error("reveal_executor_file", {{"id", list}}), "The folder can't be found.");
}

TEST_F(ExecutorListsTest, AFolderThatIsGoneOrNowAnotherListsIsNotWrittenInto) {
  const fs::path one = cloud_folder("One"), two = cloud_folder("Two");
  const int64_t first = list_in("Ann", one);
  const int64_t second = list_in("Bo", two);
  pass();
  const std::string missing =
      "The folder can't be found. Check that the iCloud Drive folder ~/Library/Mobile Documents/com~apple~CloudDocs "
      "is there and linked to your sync client's folder, or choose the folder again.";

  fs::remove_all(one);
  fs::create_directory_symlink(two, one);  // the first list's folder now leads to the second's
  // The changed registration number gives both lists something new to write, so the first one
  // would really write through the link if it were allowed to.
  ok("set_executor_detail", {{"field", "registration"}, {"value", "changed"}});
  EXPECT_EQ(error("write_executor_lists"), missing);
  EXPECT_EQ(list_error(first), missing);
  EXPECT_EQ(folder_entries(two), std::vector<std::string>{FILE_NAME});
  // Both lists use the same file name, so the name can't tell whose file this is. It must open
  // with the second list's password and not with the first's.
  EXPECT_TRUE(verify_saved_pdf(two / FILE_NAME, password(second), 1));
  EXPECT_FALSE(verify_saved_pdf(two / FILE_NAME, password(first), 1));

  // Removes only the link; the second list's folder that it leads to stays.
  fs::remove(one);
  { std::ofstream file(one); }  // a file where the folder was
  EXPECT_EQ(error("write_executor_lists"), missing);
}

// A failure at each step of a list write leaves the old file in place (the
// new one once it was renamed), whole and encrypted, and nothing else.
TEST_F(ExecutorListsTest, AFailureAtEveryStepLeavesTheOldListOrTheNew) {
  const fs::path folder = cloud_folder("Ann");
  const int64_t list = list_in("Ann", folder);
  pass();
  int round = 0;
  // The steps in the order a write reaches them. Nine rounds give R1 to R9, so no registration
  // number is the beginning of another and a search for one can't match an earlier round's.
  for (const char* step : {"list.folder", "list.draw", "list.encrypt", "list.record", "list.temp_file", "list.sync",
                           "list.read_back", "list.rename", "list.log"}) {
    SCOPED_TRACE(step);
    const std::string registration = "R" + std::to_string(++round);
    ok("set_executor_detail", {{"field", "registration"}, {"value", registration}});
    // Read after the setting has changed but before the pass, so this is still the text of the
    // last written file.
    const std::string before = all_text(folder / FILE_NAME, list);
    {
      // The hook returns an error number for the chosen step alone, which makes that step fail. It
      // lives only inside these braces, so the pass that must recover further down runs without
      // it.
      ScopedStepHook hook([&](std::string_view name) -> std::optional<int> {
        if (name == step) return EIO;
        return std::nullopt;
      });
      pass(RefreshMode::Forced);
    }
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{FILE_NAME});
    EXPECT_EQ(working_records(), std::vector<std::string>{});
    const std::string after = all_text(folder / FILE_NAME, list);
    // Only list.log comes after the rename. By then the new file is in place, so its text is
    // expected and the list keeps no error; in each earlier round the old text stays and an error
    // is recorded.
    const bool renamed = std::string(step) == "list.log";
    EXPECT_EQ(after.find(registration) != std::string::npos, renamed);
    if (!renamed) {
      EXPECT_EQ(after, before);
      EXPECT_TRUE(list_error(list).has_value());
    } else {
      EXPECT_FALSE(list_error(list).has_value());
    }
    pass(RefreshMode::Forced);  // the next pass writes it
    EXPECT_NE(all_text(folder / FILE_NAME, list).find(registration), std::string::npos);
    EXPECT_FALSE(list_error(list).has_value());
  }
}

// A kill at each step of a list write, then a start: the folder holds the
// old or the new list, whole and encrypted, and after the start nothing
// but list files is left in any folder, whatever comes next (the list
// removed, another folder chosen, the practitioner's name changed), also
// when the list's folder is not there at the start and comes back later.
TEST_F(ExecutorListsTest, AKillAtEveryStepThenAStartLeavesOnlyListFiles) {
  const fs::path folder = cloud_folder("Ann"), other = cloud_folder("Other"), away = home.path() / "away";
  // Not const: the variant that removes the list makes the next round add a new one with another
  // id.
  int64_t list = list_in("Ann", folder);
  pass();
  const std::string renamed_file = "Dr B \u2013 Orrimel contact list.pdf";
  // Every entry of the folders a list was ever in is a list file, and the
  // data folder holds no record of a working file.
  auto only_list_files = [&] {
    // Both folders are checked, since a working file may be left in the folder the list has just
    // moved away from.
    for (const fs::path& each : {folder, other}) {
      for (const std::string& entry : folder_entries(each)) {
        EXPECT_TRUE(entry == FILE_NAME || entry == renamed_file) << each / entry;
      }
    }
    EXPECT_EQ(working_records(), std::vector<std::string>{});
  };
  // As setup_app does at the start of the application.
  auto start_again = [&] { app.working_leftovers_kept = remove_working_file_leftovers(app.data_folder); };
  struct Variant {
    const char* name;
    std::function<void()> after_kill;  // then the start, then `next`
    std::function<void()> next;
  };
  const Variant variants[] = {
      {"a start alone", [] {}, [] {}},
      {"the list removed", [] {}, [&] { ok("remove_executor_list", {{"id", list}}); }},
      {"another folder chosen", [] {},
       [&] {
         panels.enqueue(other.string());
         ok("choose_executor_folder", {{"id", list}});
       }},
      {"the name changed", [] {}, [&] { ok("set_executor_detail", {{"field", "therapist_name"}, {"value", "Dr B"}}); }},
      {"the folder not there at the start (its record kept), back before the next pass",
       [&] { fs::rename(folder, away); },
       [&] {
         fs::rename(away, folder);
         pass();
       }},
  };
  for (const Variant& variant : variants) {
    // Each variant is repeated with the kill one step later, until k is past the last step and the
    // child finishes its pass.
    for (size_t k = 0;; ++k) {
      SCOPED_TRACE(std::string(variant.name) + ", kill at step " + std::to_string(k));
      // A written list in `folder` under the first name.
      ok("set_executor_detail", {{"field", "therapist_name"}, {"value", "Dr Ann Lee"}});
      // Undoes what the last round did: a removed list is added again, and one moved to another
      // folder is sent back below.
      if (list_status(list).is_null()) list = list_in("Ann", folder);
      if (list_status(list)["folder"] != folder.string()) {
        panels.enqueue(folder.string());
        ok("choose_executor_folder", {{"id", list}});
      }
      pass(RefreshMode::Forced);
      // Both folders must start clean, so that anything left over later comes from this round's
      // kill.
      ASSERT_EQ(folder_entries(folder), std::vector<std::string>{FILE_NAME});
      ASSERT_TRUE(folder_entries(other).empty());

      const std::string registration = "K" + std::to_string(k);
      ok("set_executor_detail", {{"field", "registration"}, {"value", registration}});
      // The pass runs in a child process so that it can be killed for real; what it changes in
      // memory is lost to the parent, and only files and the database carry over.
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        size_t seen = 0;
        ScopedStepHook hook([&](std::string_view name) -> std::optional<int> {
          // Counts the list steps from 0: with k = 2 two steps pass and the child ends at the
          // third. _exit runs no destructors, so a working file and its record stay behind as
          // after a real kill. The code 77 tells this from a finished pass, which exits with 0.
          if (name.starts_with("list.") && seen++ == k) ::_exit(77);
          return std::nullopt;
        });
        refresh_executor_lists(app, RefreshMode::Forced);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      const bool killed = WEXITSTATUS(status) == 77;
      // Checked before the clean-up at the start: the list file must be whole straight after the
      // kill, without any repair.
      EXPECT_TRUE(verify_saved_pdf(folder / FILE_NAME, password(list), 1));
      if (!killed) {
        EXPECT_NE(all_text(folder / FILE_NAME, list).find(registration), std::string::npos);
        break;
      }
      // The order matters: the folder is moved away before the start, so the start can't clean it
      // and keeps the record, and it comes back only in next, whose pass then clears it.
      variant.after_kill();
      start_again();
      variant.next();
      only_list_files();
      pass(RefreshMode::Forced);
      only_list_files();
      // True would mean that a record is still kept for a folder that couldn't be reached; by now
      // each folder is back and cleaned.
      EXPECT_FALSE(app.working_leftovers_kept);
      // Ends the test if the child is still being killed at step 20, as the loop has no other
      // limit.
      ASSERT_LT(k, 20u);
    }
  }
}

// Passes that overlap (forced ones, and the periodic one) each write into
// a working file of their own: every call answers null and no list keeps
// an error.
TEST_F(ExecutorListsTest, OverlappingPassesNeverFailEachOther) {
  client("Ann", "Ng", current, "07700 900001");
  const fs::path one = cloud_folder("One"), two = cloud_folder("Two");
  const int64_t first = list_in("Ann", one);
  const int64_t second = list_in("Bo", two);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Guards answers and calls, which two threads write to.
  std::mutex mutex;
  std::vector<std::string> answers;
  int calls = 0;
  auto forced = [&] {
    while (std::chrono::steady_clock::now() < until) {
      auto reply = test::call_command(app, "write_executor_lists");
      // Taken only after the command has returned; held during it, the two forced threads would
      // take turns and never overlap.
      std::lock_guard lock(mutex);
      ++calls;
      if (!reply || !*reply || **reply != Json(nullptr)) {
        answers.push_back(reply && !*reply ? reply->error() : "not null");
      }
    }
  };
  auto periodic = [&] {
    while (std::chrono::steady_clock::now() < until) {
      // Without the mark an ordinary pass would find nothing changed and write nothing, so it
      // would not get in the way of the forced ones.
      mark_lists_dirty(app);
      pass();
    }
  };
  std::thread a(forced), b(forced), c(periodic);
  a.join();
  b.join();
  c.join();
  // Guards against a run that passes only because hardly any command was made in the three
  // seconds.
  EXPECT_GT(calls, 4);
  EXPECT_EQ(answers, std::vector<std::string>{});
  EXPECT_FALSE(list_error(first).has_value());
  EXPECT_FALSE(list_error(second).has_value());
  EXPECT_EQ(folder_entries(one), std::vector<std::string>{FILE_NAME});
  EXPECT_EQ(folder_entries(two), std::vector<std::string>{FILE_NAME});
  EXPECT_EQ(working_records(), std::vector<std::string>{});
}

// A pass that drew a list before a change must not put back what the change
// removed: held between drawing and renaming while the name, the folder or
// the list changes, it drops its file.
TEST_F(ExecutorListsTest, APassHeldWhileTheListChangesDropsItsFile) {
  const fs::path folder = cloud_folder("Ann"), moved = cloud_folder("Moved");
  const int64_t list = list_in("Ann", folder);
  pass();
  // A change to make while the pass is held, and what the list's old folder must hold once the
  // pass has ended.
  struct Change {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> folder_after;
  };
  const Change changes[] = {
      {"name", [&] { ok("set_executor_detail", {{"field", "therapist_name"}, {"value", "Dr B"}}); }, {}},
      {"folder",
       [&] {
         panels.enqueue(moved.string());
         ok("choose_executor_folder", {{"id", list}});
       },
       {}},
      {"service", [&] { ok("set_executor_provider", {{"provider", "google"}}); }, {}},
      {"list removed", [&] { ok("remove_executor_list", {{"id", list}}); }, {}},  // last: the list is gone
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Back to a written list in `folder` under the first name.
    ok("set_executor_provider", {{"provider", "icloud"}});
    ok("set_executor_detail", {{"field", "therapist_name"}, {"value", "Dr Ann Lee"}});
    // The folder round leaves the list in the other folder and the service round leaves it with
    // none, so the folder is chosen again where needed.
    if (list_status(list)["folder"] != folder.string()) {
      panels.enqueue(folder.string());
      ok("choose_executor_folder", {{"id", list}});
    }
    pass(RefreshMode::Forced);
    ASSERT_EQ(folder_entries(folder), std::vector<std::string>{FILE_NAME});
    for (const auto& entry : folder_entries(moved)) fs::remove(moved / entry);

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    // Stops the writer once its file is ready but not yet renamed. It reports that it is there and
    // then waits; the wait gives up the mutex, so the main thread can go on. After the release the
    // hook lets later calls straight through.
    ScopedStepHook hook([&](std::string_view name) -> std::optional<int> {
      if (name != "list.ready") return std::nullopt;
      std::unique_lock lock(mutex);
      held = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      return std::nullopt;
    });
    std::thread writer([&] { refresh_executor_lists(app, RefreshMode::Forced); });
    {
      std::unique_lock lock(mutex);
      // The change must not be made before the pass has drawn the list, or the pass would simply
      // see the new state.
      changed.wait(lock, [&] { return held; });
    }
    // The writer is released only after this returns, so a pass must hold no lock here that these
    // commands need; otherwise both sides would wait for ever.
    change.make();
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    // The folder can be judged only once the pass has ended, as it may still rename or drop its
    // file until then.
    writer.join();
    EXPECT_EQ(folder_entries(folder), change.folder_after);
    // The held pass must not write into the newly chosen folder either; that is left to a later
    // pass.
    EXPECT_TRUE(folder_entries(moved).empty());
  }
}

}  // namespace
}  // namespace orrimel
