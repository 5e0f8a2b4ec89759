// The executors' lists without writing files: the store's readers and
// rules, and the commands' answers and refusals through dispatch_command.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "db/settings.h"
#include "db/statement.h"
#include "executor/contact_list.h"
#include "executor/lists.h"
#include "executor/store.h"
#include "records/executor_labels.h"
#include "support/executor_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// Checks the executors' contact lists up to the point where files would be written. Pure functions
// come first (file names, joined names, fingerprints, passwords), tested without a database. The
// fixture tests then send commands and look at three places: the reply, the database rows and the
// secret store that holds one password per list. Refused commands are also checked for what they
// leave behind, mostly by comparing the number of change log entries before and after.
class ExecutorStoreTest : public test::ExecutorTest {};

TEST(ExecutorNames, FileNamesAndJoinedNames) {
  struct Row {
    std::string name;
    std::string file;
  };
  // Names are trimmed, including the wide space U+2003, and slash, colon, backslash and the zero
  // byte each become a hyphen, so the result stays a single file name. A name that is blank after
  // trimming drops the dash as well. The case with a zero byte needs the explicit length 3, since
  // a plain literal would end at that byte.
  const Row rows[] = {
      {"  Dr A/B:C\\D  ", "Dr A-B-C-D \u2013 Orrimel contact list.pdf"},
      {"", "Orrimel contact list.pdf"},
      {" \u2003 ", "Orrimel contact list.pdf"},
      {std::string("A\0B", 3), "A-B \u2013 Orrimel contact list.pdf"},
      {"../x", "..-x \u2013 Orrimel contact list.pdf"},
  };
  for (const Row& row : rows) EXPECT_EQ(contact_list_file_name(row.name), row.file) << row.name;

  // Commas separate the names except before the last one, which gets "and" without a comma.
  const std::vector<std::pair<std::vector<Executor>, std::string>> joined = {
      {{}, ""},
      {{{1, "Ann"}}, "Ann"},
      {{{1, "Ann"}, {2, "Bo"}}, "Ann and Bo"},
      {{{1, "Ann"}, {2, "Bo"}, {3, "Cy"}}, "Ann, Bo and Cy"},
      {{{1, "Ann"}, {2, "Bo"}, {3, "Cy"}, {4, "Di"}}, "Ann, Bo, Cy and Di"},
  };
  for (const auto& [executors, text] : joined) EXPECT_EQ(join_names(executors), text);
}

TEST(ExecutorNames, ClientRowsTrimAndJoinPhones) {
  // Each field is trimmed before joining. Two phone numbers are put on separate lines, and an
  // empty one leaves no stray line break. A row without any name still appears, as "(no name)", so
  // the client isn't lost from the list.
  const std::vector<ListClientRow> rows = {
      {"   ", "", "", "", ""},
      {" Ann ", " Lee ", " 07700 900123 ", " 020 7946 0000 ", " ann@example.org "},
      {"", "Ng", "", "020 7946 0001", ""},
      {"Bo", "", "07700 900124", "", ""},
  };
  const std::vector<ListClient> expected = {
      {"(no name)", "", ""},
      {"Ann Lee", "07700 900123\n020 7946 0000", "ann@example.org"},
      {"Ng", "020 7946 0001", ""},
      {"Bo", "07700 900124", ""},
  };
  EXPECT_EQ(list_client_rows(rows), expected);
}

