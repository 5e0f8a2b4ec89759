// Client records, the client list, e-mail addresses, emergency contacts and
// channels, through dispatch_command on an unlocked test database.
#include <gtest/gtest.h>

#include <functional>

#include "base/messages.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

// Shortcuts shared by the tests below. new_client and set_field go through the commands and so
// follow the same rules as the app, while session writes its rows with plain SQL.
class ClientsTest : public test::RecordsTest {
 protected:
  // Answers the new client's id. Without arguments both names are sent as null, which makes a
  // client that discard_blank_client would remove.
  int64_t new_client(Json first = nullptr, Json last = nullptr) {
    return ok("create_client", {{"firstName", first}, {"lastName", last}}).get<int64_t>();
  }
  // For changes that must succeed; the command answers null, so there is nothing to return.
  void set_field(int64_t id, const char* field, Json value) {
    EXPECT_EQ(ok("update_client_field", {{"id", id}, {"field", field}, {"value", value}}),
              Json(nullptr));
  }
  // A live session at `starts_at` attended by `client`; its id.
  int64_t session(int64_t client, const char* starts_at, bool binned = false) {
    // A binned session differs only in having a deleted_at, which is what takes it out of the
    // counts in the client list.
    exec(std::string("INSERT INTO sessions (starts_at, deleted_at) VALUES ('") + starts_at +
         "', " + (binned ? "'2024-06-01T00:00:00.000Z'" : "NULL") + ")");
    // SQLite gives a new row an id above the largest in use, so max(id) is the session just
    // inserted.
    const int64_t id = count("SELECT max(id) FROM sessions");
    exec("INSERT INTO session_attendees (session_id, contact_id) VALUES (" + std::to_string(id) +
         ", " + std::to_string(client) + ")");
    return id;
  }
};

TEST_F(ClientsTest, NewClientRecordAndItsChangeLogEntry) {
  // A first name of spaces is stored as null, as the check on first_name further down shows.
  const int64_t id = new_client("  ", nullptr);
  EXPECT_EQ(change_log_entries(), 1);
  EXPECT_EQ(text("SELECT table_name || ' ' || action || ' ' || source FROM change_log"),
            "contacts insert typed");
  // Every entry must already have its hash when the command has answered.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE hash IS NULL"), 0);

  Json record = ok("client", {{"id", id}});
  std::vector<std::string> members;
  for (const auto& [key, value] : record.items()) members.push_back(key);
  // The expected names aren't in alphabetical order, so this pins the order of the members as well
  // as their presence.
  EXPECT_EQ(members, (std::vector<std::string>{"id", "fields", "source", "created_at", "updated_at",
                                               "emails", "emergency_contacts", "channels",
                                               "consents", "label_ids"}));
  EXPECT_EQ(record["id"], id);
  EXPECT_EQ(record["source"], "typed");
  const Json& fields = record["fields"];
  ASSERT_EQ(fields.size(), 19u);
  std::string previous;
  for (const auto& [key, value] : fields.items()) {
    // previous starts empty, which is less than any name. The strict comparison would also catch a
    // repeated key.
    EXPECT_LT(previous, key) << "fields in byte order";
    previous = key;
  }
  EXPECT_EQ(fields["first_name"], nullptr);
  EXPECT_EQ(fields["last_name"], nullptr);
  EXPECT_EQ(fields["default_fee"], "80");
  EXPECT_EQ(fields["fee_currency"], "GBP");
  EXPECT_EQ(record["emails"], Json::array());
  EXPECT_EQ(record["label_ids"], Json::array());
  // 24 characters is the length of a time such as 2024-01-01T09:00:00.000Z.
  EXPECT_EQ(record["created_at"].get<std::string>().size(), 24u);

  // With an empty usual fee and a chosen currency, new clients start with
  // no fee and that currency.
  ok("set_default_fee", {{"fee", ""}});
  // Both settings have to be stored before the next client is made, since a new record takes its
  // fee and currency at creation.
  ok("set_default_currency", {{"currency", "EUR"}});
  Json second = ok("client", {{"id", new_client(" Ann ", "Lee")}});
  EXPECT_EQ(second["fields"]["first_name"], "Ann");
  EXPECT_EQ(second["fields"]["default_fee"], nullptr);
  EXPECT_EQ(second["fields"]["fee_currency"], "EUR");
}

