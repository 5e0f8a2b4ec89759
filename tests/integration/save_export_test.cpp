// Saving an export through dispatch_command with injected panel answers and
// a printer that draws a real PDF: the form's refusals, the names, the
// protected file read back with poppler, the log, and a failure or a
// process kill at every step followed by the next start and unlock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "app/export_save.h"
#include "base/messages.h"
#include "app/setup.h"
#include "db/db.h"
#include "export/export_form.h"
#include "pdf/pdf.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/working_files.h"
#include "support/core_fixture.h"
#include "support/fake_printer.h"
#include "support/scripted_panels.h"
#include "support/scripted_prompt.h"
#include "support/store_fixture.h"
#include "vault/keychain.h"
#include "vault/recovery_key.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// Fifteen characters, above the minimum of ten that the form tests probe.
const std::string PASSWORD = "correct horse 7";
const std::string OLD_CONTENT = "the user's own file";

// The reason, requester and recipient carry outer spaces or a tab so that trimming shows, the file
// name holds ":" and "/", and the document ends in a newline that must survive. Each call builds a
// fresh form that a test may alter.
Json valid_form() {
  return {{"reason", "  Subject access request "}, {"requestedBy", "\tThe client"}, {"recipient", "The client  "},
          {"includeNotes", true},  {"showNames", false},     {"sessions", 3},
          {"document", "<article class=\"print-doc\"><h1>Ann Smith</h1></article>\n"},
          {"password", PASSWORD},  {"fileName", "Ann Smith: record 2026/03/01.pdf"}};
}

// A file that can't be opened reads as empty text, so a comparison with the expected content fails
// instead of throwing.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the content can be read by the
  // next one.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every entry of a folder, sorted.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms turn a missing folder into an empty list instead of an exception. Hidden
  // names are listed too, so a forgotten working copy beside the chosen file shows up.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One machine: a HOME (also $HOME while it lives), the data folder made by
// setup_app, a keyed database file in the slot, the injected panels,
// printer and prompt, and the folder the user saves into.
struct Machine {
  test::TempDir home;
  test::MemorySecretStore secrets;
  test::FakeClock clock;
  ScriptedPanels panels;
  FakePrinter printer;
  ScriptedPrompt prompt;
  // Declared after the fakes whose addresses start() passes on, so it is also destroyed before
  // them.
  std::unique_ptr<AppState> app;
  fs::path documents;
  // Empty when HOME was unset, which the destructor must tell apart from a HOME set to an empty
  // text.
  std::optional<std::string> old_home;

