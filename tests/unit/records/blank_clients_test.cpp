// The blank-client rule, as unlock runs it over every client and as
// discard_blank_clients runs it for one id.
#include <gtest/gtest.h>

#include "db/batch.h"
#include "db/db.h"
#include "records/blank_clients.h"
#include "support/store_fixture.h"
#include "support/vault_fixture.h"

namespace orrimel {
namespace {

// One row of the table below. The name becomes the last part of the gtest test name, so it must be
// unique and hold only letters, digits and underscores.
struct BlankCase {
  const char* name;
  const char* setup;  // makes client 1 (and what belongs to them)
  // True when the next unlock should remove client 1, false when something they hold must keep
  // them.
  bool discarded;
};

// The true rows leave client 1 with no details of their own: the fee '80' and currency 'GBP', a
// bin date or a sample source don't count as content. Each false row adds one thing that does,
// either a column or a row in a linked table; a note with an empty body is enough. The fee is
// compared as exact text, so '80 ' with its trailing space keeps the client.
const BlankCase BLANK_CASES[] = {
    {"nothing_at_all", "INSERT INTO contacts (id) VALUES (1)", true},
    {"default_fee_and_currency",
     "INSERT INTO contacts (id, default_fee, fee_currency) VALUES (1, '80', 'GBP')", true},
    {"binned_blank", "INSERT INTO contacts (id, deleted_at) VALUES (1, '2026-01-01T00:00:00.000Z')", true},
    {"sample_source_blank", "INSERT INTO contacts (id, source) VALUES (1, 'sample')", true},
    {"first_name", "INSERT INTO contacts (id, first_name) VALUES (1, 'Ada')", false},
    {"anything_else", "INSERT INTO contacts (id, anything_else) VALUES (1, 'x')", false},
    {"other_fee", "INSERT INTO contacts (id, default_fee) VALUES (1, '90')", false},
    {"other_currency", "INSERT INTO contacts (id, fee_currency) VALUES (1, 'EUR')", false},
    {"fee_differs_only_in_space", "INSERT INTO contacts (id, default_fee) VALUES (1, '80 ')", false},
    {"email",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO contact_emails (contact_id, email) VALUES (1, 'a@example.org')",
     false},
    {"emergency_contact",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO emergency_contacts (contact_id, name) VALUES (1, 'B')",
     false},
    {"channel",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO contact_channels (contact_id, channel) VALUES (1, 'sms')",
     false},
    {"label",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO labels (id, name, applies_to) VALUES (1, 'L', 'contact');"
     "INSERT INTO contact_labels (contact_id, label_id) VALUES (1, 1)",
     false},
    {"consent",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO consents (contact_id, document, agreed_at) VALUES (1, 'contract', '2026-01-01')",
     false},
    {"session_attendance",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO sessions (id, starts_at) VALUES (1, '2026-01-01T10:00:00.000Z');"
     "INSERT INTO session_attendees (session_id, contact_id) VALUES (1, 1)",
     false},
    {"note",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO notes (contact_id, body) VALUES (1, '')",
     false},
    // Records of their own that the rule must not throw away.
    {"timeline_entry",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO timeline (contact_id, occurred_at, type) VALUES (1, '2020-01-01', 'session')",
     false},
    {"export_log",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO exports (contact_id, reason, requested_by, recipient, include_notes, show_names, sessions)"
     " VALUES (1, 'r', 'q', 'p', 0, 0, 0)",
     false},
    {"form_submission",
     "INSERT INTO contacts (id) VALUES (1);"
     "INSERT INTO intake_submissions (remote_id, received_at, payload, contact_id)"
     " VALUES ('r1', '2026-01-01', '{}', 1)",
     false},
};

// Takes each case through a real lock and unlock, because here the rule runs as part of unlocking
// and not through a direct call.
class BlankClientsAtUnlock : public test::VaultTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankClientsAtUnlock, FollowTheRule) {
  unlock_ok();
  // A setup may hold several statements split by semicolons; the client comes first so that the
  // rows referring to it have something to point at.
  write(GetParam().setup);
  // Client 2 has a last name, so every case also shows that a pass over all clients leaves a
  // filled one alone.
  write("INSERT INTO contacts (id, last_name) VALUES (2, 'Kept')");
  // The rows were written after the first unlock, so it takes a second one to put them before the
  // rule.
  lock();
  unlock_ok();
  EXPECT_EQ(count("SELECT count(*) FROM contacts WHERE id = 1"), GetParam().discarded ? 0 : 1);
  EXPECT_EQ(count("SELECT count(*) FROM contacts WHERE id = 2"), 1);
  // A discarded client leaves one erasures row for its id and a kept client leaves none, so
  // removal and record must go together.
  EXPECT_EQ(count("SELECT count(*) FROM erasures WHERE table_name = 'contacts' AND row_id = 1"),
            GetParam().discarded ? 1 : 0);
}

// Uses the case name in place of a number, so a failure reads FollowTheRule/other_fee.
INSTANTIATE_TEST_SUITE_P(Cases, BlankClientsAtUnlock, ::testing::ValuesIn(BLANK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

class DiscardBlankClients : public test::StoreTest {
 protected:
  // Commits the SQL as one batch of typed changes. The ASSERTs return from this helper only: a
  // failed begin or commit fails the test but doesn't stop the caller.
  void write(std::string_view sql) {
    auto batch = WriteBatch::begin(db(), ChangeSource::Typed);
    ASSERT_TRUE(batch.has_value());
    test::exec(db(), sql);
    ASSERT_TRUE(batch->commit().has_value());
  }
};

TEST_F(DiscardBlankClients, OneIdOrAll) {
  write("INSERT INTO contacts (id) VALUES (1), (2), (3)");
  // Clients 1 and 3 are just as blank, but the id limits the call to client 2.
  auto one = discard_blank_clients(db(), 2);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, 1);
  EXPECT_EQ(test::text(db(), "SELECT group_concat(id) FROM (SELECT id FROM contacts ORDER BY id)"), "1,3");
  // An id with no client is a success that counts 0; the -1 keeps a failed call from passing as 0.
  auto none = discard_blank_clients(db(), 99);
  EXPECT_EQ(none.value_or(-1), 0);
  auto all = discard_blank_clients(db(), std::nullopt);
  EXPECT_EQ(all.value_or(-1), 2);
  EXPECT_EQ(test::count(db(), "SELECT count(*) FROM contacts"), 0);
}

TEST_F(DiscardBlankClients, DefaultsFollowTheSettings) {
  write(
      "INSERT INTO settings (key, value) VALUES ('default_fee', '95'), ('default_currency', 'EUR') "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value;"
      "INSERT INTO contacts (id, default_fee, fee_currency) VALUES (1, '80', 'GBP'), (2, '95', 'EUR')");
  // The rule compares with the current settings. At 95 and EUR, client 2 holds only defaults and
  // goes, while client 1's 80 and GBP now count as entered.
  EXPECT_EQ(discard_blank_clients(db(), std::nullopt).value_or(-1), 1);
  EXPECT_EQ(test::count(db(), "SELECT id FROM contacts"), 1);
}

}  // namespace
}  // namespace orrimel