TEST_F(ClientsTest, ListOrdersLiveSessionsFirstThenNames) {
  const int64_t emile = new_client("\u00c9mile", "A");
  const int64_t zoe = new_client("zoe", "B");
  const int64_t nameless = new_client();
  const int64_t adam_b = new_client("Adam", "b");
  const int64_t adam_a = new_client("adam", "A");
  const int64_t binned_only = new_client("Bea", "C");
  const int64_t early = new_client("Yan", "D");
  const int64_t late_one = new_client("Xia", "E");
  const int64_t late_two = new_client("Wes", "F");
  session(binned_only, "2025-01-01T09:00:00.000Z", true);
  session(early, "2024-01-01T09:00:00.000Z");
  // Yan has two live sessions. The later one, in 2024, gives last_session_at, and both count
  // towards session_count.
  session(early, "2023-01-01T09:00:00.000Z");
  session(late_one, "2024-05-01T09:00:00.000Z");
  // Same time as the session before, so the names have to decide between Xia and Wes.
  session(late_two, "2024-05-01T09:00:00.000Z");
  const int64_t gone = new_client("Aaron", "Z");
  // Aaron would come right after the nameless client if the list didn't leave out the bin.
  ok("bin_client", {{"id", gone}, {"restore", false}});

  Json list = ok("clients");
  std::vector<int64_t> order;
  for (const Json& row : list) order.push_back(row["id"].get<int64_t>());
  EXPECT_EQ(order, (std::vector<int64_t>{late_two, late_one, early, nameless, adam_a, adam_b,
                                         binned_only, zoe, emile}));

  const Json& first = list[0];
  std::vector<std::string> members;
  for (const auto& [key, value] : first.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "first_name", "last_name", "pronouns", "email",
                                               "last_session_at", "session_count", "label_ids",
                                               "sample"}));
  // Row 2 is Yan, the client with two live sessions.
  EXPECT_EQ(list[2]["session_count"], 2);
  EXPECT_EQ(list[2]["last_session_at"], "2024-01-01T09:00:00.000Z");
  EXPECT_EQ(list[6]["session_count"], 0);  // only a binned session
  EXPECT_EQ(list[6]["last_session_at"], nullptr);
  EXPECT_EQ(list[3]["first_name"], nullptr);
  EXPECT_EQ(list[3]["sample"], false);
}

TEST_F(ClientsTest, ListShowsAddressAndLabels) {
  const int64_t id = new_client("Ann");
  // Written with SQL because add_email would make the first address primary. The higher id goes in
  // first, so taking the first row inserted would give the wrong address.
  exec("INSERT INTO contact_emails (id, contact_id, email, is_primary) VALUES "
       "(5, " + std::to_string(id) + ", 'second@x', 0), (3, " + std::to_string(id) +
       ", 'first@x', 0)");
  // The sample flag in the list is read from this column.
  exec("UPDATE contacts SET source = 'sample'");
  const int64_t a = ok("create_label", {{"name", "A"}, {"appliesTo", "contact"}})["id"].get<int64_t>();
  const int64_t b = ok("create_label", {{"name", "B"}, {"appliesTo", "contact"}})["id"].get<int64_t>();
  ok("set_client_label", {{"contactId", id}, {"labelId", a}, {"on", true}});
  ok("set_client_label", {{"contactId", id}, {"labelId", b}, {"on", true}});
  Json row = ok("clients")[0];
  EXPECT_EQ(row["email"], "first@x");  // none primary: the lowest id
  Json labels = row["label_ids"];
  // Sorted because the test doesn't depend on the order of label_ids; a was created before b and
  // has the lower id.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, Json::array({a, b}));
  EXPECT_EQ(row["sample"], true);
  // Id 5 is second@x, so the primary flag now outweighs the lower id 3.
  ok("make_email_primary", {{"id", 5}});
  EXPECT_EQ(ok("clients")[0]["email"], "second@x");
}

