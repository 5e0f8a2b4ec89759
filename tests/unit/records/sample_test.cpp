// The built-in sample set: its reader, loading and removal, through
// dispatch_command on an unlocked test database.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/messages.h"
#include "records/sample.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

// These tests push sample text through three stages: parsing alone, the built-in set's size and
// bytes, then loading and removal against a database. The parser is called directly with made-up
// JSON, while loading mostly runs as commands whose effects are read back with SQL. Loading and
// removal share the "sample_label_ids" setting, which holds the labels a load made so that removal
// can tell them from the user's own. The db().sample flag has to be off again after a load,
// whether it worked, was refused or failed halfway.
class SampleTest : public test::RecordsTest {};

// The least the reader accepts for a client: a key and a fields object. The key "a" is what
// MINIMAL_SESSION names in "with", so the two form a set that also resolves.
constexpr const char* MINIMAL_CLIENT = R"({"key": "a", "fields": {"first_name": "A"}})";
constexpr const char* MINIMAL_SESSION = R"({"with": ["a"], "starts_at": "2026-01-01T10:00:00Z"})";

// Arguments are pasted between the array brackets unchecked, so a case can pass broken entries. An
// empty string gives an empty array: set_with("", "", "") is {"labels": [], "clients": [],
// "sessions": []}.
std::string set_with(const std::string& labels, const std::string& client, const std::string& session) {
  return R"({"labels": [)" + labels + R"(], "clients": [)" + client + R"(], "sessions": [)" + session + "]}";
}