TEST(ExecutorNames, FingerprintsEndEveryPartWithAZeroByte) {
  ContactListContent a;
  // Without an end mark after each part, "Ann" + "0123" and "Ann0" + "123" would both hash the
  // bytes "Ann0123", and a changed list would look unchanged.
  a.clients = {{"Ann", "0123", "a@x"}};
  ContactListContent b = a;
  b.clients = {{"Ann0", "123", "a@x"}};  // the same bytes run together
  EXPECT_NE(content_fingerprint(a), content_fingerprint(b));
  ContactListContent c = a;
  c.registration = "R1";
  EXPECT_NE(content_fingerprint(a), content_fingerprint(c));
  ContactListContent d = a;
  d.provider = CloudProvider::Google;
  EXPECT_NE(content_fingerprint(a), content_fingerprint(d));
  // A separate copy with equal content gives the same fingerprint, so it depends on values and not
  // on the object.
  EXPECT_EQ(content_fingerprint(a), content_fingerprint(ContactListContent(a)));

  const Fingerprint print = content_fingerprint(a);
  // Builds on the content fingerprint. A change of password, folder or executor names alone also
  // gives a new value, even when the clients are the same.
  const Fingerprint list = list_fingerprint(print, "f.pdf", "Ann", "/x", "pw");
  EXPECT_NE(list, list_fingerprint(print, "f.pdf", "Ann", "/x", "pw2"));
  EXPECT_NE(list, list_fingerprint(print, "f.pdf", "Ann", "/y", "pw"));
  EXPECT_NE(list, list_fingerprint(print, "f.pdf", "Ann and Bo", "/x", "pw"));
  EXPECT_EQ(list, list_fingerprint(print, "f.pdf", "Ann", "/x", "pw"));
}

TEST_F(ExecutorStoreTest, StoredAndEffectiveLabelIds) {
  const int64_t three = label("Three");
  const int64_t seven = label("Seven");
  // This label applies to sessions, not contacts, so it is a valid id that must still be dropped
  // from the effective list.
  const int64_t session = ok("create_label", {{"name", "S"}, {"appliesTo", "session"}})["id"].get<int64_t>();
  const std::string t = std::to_string(three), s = std::to_string(seven);
  // If the ids were 3, 7 and 8, the stored text would be " 3,x,,7 ,3,8". The plain reader trims
  // each part and skips "x" and the empty one, giving 3, 7, 3, 8.
  ASSERT_TRUE(put_setting(db(), ChangeSource::Typed, "executor_label_ids",
                          " " + t + ",x,," + s + " ," + t + "," + std::to_string(session)));
  EXPECT_EQ(**stored_executor_label_ids(db()), (std::vector<int64_t>{three, seven, three, session}));
  // Loading also drops the repeated id and the session label, keeping the first-seen order, and
  // writes the cleaned "3,7" back. This reader can therefore change the settings.
  EXPECT_EQ(*load_executor_label_ids(db()), (std::vector<int64_t>{three, seven}));
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'executor_label_ids'"), t + "," + s);
}

TEST_F(ExecutorStoreTest, TheDefaultLabelIsFoundOnlyWhileNothingIsStored) {
  // Matches the default label in spite of capitals and the trailing space. The singular "current
  // client" below isn't picked up beside it.
  const int64_t first = label("CURRENT CLIENTS ");
  label("current client");
  EXPECT_EQ(*load_executor_label_ids(db()), (std::vector<int64_t>{first}));
  // The label that was found is stored, so later loads use the id and don't search by name again.
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'executor_label_ids'"), std::to_string(first));

  // An empty stored value counts as a choice of no labels. The search for the default runs again
  // only after the row itself is deleted.
  ASSERT_TRUE(put_setting(db(), ChangeSource::Typed, "executor_label_ids", ""));
  EXPECT_TRUE(load_executor_label_ids(db())->empty());
  ASSERT_TRUE(delete_setting(db(), ChangeSource::Typed, "executor_label_ids"));
  ASSERT_TRUE(put_setting(db(), ChangeSource::Typed, "executor_label_id", " 99"));
  EXPECT_EQ(*load_executor_label_ids(db()), (std::vector<int64_t>{first}));  // " 99" counts as absent
}