TEST_F(ClientsTest, UpdateFieldRulesAndNoEntryWhenUnchanged) {
  const int64_t id = new_client("Ann");
  struct Case {
    const char* field;
    Json value;
    std::string error;  // empty: succeeds
  };
  // Field names must match exactly, and a real column such as deleted_at is refused if it isn't a
  // client field. The currency is trimmed before it is checked, so " EUR " succeeds, but it isn't
  // turned into capitals, so "eur" fails.
  for (const Case& c : std::initializer_list<Case>{
           {"Title", "Ms", "Title isn't a client field."},
           {"deleted_at", nullptr, "deleted_at isn't a client field."},
           {"fee_currency", "eur", translate("db.badCurrency")},
           {"fee_currency", "EURO", translate("db.badCurrency")},
           {"fee_currency", " EUR ", ""},
           {"pronouns", " they/them ", ""},
       }) {
    Json args = {{"id", id}, {"field", c.field}, {"value", c.value}};
    if (c.error.empty()) {
      ok("update_client_field", args);
    } else {
      EXPECT_EQ(error("update_client_field", args), c.error) << c.field;
    }
  }
  Json fields = ok("client", {{"id", id}})["fields"];
  EXPECT_EQ(fields["fee_currency"], "EUR");
  EXPECT_EQ(fields["pronouns"], "they/them");

  // Counted after the loop, so only the changes below can move it.
  const int64_t entries = change_log_entries();
  // The stored value is already "they/them" after trimming, so nothing is written and the change
  // log doesn't grow.
  set_field(id, "pronouns", "they/them");
  EXPECT_EQ(change_log_entries(), entries);
  set_field(id, "pronouns", "They/them");  // a change of case is a change
  EXPECT_EQ(change_log_entries(), entries + 1);
  // Empty text clears the currency to null and isn't held to the three-letter rule.
  set_field(id, "fee_currency", "");
  EXPECT_EQ(ok("client", {{"id", id}})["fields"]["fee_currency"], nullptr);

  // Field and value are both valid, so the missing client is the only reason left to refuse.
  EXPECT_EQ(error("update_client_field", {{"id", 999}, {"field", "title"}, {"value", "Dr"}}),
            translate("db.clientGone"));
}

TEST_F(ClientsTest, BinnedClientTexts) {
  const int64_t id = new_client("Ann");
  const int64_t s = session(id, "2024-01-01T09:00:00.000Z");
  // Binning a client already in the bin succeeds and gives the same null answer.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ok("bin_client", {{"id", id}, {"restore", false}}), nullptr);
  EXPECT_EQ(ok("clients"), Json::array());
  // Reading a client gives the text that mentions the bin, both for a binned id and for one that
  // never existed. Updating gives the shorter text.
  EXPECT_EQ(error("client", {{"id", id}}), translate("db.clientGoneBin"));
  EXPECT_EQ(error("client", {{"id", 4242}}), translate("db.clientGoneBin"));
  EXPECT_EQ(error("update_client_field", {{"id", id}, {"field", "title"}, {"value", "Ms"}}),
            translate("db.clientGone"));
  // The same value on a binned client is refused too.
  EXPECT_EQ(error("update_client_field", {{"id", id}, {"field", "first_name"}, {"value", "Ann"}}),
            translate("db.clientGone"));
  // Binning the client leaves their session live.
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE deleted_at IS NULL AND id = " +
                  std::to_string(s)),
            1);
  // An id that doesn't exist is accepted here, unlike in the reads and updates above.
  ok("bin_client", {{"id", 4242}, {"restore", false}});

  // Restoring is repeatable too: the second call finds a live client and still succeeds.
  ok("bin_client", {{"id", id}, {"restore", true}});
  ok("bin_client", {{"id", id}, {"restore", true}});
  EXPECT_EQ(ok("client", {{"id", id}})["fields"]["first_name"], "Ann");
  EXPECT_EQ(ok("clients").size(), 1u);
}