  Machine() : documents(home.path() / "Documents") {
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* was = std::getenv("HOME")) old_home = was;
    setenv("HOME", home.path().c_str(), 1);
    fs::create_directories(documents);
    start();
    // Puts an open database straight into the slot, without going through an unlock.
    test::place_db(*app, test::open_test_db(app->database_path));
  }
  ~Machine() {
    // The application goes first, while HOME still names the temporary folder.
    app.reset();
    if (old_home) {
      setenv("HOME", old_home->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

  // setup_app, as at the start of the application.
  void start() {
    Services services;
    services.secrets = &secrets;
    services.clock = &clock;
    services.panels = &panels;
    services.printer = &printer;
    services.prompt = &prompt;
    SetupOptions options;
    options.home = home.path();
    options.start_timers = false;
    // The old application is gone before the new one is set up, so two never share the data
    // folder. The fakes live on, which lets stored secrets survive a restart.
    app.reset();
    app = std::move(*setup_app(services, options));
  }

  Reply call(const std::string& name, Json args) { return *test::call_command(*app, name, std::move(args)); }
  Reply save(int64_t client, Json form = valid_form()) { return call("save_export", {{"id", client}, {"form", form}}); }

  int64_t client(const char* first, const char* last) {
    return call("create_client", {{"firstName", first}, {"lastName", last}})->get<int64_t>();
  }
  Db& db() { return *app->db.db; }
  int64_t count(std::string_view sql) { return test::count(db(), sql); }
  // Only closes the database under its mutex; it sends no events and runs no lock command.
  void lock() {
    std::lock_guard hold(app->db.mutex);
    app->db.db.reset();
  }

  // The records of working files and of saves being logged left in the
  // data folder.
  std::vector<std::string> records() {
    std::vector<std::string> left;
    for (const auto& name : entries(app->data_folder)) {
      if (name.starts_with(WORKING_FILE_RECORD_PREFIX) || name.starts_with(EXPORT_INTENT_PREFIX)) left.push_back(name);
    }
    return left;
  }

  // Unprotected printed files left in the data folder.
  std::vector<std::string> printed_leftovers() {
    std::vector<std::string> left;
    for (const auto& name : entries(app->data_folder)) {
      if (name.starts_with(EXPORT_TEMP_PREFIX)) left.push_back(name);
    }
    return left;
  }
};

class SaveExport : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers of `ann` and `chosen` below use it.
  Machine m;
  int64_t ann = m.client("Ann", "Smith");
  fs::path chosen = m.documents / "Ann record.pdf";

  // Two pages, which is the page count the verify_saved_pdf calls expect.
  void SetUp() override { m.printer.pages = {"Ann Smith", "Second page words"}; }
};

TEST_F(SaveExport, SavesTheProtectedPrintAndLogsIt) {
  m.panels.enqueue(chosen.string());
  // Taken as a baseline, since making the client may already have added entries.
  const int64_t entries_before = m.count("SELECT count(*) FROM change_log");
  Reply answer = m.save(ann);
  ASSERT_TRUE(answer) << answer.error();

  // The panel proposed the name with ":" and "/" replaced.
  EXPECT_EQ(m.panels.proposed(), std::vector<std::string>{"Ann Smith- record 2026-03-01.pdf"});
  // The print went to a private file in the data folder, gone now.
  ASSERT_EQ(m.printer.printed().size(), 1u);
  EXPECT_EQ(m.printer.printed()[0].parent_path(), m.app->data_folder);
  EXPECT_TRUE(m.printer.printed()[0].filename().string().starts_with("export-in-progress-"));
  // The mode is noted when the print starts, so the file must already be private before the
  // printer writes unprotected pages into it.
  EXPECT_EQ(m.printer.modes_at_start(), std::vector<unsigned>{0600});
  EXPECT_EQ(m.printed_leftovers(), std::vector<std::string>{});
  EXPECT_EQ(entries(m.documents), std::vector<std::string>{"Ann record.pdf"});

  // Locked without the password; with it, the printed pages and words.
  EXPECT_FALSE(pdf_opens_without_password(chosen));
  auto read = read_back_pdf(chosen, PASSWORD);
  ASSERT_TRUE(read) << read.error().detail;
  EXPECT_TRUE(read->encrypted);
  ASSERT_EQ(read->pages.size(), 2u);
  EXPECT_NE(read->pages[0].text.find("Ann Smith"), std::string::npos);
  EXPECT_NE(read->pages[1].text.find("Second page words"), std::string::npos);
  EXPECT_FALSE(read_back_pdf(chosen, "wrong password"));
  struct stat info {};
  ASSERT_EQ(::stat(chosen.c_str(), &info), 0);
  // The mask drops the file type bits. The finished PDF is readable and writable by its owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The answer is the entry client_export then lists.
  std::vector<std::string> members;
  for (const auto& [key, value] : answer->items()) members.push_back(key);
  // Compared in order. This order isn't alphabetical, so it holds only if Json keeps members as
  // they were inserted.
  EXPECT_EQ(members, (std::vector<std::string>{"id", "exported_at", "reason", "requested_by", "recipient"}));
  Reply record = m.call("client_export", {{"id", ann}});
  ASSERT_TRUE(record);
  // The list holds exactly the object the save returned, so a caller can add the answer to its
  // list without asking again.
  EXPECT_EQ((*record)["exports"], Json::array({*answer}));
  EXPECT_EQ((*answer)["reason"], "Subject access request");
  EXPECT_EQ((*answer)["requested_by"], "The client");
  EXPECT_EQ((*answer)["recipient"], "The client");

  // One row each, the document byte for byte, change-logged as typed.
  const std::string id = std::to_string((*answer)["id"].get<int64_t>());
  EXPECT_EQ(m.count("SELECT count(*) FROM exports WHERE id = " + id + " AND include_notes = 1 AND show_names = 0 "
                    "AND sessions = 3 AND contact_id = " + std::to_string(ann)),
            1);
  // Unlike the reason and the names, the document isn't trimmed: its final newline comes back.
  EXPECT_EQ(m.call("export_document", {{"exportId", (*answer)["id"]}}), Reply(valid_form()["document"]));
  // Two entries: one for the row in exports and one for its row in export_documents.
  EXPECT_EQ(m.count("SELECT count(*) FROM change_log"), entries_before + 2);
  EXPECT_EQ(m.count("SELECT count(*) FROM change_log WHERE source = 'typed' AND "
                    "table_name IN ('exports', 'export_documents')"),
            2);
}

TEST_F(SaveExport, AWhiteSpaceDocumentIsLoggedWithoutAStoredCopy) {
  m.panels.enqueue(chosen.string());
  Json form = valid_form();
  // White space alone counts as no document, yet the export itself is still logged: one row in
  // exports, none in export_documents.
  form["document"] = " \n\t ";
  Reply answer = m.save(ann, form);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(m.count("SELECT count(*) FROM exports"), 1);
  EXPECT_EQ(m.count("SELECT count(*) FROM export_documents"), 0);
}

TEST_F(SaveExport, TheFormIsRefusedBeforeThePanelOpens) {
  // Both helpers start from a valid form and spoil one member, so each refusal has a single cause.
  auto with = [](const char* key, Json value) {
    Json form = valid_form();
    form[key] = std::move(value);
    return form;
  };
  auto without = [](const char* key) {
    Json form = valid_form();
    form.erase(key);
    return form;
  };
  const std::string prefix = "invalid args `form` for command `save_export`: ";
  // Blank includes the no-break space. Length is counted in characters: nine "é" take 18 bytes and
  // are still too short. The password with a NUL is built with an explicit length of 11, which
  // would pass the minimum, but is refused because a C string would end after "abc". Shape errors
  // name the argument, and those inside the form add the field or type.
  struct Case {
    const char* name;
    Json args;
    std::string text;
  } cases[] = {
      {"blank reason", {{"id", ann}, {"form", with("reason", " \u00a0\t")}}, translate("export.sayWhy")},
      {"blank requester", {{"id", ann}, {"form", with("requestedBy", "")}}, translate("export.sayWhoAsked")},
      {"blank recipient", {{"id", ann}, {"form", with("recipient", "\n")}}, translate("export.sayRecipient")},
      {"reason before password", {{"id", ann}, {"form", with("reason", "")}}, translate("export.sayWhy")},
      {"nine characters", {{"id", ann}, {"form", with("password", "123456789")}},
       translate_with("export.passwordLength", {{"count", "10"}})},
      {"nine accented characters in 18 bytes", {{"id", ann}, {"form", with("password", "ééééééééé")}},
       translate_with("export.passwordLength", {{"count", "10"}})},
      {"a NUL, which would end the password early", {{"id", ann}, {"form", with("password", std::string("abc\0defghij", 11))}},
       translate_with("export.passwordLength", {{"count", "10"}})},
      {"no form", {{"id", ann}}, "invalid args `form` for command `save_export`: command save_export missing required key form"},
      {"form not an object", {{"id", ann}, {"form", "x"}}, prefix + "invalid type: string \"x\", expected a map"},
      {"a member missing", {{"id", ann}, {"form", without("showNames")}}, prefix + "missing field `showNames`"},
      {"a member mistyped", {{"id", ann}, {"form", with("sessions", -1)}}, prefix + "invalid value: integer `-1`, expected u64"},
      {"a text mistyped", {{"id", ann}, {"form", with("password", nullptr)}}, prefix + "invalid type: null, expected a string"},
      {"no id", {{"form", valid_form()}}, "invalid args `id` for command `save_export`: command save_export missing required key id"},
  };
  for (const Case& each : cases) {
    // Uses call() and not save(), because some cases leave out the id or the form itself.
    Reply answer = m.call("save_export", each.args);
    ASSERT_FALSE(answer) << each.name;
    EXPECT_EQ(answer.error(), each.text) << each.name;
  }
  // Checked once for all the cases: not one of them opened the panel, printed or logged.
  EXPECT_EQ(m.panels.proposed(), std::vector<std::string>{});
  EXPECT_EQ(m.printer.printed().size(), 0u);
  EXPECT_EQ(m.count("SELECT count(*) FROM exports"), 0);

  // Ten characters counted as characters, not bytes; members in any order,
  // others ignored.
  Json form = with("password", "éééééééééé");
  form["extra"] = 1;
  m.panels.enqueue(chosen.string());
  Reply answer = m.save(ann, form);
  EXPECT_TRUE(answer) << answer.error();
}

TEST_F(SaveExport, ACancelledPanelAnswersNullAndMakesNothing) {
  Reply answer = m.save(ann);  // no queued answer: cancelled
  ASSERT_TRUE(answer) << answer.error();
  // A cancel is a successful reply holding null, so the caller can tell it from an error.
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_EQ(m.panels.proposed().size(), 1u);
  EXPECT_EQ(m.printer.printed().size(), 0u);
  EXPECT_EQ(m.printed_leftovers(), std::vector<std::string>{});
  EXPECT_EQ(m.count("SELECT count(*) FROM exports"), 0);
}

TEST_F(SaveExport, ChosenNamesGetTheExtensionOnlyWhenTheyLackIt) {
  // The extension is looked for in the last path component, in upper or lower case, and is
  // appended, never swapped in. So "x.txt" becomes "x.txt.pdf", the folder in "a.pdf/x" doesn't
  // count, and ".pdf" is a name without an extension and becomes ".pdf.pdf".
  struct Case {
    const char* chosen;
    const char* saved;
  } cases[] = {
      {"x.PDF", "x.PDF"}, {"x.pdf", "x.pdf"}, {"x.Pdf", "x.Pdf"}, {"x", "x.pdf"},
      {"x.txt", "x.txt.pdf"}, {".pdf", ".pdf.pdf"}, {"x.", "x..pdf"}, {"x.pdfx", "x.pdfx.pdf"},
      {"a.pdf/x", "a.pdf/x.pdf"}, {"..", "...pdf"}, {"/tmp/y.pdf", "/tmp/y.pdf"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(with_pdf_extension(each.chosen), each.saved) << each.chosen;
  }
  // Through the command: the saved file carries the appended extension.
  m.panels.enqueue((m.documents / "plain").string());
  ASSERT_TRUE(m.save(ann));
  EXPECT_EQ(entries(m.documents), std::vector<std::string>{"plain.pdf"});
  // One dash for each replaced character, so "::" gives "--" and not a single dash.
  EXPECT_EQ(proposed_export_name("a:b/c::d"), "a-b-c--d");
}

// The panel asked about "Report"; the save adds ".pdf", and "Report.pdf" is
// there: the panel is shown again at that name before it is replaced.
TEST_F(SaveExport, TheAddedExtensionNeverReplacesAFileThePanelDidNotAskAbout) {
  const fs::path report = m.documents / "Report.pdf";
  write_text(report, OLD_CONTENT);
  m.panels.enqueue((m.documents / "Report").string());  // then cancelled
  Reply answer = m.save(ann);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  // The second proposal is the name with its extension added.
  EXPECT_EQ(m.panels.proposed(), (std::vector<std::string>{"Ann Smith- record 2026-03-01.pdf", "Report.pdf"}));
  // The first panel is given no folder; the second opens in the folder the user had picked.
  EXPECT_EQ(m.panels.save_folders(), (std::vector<std::string>{"", m.documents.string()}));
  EXPECT_EQ(file_text(report), OLD_CONTENT);
  EXPECT_EQ(m.printer.printed().size(), 0u);

  // Chosen again there (the panel asked about replacing it): replaced.
  m.panels.enqueue((m.documents / "Report").string());
  // This answer already ends in ".pdf", so nothing is added after the panel has closed and no
  // third panel is needed.
  m.panels.enqueue(report.string());
  answer = m.save(ann);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(verify_saved_pdf(report, PASSWORD, 2));

  // Another name there instead, which needs ".pdf" too and is new: saved
  // there, "Report.pdf" as it was.
  const std::string saved = file_text(report);
  m.panels.enqueue((m.documents / "Report").string());
  // "Other" becomes "Other.pdf", which doesn't exist yet, so it is used without asking again.
  m.panels.enqueue((m.documents / "Other").string());
  answer = m.save(ann);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(file_text(report), saved);
  EXPECT_EQ(entries(m.documents), (std::vector<std::string>{"Other.pdf", "Report.pdf"}));
  // Three saves with two panels each.
  EXPECT_EQ(m.panels.proposed().size(), 6u);
  // The first save was cancelled, so only the later two are logged.
  EXPECT_EQ(m.count("SELECT count(*) FROM exports"), 2);
}

TEST_F(SaveExport, ALockWhileThePanelIsOpenSavesNothing) {
  m.panels.enqueue(chosen.string());
  // lock() takes the database mutex, so the save must not be holding it while the panel is open.
  m.panels.while_open = [&] { m.lock(); };
  Reply answer = m.save(ann);
  ASSERT_FALSE(answer);
  // The lock is noticed after the panel closes and before the print starts, which is why the
  // printer stays unused.
  EXPECT_EQ(answer.error(), translate("export.lockedBeforePdf"));
  EXPECT_EQ(m.printer.printed().size(), 0u);
  EXPECT_EQ(entries(m.documents), std::vector<std::string>{});
}

// The client binned, or the application locked, while the print runs: the
// log fails, the protected copy goes, the user's own file stays.
TEST_F(SaveExport, ALogFailureLeavesNoFileAndTheUsersOwnFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    std::string error;
  } cases[] = {
      {"binned", [&] { ASSERT_TRUE(m.call("bin_client", {{"id", ann}, {"restore", false}})); },
       translate("db.clientGone")},
      {"locked", [&] { m.lock(); }, translate("locked")},
  };
  for (const Case& each : cases) {
    write_text(chosen, OLD_CONTENT);
    m.panels.enqueue(chosen.string());
    // Runs during the print, after the database was last found open, so it is left to the logging
    // step to notice the change.
    m.printer.while_printing = each.meanwhile;
    Reply answer = m.save(ann);
    ASSERT_FALSE(answer) << each.name;
    // The cause is nested in the outer text, which says that the export wasn't logged.
    EXPECT_EQ(answer.error(), translate_with("export.notLogged", {{"error", each.error}})) << each.name;
    EXPECT_EQ(file_text(chosen), OLD_CONTENT) << each.name;
    EXPECT_EQ(entries(m.documents), std::vector<std::string>{"Ann record.pdf"}) << each.name;
    EXPECT_EQ(m.printed_leftovers(), std::vector<std::string>{}) << each.name;
    m.printer.while_printing = nullptr;
    // The "locked" case leaves the slot empty; the same file is opened again so that the commands
    // and counts below work.
    if (!m.app->db.db) test::place_db(*m.app, test::open_test_db(m.app->database_path));
    // Done after both cases. In the "locked" one the client was never binned, and restoring her
    // still has to succeed.
    ASSERT_TRUE(m.call("bin_client", {{"id", ann}, {"restore", true}}));
  }
  EXPECT_EQ(m.count("SELECT count(*) FROM exports"), 0);
}

TEST_F(SaveExport, PrintAndProtectionFailuresAnswerTheirTexts) {
  // A plain file standing where the last case needs a folder.
  write_text(m.documents / "a file", "not a folder");
  // A failed start passes the printer's text on unchanged, while a failed or late print is wrapped
  // in the print error. A print that reports success but wrote nothing gets the protection error,
  // since the gap shows only when the printed file is read.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    fs::path path;
    std::string text;
  } cases[] = {
      {"the print does not start", [&] { m.printer.start_failure = "the shell's own text"; }, chosen,
       "the shell's own text"},
      {"the print fails", [&] { m.printer.end = {PrintEnd::Kind::Failed, "printing failed: out of paper"}; }, chosen,
       translate_with("pdf.printFailed", {{"error", "printing failed: out of paper"}})},
      {"the print takes too long", [&] { m.printer.end = {PrintEnd::Kind::TimedOut, {}}; }, chosen,
       translate_with("pdf.printFailed", {{"error", "printing didn't finish in time"}})},
      {"the print wrote nothing", [&] { m.printer.write_nothing = true; }, chosen,
       translate_with("pdf.encryptFailed", {{"error", "the printed PDF couldn't be read"}})},
      {"the folder is gone", [] {}, m.documents / "gone" / "x.pdf",
       translate_with("pdf.encryptFailed", {{"error", "the file couldn't be written there"}})},
      {"the folder is a file", [] {}, m.documents / "a file" / "x.pdf",
       translate_with("pdf.encryptFailed", {{"error", "the file couldn't be written there"}})},
  };
  for (const Case& each : cases) {
    // Each `arrange` sets one fault and leaves it set, so all three are put back before the next
    // case.
    m.printer.start_failure.reset();
    m.printer.end = {PrintEnd::Kind::Finished, {}};
    m.printer.write_nothing = false;
    each.arrange();
    m.panels.enqueue(each.path.string());
    Reply answer = m.save(ann);
    ASSERT_FALSE(answer) << each.name;
    EXPECT_EQ(answer.error(), each.text) << each.name;
    // No failure text may repeat the password.
    EXPECT_EQ(answer.error().find(PASSWORD), std::string::npos);
    EXPECT_EQ(m.printed_leftovers(), std::vector<std::string>{}) << each.name;
    EXPECT_FALSE(fs::exists(each.path)) << each.name;
  }
  EXPECT_EQ(entries(m.documents), (std::vector<std::string>{"a file"}));
  EXPECT_EQ(m.count("SELECT count(*) FROM exports"), 0);
}