// Members the reader knows must be present where required, of the right type and given once.
// Unknown top-level members are skipped whatever they hold, even an object with a repeated key.
TEST_F(SampleTest, ReaderIsStrict) {
  const std::string prefix = "The sample data can't be read: ";
  struct Case {
    std::string text;
    bool reads;
  };
  // Minutes show where reading ends: 50.5 and a number too large for 64 bits are refused here, but
  // 0 reads, because its range is checked when the session is stored. The loader failures test
  // below meets that same 0 as a duration error.
  const Case cases[] = {
      {set_with("", MINIMAL_CLIENT, MINIMAL_SESSION), true},
      {R"({"about": [1, {"x": 1, "x": 2}], "extra": null, "labels": [], "clients": [], "sessions": []})", true},
      {set_with("", MINIMAL_CLIENT, MINIMAL_SESSION) + " \n\t\r", true},
      {set_with("", MINIMAL_CLIENT, MINIMAL_SESSION) + " x", false},
      {R"({"clients": [], "sessions": []})", false},
      {R"({"labels": [], "sessions": []})", false},
      {R"({"labels": [], "clients": []})", false},
      {R"([])", false},
      {set_with(R"({"name": "x"})", "", ""), false},
      {set_with(R"({"applies_to": "contact"})", "", ""), false},
      {set_with(R"({"name": "x", "applies_to": "contact", "name": "y"})", "", ""), false},
      {set_with("", R"({"fields": {}})", ""), false},
      {set_with("", R"({"key": "a"})", ""), false},
      {set_with("", R"({"key": "a", "key": "b", "fields": {}})", ""), false},
      {set_with("", R"({"key": "a", "fields": {}, "in_bin": 1})", ""), false},
      {set_with("", R"({"key": "a", "fields": {}, "emails": "x@y"})", ""), false},
      {set_with("", R"({"key": "a", "fields": {}, "consents_on": 5})", ""), false},
      {set_with("", "", R"({"starts_at": "x"})"), false},
      {set_with("", "", R"({"with": []})"), false},
      {set_with("", "", R"({"with": [], "starts_at": "x", "minutes": 50.5})"), false},
      {set_with("", "", R"({"with": [], "starts_at": "x", "minutes": 99999999999999999999})"), false},
      {set_with("", "", R"({"with": [], "starts_at": "x", "minutes": 0})"), true},
      {set_with("", "", R"({"with": [], "starts_at": "x", "attendance": 1})"), false},
      {set_with("", "", R"({"with": [], "starts_at": "x", "note": null})"), false},
      {"{", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto set = read_sample_set(c.text);
    EXPECT_EQ(set.has_value(), c.reads);
    if (!set) {
      // rfind with position 0 can match only at the start, so this is a "starts with" test and the
      // detail after the prefix may vary.
      EXPECT_EQ(set.error().rfind(prefix, 0), 0u) << set.error();
    }
  }

  // Inside "fields" the rules are looser: a repeated name and values of any JSON type are let
  // through to the loader.
  auto set = read_sample_set(set_with(
      "", R"({"key": "a", "fields": {"title": "Mr", "title": " Dr ", "mobile": 75, "city": null, "county": [1, 2]}})",
      MINIMAL_SESSION));
  ASSERT_TRUE(set.has_value());
  const ClientIn& client = set->clients[0];
  EXPECT_TRUE(client.emails.empty() && client.emergency.empty() && client.channels.empty() && client.labels.empty());
  EXPECT_FALSE(client.consents_on);
  EXPECT_FALSE(client.in_bin);
  std::map<std::string, std::optional<std::string>> fields;
  // Assigning by name lets a later entry win, so title ends as " Dr " with its spaces kept. Text
  // conversion gives 75 as "75", null as no value, and the array as compact JSON, "[1,2]".
  for (const auto& [name, value] : client.fields) fields[name] = json_to_optional_text(value);
  EXPECT_EQ(fields["title"], " Dr ");
  EXPECT_EQ(fields["mobile"], "75");
  EXPECT_EQ(fields["city"], std::nullopt);
  EXPECT_EQ(fields["county"], "[1,2]");
  const SessionIn& session = set->sessions[0];
  EXPECT_FALSE(session.minutes || session.attendance || session.in_bin);
  EXPECT_TRUE(session.labels.empty() && session.note.empty());
  EXPECT_EQ(json_to_optional_text(Json(true)), "true");
}

// The load test below depends on these totals: 18 clients and 53 sessions are its reply, and 10
// labels go into its sum of 11. A change to the data file has to be carried into both tests.
TEST_F(SampleTest, BuiltInSetHasItsShape) {
  auto set = read_sample_set();
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_EQ(set->labels.size(), 10u);
  EXPECT_EQ(set->clients.size(), 18u);
  EXPECT_EQ(set->sessions.size(), 53u);
  size_t pairs = 0;
  // The comparison adds 1 for a session with exactly two clients and 0 otherwise.
  for (const SessionIn& s : set->sessions) pairs += s.with.size() == 2;
  EXPECT_EQ(pairs, 16u);
  EXPECT_EQ(SAMPLE_JSON.back(), '\n');
}

// The executable carries the data file's bytes exactly, none added or lost.
TEST(SampleData, EmbeddedTextIsTheDataFile) {
  // Binary mode stops the stream from translating line endings, which on Windows would change the
  // byte count.
  std::ifstream file(ORRIMEL_SAMPLE_DATA_FILE, std::ios::binary);
  ASSERT_TRUE(file) << ORRIMEL_SAMPLE_DATA_FILE;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(SAMPLE_JSON.size(), bytes.size());
  // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both texts in full.
  EXPECT_TRUE(SAMPLE_JSON == bytes);
}

// The setting is split at commas, each part is trimmed, and a part that isn't a whole number is
// dropped without an error.
TEST_F(SampleTest, SettingIds) {
  EXPECT_EQ(parse_setting_ids("1, 2,,x, +3 ,-4"), (std::vector<int64_t>{1, 2, 3, -4}));
  EXPECT_EQ(parse_setting_ids(""), std::vector<int64_t>());
  EXPECT_EQ(parse_setting_ids("-"), std::vector<int64_t>());
  // One more than the largest int64_t: it is dropped, not wrapped or clamped.
  EXPECT_EQ(parse_setting_ids("9223372036854775808"), std::vector<int64_t>());
  // Trimming covers the no-break space too, not just ASCII white space.
  EXPECT_EQ(parse_setting_ids(" 7\u00a0"), std::vector<int64_t>{7});
  EXPECT_EQ(parse_setting_ids("1 2,3,"), std::vector<int64_t>{3});
}

TEST_F(SampleTest, LoadAndRemove) {
  // The user's own label and client, made before the load.
  const int64_t online = ok("create_label", {{"name", "ONLINE"}, {"appliesTo", "session"}})["id"].get<int64_t>();
  const int64_t mine = ok("create_client", {{"firstName", "Mine"}}).get<int64_t>();
  // Serves as a boundary below: entries with a greater id are the ones written by the load.
  const int64_t before_entries = change_log_entries();

  EXPECT_EQ(ok("sample_status"), 0);
  EXPECT_EQ(ok("load_sample_data"), Json::parse(R"({"clients":18,"sessions":53})"));
  EXPECT_EQ(ok("sample_status"), 18);
  EXPECT_EQ(error("load_sample_data"), "The sample clients are already loaded.");
  EXPECT_FALSE(db().sample);
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE id > " + std::to_string(before_entries) +
                  " AND source <> 'sample'"),
            0);

  // Labels: 11 made (the set's 10 less the existing "Online", plus two "Sample data").
  auto ids = parse_setting_ids(text("SELECT value FROM settings WHERE key = 'sample_label_ids'").value_or(""));
  EXPECT_EQ(ids.size(), 11u);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), online), ids.end());
  // The set's "Online" matched the user's "ONLINE" without regard to case, so 12 sample sessions
  // use the user's own label. That is why its id must stay out of the setting.
  EXPECT_EQ(count("SELECT count(*) FROM session_labels WHERE label_id = " + std::to_string(online)), 12);
  // Counts sample clients lacking the label, so 0 means none was missed, the binned one included.
  EXPECT_EQ(count("SELECT count(*) FROM contacts c WHERE c.source = 'sample' AND NOT EXISTS "
                  "(SELECT 1 FROM contact_labels l JOIN labels b ON b.id = l.label_id "
                  "WHERE l.contact_id = c.id AND b.name = 'Sample data')"),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM session_labels l JOIN labels b ON b.id = l.label_id "
                  "WHERE b.name = 'Sample data'"),
            53);

  // Shape in the database.
  EXPECT_EQ(count("SELECT count(*) FROM contacts WHERE source = 'sample' AND deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM contact_emails"), 22);
  EXPECT_EQ(count("SELECT count(*) FROM contact_emails WHERE is_primary = 1"), 18);
  EXPECT_EQ(count("SELECT count(*) FROM emergency_contacts"), 22);
  EXPECT_EQ(count("SELECT count(*) FROM contact_channels"), 37);
  EXPECT_EQ(count("SELECT count(*) FROM consents WHERE version_date = '2025-06-01' AND source = 'sample' "
                  "AND agreed_at LIKE '%T12:00:00.000Z'"),
            36);
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE duration_minutes IS NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE attendance IS NULL"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE body = ''"), 0);
  // One update for each of the 53 sessions: the note starts empty and its body is written
  // afterwards.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE table_name = 'notes' AND action = 'update'"), 53);

  // The user puts a sample label on their own client and joins a sample session.
  const int64_t couples = count("SELECT id FROM labels WHERE name = 'Couples work'");
  ok("set_client_label", {{"contactId", mine}, {"labelId", couples}, {"on", true}});
  const int64_t shared = count("SELECT min(id) FROM sessions WHERE deleted_at IS NULL");
  ok("set_attendee", {{"sessionId", shared}, {"contactId", mine}, {"on", true}});

  // One session fewer than was loaded, because the user's client attends it. The binned client and
  // session are counted and removed like the rest.
  EXPECT_EQ(ok("remove_sample_data"), Json::parse(R"({"clients":18,"sessions":52})"));
  EXPECT_EQ(ok("sample_status"), 0);
  EXPECT_FALSE(text("SELECT value FROM settings WHERE key = 'sample_label_ids'"));
  // Left: the user's Online, Couples work on the user's client, and the
  // labels of the sample session the user joined; nothing unused.
  EXPECT_EQ(count("SELECT count(*) FROM labels WHERE id NOT IN (SELECT label_id FROM session_labels) "
                  "AND id NOT IN (SELECT label_id FROM contact_labels) AND id <> " + std::to_string(online)),
            0);
  // At least Online, Couples work and the joined session's "Sample data"; that session may carry
  // further labels.
  EXPECT_GE(count("SELECT count(*) FROM labels"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM labels WHERE id = " + std::to_string(online)), 1);
  EXPECT_EQ(count("SELECT count(*) FROM labels WHERE id = " + std::to_string(couples)), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM contacts"), 1);
  // Removing again is no error, and the session left behind is not counted as a sample.
  EXPECT_EQ(ok("remove_sample_data"), Json::parse(R"({"clients":0,"sessions":0})"));
  EXPECT_FALSE(db().sample);
}

// The loader recognises an earlier load by the first client's name, so a client the user typed in
// with that name blocks it too.
TEST_F(SampleTest, LoadRefusedWhenTheFirstClientExists) {
  auto set = read_sample_set();
  ASSERT_TRUE(set.has_value());
  std::string first, last;
  for (const auto& [name, value] : set->clients[0].fields) {
    if (name == "first_name") first = value;
    if (name == "last_name") last = value;
  }
  ok("create_client", {{"firstName", first}, {"lastName", last}});
  const int64_t entries = change_log_entries();
  EXPECT_EQ(error("load_sample_data"), "The sample clients are already loaded.");
  // The refusal comes before anything is logged.
  EXPECT_EQ(change_log_entries(), entries);
}

TEST_F(SampleTest, LoaderFailuresLeaveRemovableRecords) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Each text passes the reader and fails only while loading. In the last two "x" is no time, yet
  // the empty attendee list and the duration are what get reported.
  const Case cases[] = {
      {set_with("", MINIMAL_CLIENT, R"({"with": ["zz"], "starts_at": "2026-01-01T10:00:00Z"})"),
       "The sample's sessions name someone it doesn't list: zz"},
      {set_with("", R"({"key": "a", "fields": {"first_name": "A"}, "labels": ["Nope"]})", ""),
       "The sample uses a label it doesn't list: Nope"},
      {set_with("", R"({"key": "a", "fields": {"first_name": "A", "shoe_size": "9"}})", ""),
       "shoe_size isn't a client field."},
      {set_with("", MINIMAL_CLIENT, R"({"with": [], "starts_at": "x"})"), "A sample session has nobody in it."},
      {set_with("", MINIMAL_CLIENT, R"({"with": ["a"], "starts_at": "x", "minutes": 0})"), translate("db.duration")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto loaded = load_sample_data(db(), c.text);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(db_error_string(loaded.error()), c.error);
    EXPECT_FALSE(db().sample);
    // The cases share one database, so this also clears the way for the next load.
    ok("remove_sample_data");
    EXPECT_EQ(count("SELECT count(*) FROM contacts"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM labels"), 0);
  }
}

}  // namespace
}  // namespace orrimel