TEST_F(ClientsTest, EmailsAndTheirPrimary) {
  const int64_t id = new_client("Ann");
  const int64_t first = ok("add_email", {{"contactId", id}, {"email", "  Ann@Example.org "}}).get<int64_t>();
  // Differs from the first address only in case and is stored as an address of its own.
  const int64_t second = ok("add_email", {{"contactId", id}, {"email", "ann@example.org"}}).get<int64_t>();
  Json emails = ok("client", {{"id", id}})["emails"];
  ASSERT_EQ(emails.size(), 2u);
  // The first address is trimmed, keeps its capitals and becomes primary without being asked; the
  // second doesn't.
  EXPECT_EQ(emails[0], (Json{{"id", first}, {"email", "Ann@Example.org"}, {"is_primary", true}}));
  EXPECT_EQ(emails[1]["is_primary"], false);

  const int64_t entries = change_log_entries();
  EXPECT_EQ(error("add_email", {{"contactId", id}, {"email", "Ann@Example.org"}}),
            translate("db.emailExists"));
  // An unknown client gets the same text as a repeated address.
  EXPECT_EQ(error("add_email", {{"contactId", 999}, {"email", "x@y"}}), translate("db.emailExists"));
  for (const char* bad : {"", "   ", "ann.example.org"}) {
    EXPECT_EQ(error("add_email", {{"contactId", id}, {"email", bad}}), translate("db.badEmail"));
    EXPECT_EQ(error("update_email", {{"id", first}, {"email", bad}}), translate("db.badEmail"));
  }
  // The address the row already holds. Neither this nor the refused calls above may add to the
  // change log.
  ok("update_email", {{"id", first}, {"email", "Ann@Example.org"}});
  EXPECT_EQ(change_log_entries(), entries);
  // The second row already holds this address for the same client, and here the database's own
  // message comes through, not the translated one that add_email gives.
  EXPECT_EQ(error("update_email", {{"id", first}, {"email", "ann@example.org"}}),
            "UNIQUE constraint failed: contact_emails.contact_id, contact_emails.email");

  // Moving the flag must also take it off the first address, leaving one primary; asking again
  // changes nothing.
  ok("make_email_primary", {{"id", second}});
  ok("make_email_primary", {{"id", second}});
  emails = ok("client", {{"id", id}})["emails"];
  // The primary is listed first although it was added later.
  EXPECT_EQ(emails[0]["id"], second);
  EXPECT_EQ(count("SELECT count(*) FROM contact_emails WHERE is_primary = 1"), 1);

  // Unknown ids change nothing and succeed.
  const int64_t before = change_log_entries();
  ok("update_email", {{"id", 999}, {"email", "z@z"}});
  ok("remove_email", {{"id", 999}});
  ok("make_email_primary", {{"id", 999}});
  EXPECT_EQ(change_log_entries(), before);
}