TEST_F(ExecutorStoreTest, ListClientsAreLiveLabelledOnceAndOrderedByLastName) {
  const int64_t a = label("A");
  const int64_t b = label("B");
  // The last name is in lower case on purpose: ordering by bytes would put "Brown" before "adams",
  // while the expected order ignores case. This client also gets both labels, to show that two
  // matches still give one row.
  const int64_t both = client("Zoe", "adams", a, "07700 900001", "zoe@example.org");
  ok("set_client_label", {{"contactId", both}, {"labelId", b}, {"on", true}});
  client("Amy", "Brown", b);
  const int64_t binned = client("Bin", "Able", a);
  // With restore false the client goes to the bin, and must then be left out although the label is
  // still set.
  ok("bin_client", {{"id", binned}, {"restore", false}});
  const int64_t sample = client("Sam", "Aaron", a);
  // Clients marked as sample data are left out too. "Aaron" would otherwise come first.
  exec(("UPDATE contacts SET source = 'sample' WHERE id = " + std::to_string(sample)).c_str());
  client("Unlabelled", "Aardvark", label("C"));
  // Adding a second address doesn't take the place of the first, which is still the one expected
  // below.
  ok("add_email", {{"contactId", both}, {"email", "second@example.org"}});

  auto rows = load_list_clients(db(), {a, b});
  ASSERT_TRUE(rows);
  EXPECT_EQ(list_client_rows(*rows), (std::vector<ListClient>{{"Zoe adams", "07700 900001", "zoe@example.org"},
                                                               {"Amy Brown", "", ""}}));
  // The primary address wins over a lower id; with none, the lowest id.
  exec("UPDATE contact_emails SET is_primary = (email = 'second@example.org')");
  EXPECT_EQ(list_client_rows(*load_list_clients(db(), {a}))[0].email, "second@example.org");
  exec("UPDATE contact_emails SET is_primary = 0");
  EXPECT_EQ(list_client_rows(*load_list_clients(db(), {a}))[0].email, "zoe@example.org");
}

TEST(ExecutorPasswords, FourGroupsOfTheAlphabet) {
  for (int seed = 0; seed < 64; ++seed) {
    std::array<uint8_t, 32> bytes{};
    // The cast wraps at 256, so the 64 seeds give varied bytes without a random source, and a
    // failure can be repeated. Seed 1 starts 31, 38, 45.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    const std::string password = list_password_from_bytes(bytes);
    EXPECT_TRUE(test::has_list_password_shape(password)) << password;
    // find_first_of looks for any one of these four letters, not for the word.
    EXPECT_EQ(password.find_first_of("ILOU"), std::string::npos);
  }
  std::array<uint8_t, 32> zeros{};
  EXPECT_EQ(list_password_from_bytes(zeros), "0000-0000-0000-0000");
}

TEST_F(ExecutorStoreTest, ExecutorNamesAreUniqueOverAllLists) {
  // Adding a list also creates its first executor from the same name. The name is trimmed but
  // keeps its capitals, which is why the query below finds 'ANN'.
  const int64_t list = ok("add_executor_list", {{"name", "  ANN  "}}).get<int64_t>();
  const int64_t other = ok("add_executor_list", {{"name", "Bo"}}).get<int64_t>();
  const int64_t ann = *query_int64(db().connection(), "SELECT id FROM executors WHERE name = 'ANN'");
  struct Row {
    const char* command;
    Json args;
    std::string error;
  };
  const Row refusals[] = {
      {"add_executor", {{"listId", other}, {"name", "Ann"}}, "There's already an executor with that name."},
      {"add_executor", {{"listId", other}, {"name", "\u00c5SA"}}, ""},
      {"add_executor", {{"listId", other}, {"name", "\u00e5sa"}}, "There's already an executor with that name."},
      {"add_executor_list", {{"name", " \t "}}, "Enter the executor's name."},
      {"add_executor", {{"listId", list}, {"name", "A/B"}}, "Names can't include / : or \\."},
      {"add_executor", {{"listId", list}, {"name", "A:B"}}, "Names can't include / : or \\."},
      {"add_executor", {{"listId", 999}, {"name", "Cy"}}, "That list isn't there any more."},
      {"rename_executor", {{"id", ann}, {"name", "bo"}}, "There's already an executor with that name."},
      {"remove_executor", {{"id", 999}, {"newPassword", false}}, "That executor isn't there any more."},
      {"remove_executor", {{"id", ann}, {"newPassword", false}},
       "They're the only executor on this list. Remove the list instead."},
      {"remove_executor_list", {{"id", 999}}, "That list isn't there any more."},
  };
  for (const Row& row : refusals) {
    SCOPED_TRACE(row.args.dump());
    // Counted anew for each row, because the accepted row adds entries of its own. A refusal must
    // leave the count as it was, so nothing is half written.
    const int64_t entries = change_log_entries();
    if (row.error.empty()) {
      ok(row.command, row.args);
    } else {
      EXPECT_EQ(error(row.command, row.args), row.error);
      EXPECT_EQ(change_log_entries(), entries);
    }
  }
  // The new name matches the executor's own apart from case, so the uniqueness check must not
  // count the row being renamed.
  ok("rename_executor", {{"id", ann}, {"name", "ann"}});
  EXPECT_EQ(text(("SELECT name FROM executors WHERE id = " + std::to_string(ann)).c_str()), "ann");
}