// The steps a save goes through, by name, in order.
std::vector<std::string> steps_of_a_save(Machine& m, int64_t client, const fs::path& chosen) {
  std::vector<std::string> seen;
  m.panels.enqueue(chosen.string());
  ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
    seen.emplace_back(s);
    // No value lets the step go ahead; an errno value would make it fail.
    return std::nullopt;
  });
  EXPECT_TRUE(m.save(client));
  return seen;
}

TEST_F(SaveExport, FailAtEveryStep) {
  const std::vector<std::string> steps = steps_of_a_save(m, ann, chosen);
  // These must all be among the steps; others, such as the folder sync after the rename, may be
  // there too.
  for (const char* expected : {"export.print", "export.wait", "export.protect", "export.record", "export.verify",
                               "export.log", "export.intent", "export.rename", "export.commit",
                               "export.intent_done"}) {
    EXPECT_NE(std::find(steps.begin(), steps.end(), expected), steps.end()) << expected;
  }
  const std::string io = os_error_text(EIO);
  // Lists the steps whose failure must fail the save, with the text for each. A step not listed
  // here must leave the save standing. A failed rename answers the text about the folder and not
  // the system's error.
  const std::map<std::string, std::string> texts = {
      {"export.print", io},
      {"export.wait", translate_with("pdf.printFailed", {{"error", io}})},
      {"export.protect", translate_with("pdf.encryptFailed", {{"error", io}})},
      {"export.record", translate_with("pdf.encryptFailed", {{"error", io}})},
      {"export.verify", translate_with("pdf.encryptFailed", {{"error", io}})},
      {"export.log", translate_with("export.notLogged", {{"error", io}})},
      {"export.intent", translate_with("export.notLogged", {{"error", io}})},
      {"export.rename", translate_with("pdf.encryptFailed", {{"error", "the file couldn't be written there"}})},
      {"export.commit", translate_with("export.notLogged", {{"error", io}})},
  };
  // The names come from the first run, so `name` fits the step that fails only while each save
  // passes the same steps in the same order.
  for (size_t k = 0; k < steps.size(); ++k) {
    const std::string& name = steps[k];
    SCOPED_TRACE("fail at " + std::to_string(k) + " " + name);
    // Puts the user's own file back, so every round starts from the same folder whatever the last
    // one left.
    write_text(chosen, OLD_CONTENT);
    const int64_t logged = m.count("SELECT count(*) FROM exports");
    m.panels.enqueue(chosen.string());
    Reply answer;
    {
      size_t seen = 0;
      ScopedStepHook hook([&](std::string_view) -> std::optional<int> {
        // Only call number k fails. With k = 2 the calls 0 and 1 pass, call 2 gives EIO and later
        // ones pass again, so the clean-up is not disturbed.
        return seen++ == k ? std::optional<int>(EIO) : std::nullopt;
      });
      answer = m.save(ann);
    }
    EXPECT_EQ(m.printed_leftovers(), std::vector<std::string>{});
    // When the step that clears the intent record fails, that record may remain; the export is
    // already committed by then.
    if (name != "export.intent_done") EXPECT_EQ(m.records(), std::vector<std::string>{});
    // At the commit the rename has already replaced the user's file, and the new PDF is then
    // removed, so the folder ends up empty.
    EXPECT_EQ(entries(m.documents), name == "export.commit" ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"Ann record.pdf"});
    auto text = texts.find(name);
    if (text == texts.end()) {
      // A step whose failure still leaves the file moved (a folder sync
      // after the rename): the save stands.
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(m.count("SELECT count(*) FROM exports"), logged + 1);
      EXPECT_TRUE(verify_saved_pdf(chosen, PASSWORD, 2));
      continue;
    }
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), text->second);
    EXPECT_EQ(m.count("SELECT count(*) FROM exports"), logged);
    if (name == "export.commit") {
      // Moved into place, then the commit failed: the saved PDF is removed.
      EXPECT_FALSE(fs::exists(chosen));
      write_text(chosen, OLD_CONTENT);
    } else {
      EXPECT_EQ(file_text(chosen), OLD_CONTENT);
    }
  }
}