TEST_F(ClientsTest, RemovingThePrimaryPassesItToTheLowestId) {
  const int64_t id = new_client("Ann");
  const std::string c = std::to_string(id);
  // Ids are set by hand so that the checks can name them; only 7 is primary.
  exec("INSERT INTO contact_emails (id, contact_id, email, is_primary) VALUES (7, " + c +
       ", 'a@x', 1), (9, " + c + ", 'b@x', 0), (8, " + c + ", 'c@x', 0)");
  ok("remove_email", {{"id", 9}});  // not the primary: the primary stays
  EXPECT_EQ(count("SELECT id FROM contact_emails WHERE is_primary = 1"), 7);
  // Puts 9 back, so that both 8 and 9 can take over when the primary goes.
  exec("INSERT INTO contact_emails (id, contact_id, email, is_primary) VALUES (9, " + c +
       ", 'b@x', 0)");
  ok("remove_email", {{"id", 7}});
  // 8 and 9 are left, and the lower id gets the flag.
  EXPECT_EQ(count("SELECT id FROM contact_emails WHERE is_primary = 1"), 8);
  ok("remove_email", {{"id", 8}});
  EXPECT_EQ(count("SELECT id FROM contact_emails WHERE is_primary = 1"), 9);
  // With the last address gone there is nothing to pass the flag to, and the removal still
  // succeeds.
  ok("remove_email", {{"id", 9}});
  EXPECT_EQ(count("SELECT count(*) FROM contact_emails"), 0);
}

TEST_F(ClientsTest, EmergencyContactsAndChannels) {
  const int64_t id = new_client("Ann");
  const int64_t row = ok("add_emergency_contact", {{"contactId", id}}).get<int64_t>();
  // A new emergency contact is an empty row, to be filled field by field.
  EXPECT_EQ(ok("client", {{"id", id}})["emergency_contacts"],
            Json::array({{{"id", row}, {"name", nullptr}, {"relationship", nullptr},
                          {"phone", nullptr}}}));
  ok("update_emergency_contact", {{"id", row}, {"field", "name"}, {"value", " Bo "}});
  ok("update_emergency_contact", {{"id", row}, {"field", "phone"}, {"value", "0123"}});
  const int64_t entries = change_log_entries();
  // " Bo " was stored trimmed, so "Bo" is no change. An unknown row id is passed over in the same
  // way, and neither adds a log entry.
  ok("update_emergency_contact", {{"id", row}, {"field", "name"}, {"value", "Bo"}});
  ok("update_emergency_contact", {{"id", 999}, {"field", "name"}, {"value", "X"}});
  EXPECT_EQ(change_log_entries(), entries);
  // Blank text clears the phone to null and must leave the name as it was.
  ok("update_emergency_contact", {{"id", row}, {"field", "phone"}, {"value", "  "}});
  Json contact = ok("client", {{"id", id}})["emergency_contacts"][0];
  EXPECT_EQ(contact["name"], "Bo");
  EXPECT_EQ(contact["phone"], nullptr);
  EXPECT_EQ(error("update_emergency_contact", {{"id", row}, {"field", "Name"}, {"value", "X"}}),
            "Name isn't an emergency contact field.");
  // Checks only that an unknown client is refused, not the wording.
  EXPECT_FALSE(error("add_emergency_contact", {{"contactId", 999}}).empty());
  ok("remove_emergency_contact", {{"id", row}});
  // The row is already gone; removing it again still succeeds.
  ok("remove_emergency_contact", {{"id", row}});
  EXPECT_EQ(count("SELECT count(*) FROM emergency_contacts"), 0);

  ok("set_channel", {{"contactId", id}, {"channel", "whatsapp"}, {"on", true}});
  // Turning a channel on twice must not list it twice.
  ok("set_channel", {{"contactId", id}, {"channel", "whatsapp"}, {"on", true}});
  ok("set_channel", {{"contactId", id}, {"channel", "sms"}, {"on", true}});
  // sms comes first although whatsapp was set earlier, so the list doesn't follow the order of the
  // calls.
  EXPECT_EQ(ok("client", {{"id", id}})["channels"], Json::array({"sms", "whatsapp"}));
  ok("set_channel", {{"contactId", id}, {"channel", "sms"}, {"on", false}});
  // phone was never on, and turning it off is accepted.
  ok("set_channel", {{"contactId", id}, {"channel", "phone"}, {"on", false}});
  EXPECT_EQ(ok("client", {{"id", id}})["channels"], Json::array({"whatsapp"}));
  EXPECT_EQ(error("set_channel", {{"contactId", id}, {"channel", "WhatsApp"}, {"on", true}}),
            "WhatsApp isn't a contact channel.");
  // The channel is valid this time, so the call gets as far as the foreign key, and the database's
  // message is the answer.
  EXPECT_EQ(error("set_channel", {{"contactId", 999}, {"channel", "sms"}, {"on", true}}),
            "FOREIGN KEY constraint failed");
}