TEST_F(ExecutorStoreTest, ListsHavePasswordsAndRemovingKeepsTheLog) {
  const int64_t list = ok("add_executor_list", {{"name", "Ann"}}).get<int64_t>();
  const std::string first = password(list);
  // Four groups of four characters and three hyphens: 16 + 3 = 19.
  EXPECT_EQ(first.size(), 19u);
  ok("add_executor", {{"listId", list}, {"name", "Bo"}});
  const int64_t bo = *query_int64(db().connection(), "SELECT id FROM executors WHERE name = 'Bo'");
  // Without a new password the answer is null and the remaining executors keep using the one they
  // have.
  EXPECT_EQ(ok("remove_executor", {{"id", bo}, {"newPassword", false}}), Json(nullptr));
  EXPECT_EQ(password(list), first);
  ok("add_executor", {{"listId", list}, {"name", "Cy"}});
  const int64_t cy = *query_int64(db().connection(), "SELECT id FROM executors WHERE name = 'Cy'");
  // With newPassword true the reply carries the new password itself, and it must equal the stored
  // one, or the owner would be shown one that doesn't open the list.
  const Json renewed = ok("remove_executor", {{"id", cy}, {"newPassword", true}});
  ASSERT_TRUE(renewed.is_string());
  EXPECT_EQ(renewed, Json(password(list)));
  EXPECT_NE(renewed, Json(first));

  // A row built by hand is enough here. The log keeps the executors as text, so the made-up
  // executor id 1 needs no match in the table.
  ExecutorList row{list, std::nullopt, {{1, "Ann"}}};
  ASSERT_TRUE(log_executor_list_event(db(), row, "written", 3, "f.pdf"));
  EXPECT_EQ(ok("remove_executor_list", {{"id", list}}), Json(nullptr));
  // Removing a list has to clear the secret store as well, which the database can't do by itself.
  EXPECT_FALSE(doubles.secrets.has(list_password_account(list)));
  EXPECT_EQ(count("SELECT count(*) FROM executors"), 0);
  // The log row outlives its list: list_id becomes NULL, and the names and file in the row still
  // tell what was written.
  EXPECT_EQ(count("SELECT count(*) FROM executor_list_log WHERE list_id IS NULL"), 1);
}

TEST_F(ExecutorStoreTest, AListWhosePasswordCannotBeStoredIsNotKept) {
  // Answers "not found" to reads and fails each write, so adding a list gets as far as storing the
  // password and stops there.
  class RefusingStore final : public SecretStore {
   public:
    std::expected<std::vector<uint8_t>, int32_t> get_password(const std::string&) override {
      return std::unexpected(SECRET_NOT_FOUND);
    }
    int32_t set_password(const std::string&, const std::vector<uint8_t>&) override { return -128; }
    void delete_password(const std::string&) override {}
    std::string status_message(int32_t) override { return "refused"; }
  } store;
  Services services = doubles.services();
  services.secrets = &store;
  // A second app with its own folder and database, so the fixture's working secret store and data
  // play no part in the result.
  AppState refusing(dir.path() / "other", services, std::nullopt);
  test::place_db(refusing, test::open_test_db(dir.file("refusing.db")));
  auto reply = test::call_command(refusing, "add_executor_list", {{"name", "Ann"}});
  // The outer value says that the command gave an answer, the inner one that this answer is an
  // error. Both are checked before error() is read.
  ASSERT_TRUE(reply && !*reply);
  EXPECT_EQ(reply->error(), "The keyring couldn't be read: refused");
  // No list row remains after the failure, so a list can't exist without its password.
  EXPECT_EQ(test::count(*refusing.db.db, "SELECT count(*) FROM executor_lists"), 0);
}