// A kill at every step, then the next start and unlock: either the export
// is logged and its file is at the chosen path, or neither (the user's own
// file is there as it was, unless the kill came after it was replaced);
// no copy of it and no record is left anywhere.
TEST_F(SaveExport, KillAtEveryStepThenStartAgain) {
  const std::vector<std::string> steps = steps_of_a_save(m, ann, chosen);
  const DatabaseKey key = test::fixed_key();
  // The unlock after each restart reads the key from here, and the child opens the database with
  // the same one.
  ASSERT_TRUE(store_database_key(m.secrets, key));
  enum class Outcome { UsersFile, Logged, Neither };
  auto outcome_of = [](const std::string& step) {
    if (step == "export.intent_done") return Outcome::Logged;  // after the commit
    // The rename has already replaced the user's file but no row is committed, so the PDF has to
    // go and nothing is left at the path.
    if (step == "export.rename.sync_folder" || step == "export.commit") return Outcome::Neither;
    return Outcome::UsersFile;
  };
  // Kills the save at step k in a child process, on the same files.
  auto kill_at = [&](size_t k) {
    write_text(chosen, OLD_CONTENT);
    // Closes the database before the fork, so the child opens its own handle instead of inheriting
    // one. The parent has none until the next unlock.
    m.lock();
    // Differs from the 0 of a finished save, so the parent can tell that step k was really
    // reached.
    constexpr int KILLED = 77;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Machine* parent = &m;
      test::place_db(*parent->app, test::open_test_db(parent->app->database_path, key));
      // The child has its own copy of the fakes, so this answer isn't left in the parent's queue.
      // Only the files are shared.
      parent->panels.enqueue(chosen.string());
      size_t seen = 0;
      ScopedStepHook hook([&](std::string_view) -> std::optional<int> {
        // _exit runs no destructors and no exit handlers, so the files stay just as they were at
        // that step.
        if (seen++ == k) ::_exit(KILLED);
        return std::nullopt;
      });
      (void)m.save(ann);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), KILLED);
  };
  auto check = [&](Outcome expected, int64_t logged) {
    // The printed files and the records must be gone in all three outcomes.
    EXPECT_EQ(m.printed_leftovers(), std::vector<std::string>{});
    EXPECT_EQ(m.records(), std::vector<std::string>{});
    EXPECT_EQ(m.count("SELECT count(*) FROM exports"), logged + (expected == Outcome::Logged ? 1 : 0));
    if (expected == Outcome::Neither) {
      EXPECT_EQ(entries(m.documents), std::vector<std::string>{});
    } else {
      EXPECT_EQ(entries(m.documents), std::vector<std::string>{"Ann record.pdf"});
      if (expected == Outcome::Logged) {
        EXPECT_TRUE(verify_saved_pdf(chosen, PASSWORD, 2));
      } else {
        EXPECT_EQ(file_text(chosen), OLD_CONTENT);
      }
    }
  };

  for (size_t k = 0; k < steps.size(); ++k) {
    const std::string& name = steps[k];
    SCOPED_TRACE("kill at " + std::to_string(k) + " " + name);
    // Needs an open database: the one from the fixture at first, later the one opened by the
    // previous round's unlock.
    const int64_t logged = m.count("SELECT count(*) FROM exports");
    kill_at(k);
    // The next start removes the unprotected print and the hidden copy
    // beside the chosen path; the next unlock settles the rest.
    m.start();
    // Checked before the unlock: start() alone must have removed any hidden copy. An empty folder
    // passes as well.
    for (const std::string& entry : entries(m.documents)) EXPECT_EQ(entry, "Ann record.pdf");
    // Besides settling the interrupted save, this reopens the database that check() and the next
    // round count in.
    Reply unlocked = m.call("unlock", Json::object());
    ASSERT_TRUE(unlocked) << unlocked.error();
    check(outcome_of(name), logged);
  }

  // The unlock with the recovery key settles it the same way.
  const auto commit = std::find(steps.begin(), steps.end(), "export.commit");
  ASSERT_NE(commit, steps.end());
  const int64_t logged = m.count("SELECT count(*) FROM exports");
  // The distance from the start of the list is the index of the commit step, where the file is in
  // place but not logged.
  kill_at(static_cast<size_t>(commit - steps.begin()));
  m.start();
  // The recovery key is the same database key written as text, so it opens the same file without
  // the stored secret.
  Reply unlocked = m.call("unlock_with_recovery_key", {{"recoveryKey", format_recovery_key(key)}});
  ASSERT_TRUE(unlocked) << unlocked.error();
  check(Outcome::Neither, logged);
}

}  // namespace
}  // namespace orrimel