TEST_F(ClientsTest, DiscardBlankClient) {
  auto discard = [&](int64_t id) { return ok("discard_blank_client", {{"id", id}}); };
  const int64_t blank = new_client();
  const int64_t other_blank = new_client();
  // Two blank clients exist, but only the one asked for may go.
  EXPECT_EQ(discard(blank), true);
  EXPECT_EQ(count("SELECT count(*) FROM contacts WHERE id = " + std::to_string(blank)), 0);
  EXPECT_EQ(count("SELECT count(*) FROM contacts WHERE id = " + std::to_string(other_blank)), 1);
  EXPECT_EQ(discard(blank), false);  // not there any more

  // Created once, ahead of the loop, because label names can't be repeated.
  const int64_t label = ok("create_label", {{"name", "L"}, {"appliesTo", "contact"}})["id"].get<int64_t>();
  using Fill = std::function<void(int64_t)>;
  // Each fill gives a fresh blank client one thing that makes it worth keeping. The fee of 90
  // counts because it differs from the default of 80.
  for (const Fill& fill : std::initializer_list<Fill>{
           [&](int64_t id) { ok("add_email", {{"contactId", id}, {"email", "a@b"}}); },
           [&](int64_t id) { ok("set_client_label", {{"contactId", id}, {"labelId", label}, {"on", true}}); },
           [&](int64_t id) { session(id, "2024-01-01T09:00:00.000Z"); },
           [&](int64_t id) { set_field(id, "city", "York"); },
           [&](int64_t id) { set_field(id, "default_fee", "90"); }}) {
    const int64_t id = new_client();
    fill(id);
    // Taken after the fill, so the check below sees only what the refused discard writes, which
    // must be nothing.
    const int64_t entries = change_log_entries();
    EXPECT_EQ(discard(id), false);
    EXPECT_EQ(change_log_entries(), entries);
  }

  // A blank client in the bin is discarded too.
  ok("bin_client", {{"id", other_blank}, {"restore", false}});
  EXPECT_EQ(discard(other_blank), true);
}

TEST_F(ClientsTest, SampleFlagWritesTheSampleSourceButATypedClient) {
  // While this is set, changes are logged with the source 'sample'. The client's own source column
  // still says typed, so the two have to be checked apart.
  db().sample = true;
  const int64_t id = new_client("Sam");
  ok("add_email", {{"contactId", id}, {"email", "s@x"}});
  db().sample = false;
  EXPECT_EQ(text("SELECT source FROM contacts"), "typed");
  // One entry for the client and one for the address.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE source = 'sample'"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE source <> 'sample'"), 0);
}

TEST(ClientMessages, EnglishTextsOfTheRecordErrors) {
  struct Case {
    const char* key;
    const char* text;
  };
  // Pins the wording itself. Other tests compare an error with translate(key), and since an
  // unknown key comes back as itself, such a comparison alone wouldn't show that the text exists.
  for (const Case& c : std::initializer_list<Case>{
           {"db.clientGoneBin", "That client isn't there any more. They may be in the bin."},
           {"db.clientGone", "That client isn't there any more."},
           {"db.badCurrency", "Choose a currency from the list."},
           {"db.badEmail", "That doesn't look like an email address."},
           {"db.emailExists", "This client already has that email address."},
           {"db.cantChange", "That can't be changed."},
           {"db.fieldMissing", "That field isn't in the reference."},
           {"db.fieldNeedsName", "Every field needs a name."},
           {"db.chooseIncluded", "Choose whether it's included."},
           {"db.sessionMinutesRange", "Choose between 10 and 240 minutes."},
           {"db.feeShort", "Keep the fee short, like 80."},
           {"db.labelName", "Give the label a name."},
           {"db.labelKind", "Labels are for clients or sessions."},
           {"db.labelExists", "There's already a label with that name."},
           {"db.chooseColour", "Choose one of the colours shown."}}) {
    EXPECT_EQ(translate(c.key), c.text) << c.key;
  }
}