TEST_F(ExecutorStoreTest, LogAnswersTheNewest100) {
  const int64_t list = ok("add_executor_list", {{"name", "Ann"}}).get<int64_t>();
  // Adds 150 rows where whole-number division gives neighbours the same time: 148 and 149 both get
  // :74. The time is only compared as text, so a "second" above 59 does no harm, and %02d keeps
  // the text order equal to the number order.
  exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
        "INSERT INTO executor_list_log (list_id, executors, at, event, clients, file) "
        "SELECT " + std::to_string(list) + ", 'Ann', printf('2026-01-01T00:00:%02d.000Z', i / 2), "
        "'written', i, 'f.pdf' FROM n")
           .c_str());
  const Json log = ok("executor_log");
  ASSERT_EQ(log.size(), 100u);
  EXPECT_EQ(log[0]["clients"], 150);  // at :75 ... ties broken by the higher id
  EXPECT_EQ(log[1]["clients"], 149);
  // Rows 50 and 51 share the time :25, so the limit of 100 cuts between two equal times. The
  // higher id, 51, is kept and 50 falls out.
  EXPECT_EQ(log[99]["clients"], 51);
  std::vector<std::string> members;
  // Collects the names in the order they are sent, so a reordered reply fails too.
  for (const auto& [key, value] : log[0].items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "list_id", "executors", "at", "event", "clients", "file"}));
}

TEST_F(ExecutorStoreTest, StatusMembersAndSettings) {
  const int64_t current = ready();
  ok("set_executor_detail", {{"field", "therapist_name"}, {"value", "  Dr Ann Lee "}});
  ok("set_executor_detail", {{"field", "registration"}, {"value", " R-1 "}});
  // A value of nothing but spaces, the wide one included, is accepted and comes back as empty
  // text.
  ok("set_executor_detail", {{"field", "notes"}, {"value", " \u2003 "}});
  const int64_t list = ok("add_executor_list", {{"name", "Bo"}}).get<int64_t>();
  // The local variable hides the fixture's method of the same name, so this-> is needed to call
  // it.
  const Json status = this->status();
  std::vector<std::string> members;
  for (const auto& [key, value] : status.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"provider", "label_ids", "therapist_name", "registration", "notes",
                                               "icloud_available", "google_available", "error", "lists"}));
  EXPECT_EQ(status["provider"], "icloud");
  EXPECT_EQ(status["label_ids"], Json::array({current}));
  EXPECT_EQ(status["therapist_name"], "Dr Ann Lee");
  EXPECT_EQ(status["registration"], "R-1");
  EXPECT_EQ(status["notes"], "");
  EXPECT_EQ(status["icloud_available"], true);
  EXPECT_EQ(status["google_available"], true);
  // A list that hasn't been written yet: no folder, time or client count, but it already has a
  // password and a file name made from the therapist's trimmed name.
  const Json expected_list = {{"id", list},
                              {"folder", nullptr},
                              {"file_name", "Dr Ann Lee \u2013 Orrimel contact list.pdf"},
                              {"executors", Json::array({{{"id", list}, {"name", "Bo"}}})},
                              {"saved", false},
                              {"last_written", nullptr},
                              {"clients", nullptr},
                              {"has_password", true},
                              {"error", nullptr}};
  Json got = status["lists"][0];
  got["executors"][0]["id"] = list;  // the executor's own id is not the list's
  EXPECT_EQ(got, expected_list);

  // Without a home folder neither service can be located, so both turn unavailable. The variable
  // belongs to the whole process, so this comes after the checks that need it.
  unsetenv("HOME");
  EXPECT_EQ(this->status()["icloud_available"], false);
  EXPECT_EQ(this->status()["google_available"], false);
}