TEST_F(ClientsTest, RecordTextsFollowTheCurrentLocale) {
  // The current locale outlives this test. A destructor sets it back however the test ends, so
  // later tests find the en-GB they expect.
  struct EnGbAfterwards {
    ~EnGbAfterwards() { set_current_locale("en-GB"); }
  } en_gb_afterwards;
  const int64_t id = new_client("Ann");
  ok("add_email", {{"contactId", id}, {"email", "ann@example.org"}});
  struct Row {
    const char* command;
    Json args;
    const char* de;
    const char* en_gb;
  };
  // Every row must be refused in both locales and leave the data as it was, because the second
  // pass runs the same rows again. The padded address is trimmed first, so it counts as a repeat
  // and not as a bad address.
  const Row rows[] = {
      {"update_client_field", {{"id", id}, {"field", "fee_currency"}, {"value", "eur"}},
       "W\u00e4hlen Sie eine W\u00e4hrung aus der Liste.", "Choose a currency from the list."},
      {"add_email", {{"contactId", id}, {"email", "ann at example.org"}},
       "Das sieht nicht wie eine E-Mail-Adresse aus.", "That doesn't look like an email address."},
      {"add_email", {{"contactId", id}, {"email", " ann@example.org "}},
       "Dieser Klient hat diese E-Mail-Adresse bereits.", "This client already has that email address."},
      {"update_client_field", {{"id", 999}, {"field", "title"}, {"value", "Dr"}},
       "Dieser Klient ist nicht mehr vorhanden.", "That client isn't there any more."},
      {"client", {{"id", 999}},
       "Dieser Klient ist nicht mehr vorhanden. Vielleicht liegt er im Papierkorb.",
       "That client isn't there any more. They may be in the bin."},
      // A name that isn't a field keeps its fixed English text in every locale.
      {"update_client_field", {{"id", id}, {"field", "Title"}, {"value", "Ms"}},
       "Title isn't a client field.", "Title isn't a client field."},
  };
  const int64_t entries = change_log_entries();
  // German comes first, so the second pass also shows that the texts switch back.
  for (const char* locale : {"de", "en-GB"}) {
    EXPECT_EQ(ok("set_locale", {{"locale", locale}}), Json(nullptr));
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(locale) + " " + row.command + " " + row.args.dump());
      // One side is made a std::string because == on two const char* would compare addresses, not
      // text.
      EXPECT_EQ(error(row.command, row.args), locale == std::string("de") ? row.de : row.en_gb);
    }
  }
  // Neither the refused commands nor the two locale changes may appear in the change log.
  EXPECT_EQ(change_log_entries(), entries);
}

TEST_F(ClientsTest, CommandsAnswerLockedWhileLocked) {
  { std::lock_guard lock(app.db.mutex); app.db.db.reset(); }
  // With the database object reset above, these commands have nothing to read and must answer with
  // the locked text.
  for (const char* name : {"clients", "labels", "field_reference", "new_record_defaults"}) {
    EXPECT_EQ(error(name), translate("locked")) << name;
  }
  EXPECT_EQ(error("client", {{"id", 1}}), translate("locked"));
  // A bad argument is reported before the lock is looked at.
  EXPECT_NE(error("client", {{"id", "one"}}), translate("locked"));
}

}  // namespace
}  // namespace orrimel