TEST_F(ExecutorStoreTest, SettingRefusalsChangeNothing) {
  const int64_t seven = label("Seven");
  struct Row {
    const char* command;
    Json args;
    std::string error;
  };
  // The provider is matched exactly: "iCloud" is refused where the status answers "icloud". Label
  // ids that don't exist are ignored, so a choice of 999 alone counts as choosing none.
  const Row rows[] = {
      {"set_executor_provider", {{"provider", "iCloud"}}, "Choose iCloud Drive or Google Drive."},
      {"set_executor_labels", {{"labelIds", Json::array()}}, "Choose at least one label for the lists."},
      {"set_executor_labels", {{"labelIds", {999}}}, "Choose at least one label for the lists."},
      {"set_executor_detail", {{"field", "name"}, {"value", "x"}}, "Unknown detail."},
      {"choose_executor_folder", {{"id", 1}}, "That list isn't there any more."},
      {"reveal_executor_file", {{"id", 1}}, "That list isn't there any more."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.dump());
    const int64_t entries = change_log_entries();
    EXPECT_EQ(error(row.command, row.args), row.error);
    EXPECT_EQ(change_log_entries(), entries);
  }
  // One valid id is enough for the command to succeed. The repeated id and the unknown 999 are
  // dropped before storing, so a single id is left.
  ok("set_executor_labels", {{"labelIds", {seven, seven, 999}}});
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'executor_label_ids'"), std::to_string(seven));
  // No service before and none asked: nothing written.
  const int64_t entries = change_log_entries();
  // Compares the count before and after, since the reply alone can't tell a skipped write from a
  // repeated one.
  ok("set_executor_provider", {{"provider", nullptr}});
  EXPECT_EQ(change_log_entries(), entries);
}

TEST_F(ExecutorStoreTest, LockedCommandsAnswerLocked) {
  // Made before locking, because adding a list needs the open database. Its id is used again for
  // the password commands at the end.
  const int64_t list = ok("add_executor_list", {{"name", "Ann"}}).get<int64_t>();
  lock_app(app, std::nullopt);
  // The providers, field names and arguments are well formed, so the refusal comes from the lock
  // and not from a check of the input.
  const std::pair<const char*, Json> calls[] = {
      {"executor_status", Json::object()},
      {"set_executor_provider", {{"provider", "google"}}},
      {"set_executor_labels", {{"labelIds", {1}}}},
      {"set_executor_detail", {{"field", "notes"}, {"value", "x"}}},
      {"add_executor_list", {{"name", "Bo"}}},
      {"add_executor", {{"listId", list}, {"name", "Bo"}}},
      {"rename_executor", {{"id", 1}, {"name", "Bo"}}},
      {"remove_executor", {{"id", 1}, {"newPassword", true}}},
      {"remove_executor_list", {{"id", list}}},
      {"executor_log", Json::object()},
      {"choose_executor_folder", {{"id", list}}},
      {"reveal_executor_file", {{"id", list}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(error(name, args), "Orrimel is locked.") << name;
  // Their own texts come first, locked or not.
  EXPECT_EQ(error("set_executor_provider", {{"provider", "dropbox"}}), "Choose iCloud Drive or Google Drive.");
  // Checks that need no database run before the one for the lock, so a wrong field name gets its
  // own text here.
  EXPECT_EQ(error("set_executor_detail", {{"field", "x"}, {"value", ""}}), "Unknown detail.");
  // The password commands need no open database.
  EXPECT_EQ(ok("executor_password", {{"id", list}}), Json(password(list)));
  // The new password goes to the secret store, not the database, so it can be changed and read
  // back while locked.
  const Json renewed = ok("new_executor_password", {{"id", list}});
  EXPECT_EQ(renewed, Json(password(list)));
  // Asking for the lists to be written while locked is not an error. It answers null as usual.
  EXPECT_EQ(ok("write_executor_lists"), Json(nullptr));
}

TEST_F(ExecutorStoreTest, PasswordCommandsAskTheOwnerFirst) {
  const int64_t list = ok("add_executor_list", {{"name", "Ann"}}).get<int64_t>();
  const std::string before = password(list);
  // One answer for each of the two calls below, used in order.
  prompt.enqueue(Json::array({"cancel", "cancel"}));
  EXPECT_EQ(error("executor_password", {{"id", list}}), translate("vault.cancelled"));
  EXPECT_EQ(error("new_executor_password", {{"id", list}}), translate("vault.cancelled"));
  // A refused prompt must stop the command before it replaces anything, or the executors' password
  // would no longer fit.
  EXPECT_EQ(password(list), before);
  // The texts are what the owner is asked to confirm. They come in call order, one prompt for each
  // command.
  EXPECT_EQ(prompt.asked(), (std::vector<std::string>{"show this contact list's password",
                                                      "make a new contact list password"}));
  // A list id without a stored password gets a message of its own and not the keyring's error.
  EXPECT_EQ(error("executor_password", {{"id", 999}}), "There's no password for this list on this computer yet.");
}

}  // namespace
}  // namespace orrimel
