/*
 * Loads a JSON set of sample labels, clients and sessions through the ordinary record writers, and
 * takes it out again. The whole text is parsed and its shape checked before the first write; then
 * labels, clients and sessions follow in that order, since each step needs ids from the one
 * before. Loading leaves two marks that removal depends on: source 'sample' on the clients, and
 * the setting sample_label_ids with the labels it created. Loading and the label cleanup run with
 * the Db's sample flag set. Loading is a run of separate writes, not one batch.
 */
#include "records/sample.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/messages.h"
#include "db/batch.h"
#include "db/drafts.h"
#include "db/erasure.h"
#include "db/settings.h"
#include "db/statement.h"
#include "records/client_fields.h"
#include "records/clients.h"
#include "records/contacts.h"
#include "records/labels.h"
#include "records/record_store.h"
#include "records/sessions.h"

namespace orrimel {

namespace {

constexpr std::string_view ALREADY_LOADED = "The sample clients are already loaded.";
// Stands for two labels, one of kind "contact" and one of kind "session"; loading puts them on
// each client and session of the set.
constexpr std::string_view SAMPLE_LABEL = "Sample data";

// Names every object that is a record of the set (the top object and the
// elements of "labels", "clients" and "sessions") and remembers the first
// member given twice in one of them.
class DuplicateWatch {
 public:
  // Called by the JSON parser for each event. A parsed object holds one value per name, so a
  // repeated member can only be noticed here, while parsing. Returning true keeps the value in the
  // result.
  bool operator()(int, nlohmann::detail::parse_event_t event, Json& parsed) {
    using E = nlohmann::detail::parse_event_t;
    switch (event) {
      case E::object_start: {
        // Judged before the new frame is pushed. At the brace of a client, frames_ holds the top
        // object, whose last key is "clients", and the array, so the size is 2. The "fields"
        // object inside that client finds three frames and is no record.
        bool record = frames_.empty() ||
                      (frames_.size() == 2 && !frames_[1].object &&
                       (frames_[0].last_key == "labels" || frames_[0].last_key == "clients" ||
                        frames_[0].last_key == "sessions"));
        frames_.push_back({true, record, {}, {}});
        break;
      }
      case E::array_start: frames_.push_back({false, false, {}, {}}); break;
      case E::object_end:
      case E::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case E::key: {
        // A key comes only inside an object, whose start has pushed a frame, so back() is there.
        Frame& frame = frames_.back();
        std::string key = parsed.get<std::string>();
        // insert() reports false for a name already seen. Names are gathered for records only, and
        // the first repeat is the one kept.
        if (frame.record && !frame.keys.insert(key).second && !duplicate) duplicate = key;
        // Must follow the insert, as it moves the key away. A list opened next is recognised by
        // this name.
        frame.last_key = std::move(key);
        break;
      }
      case E::value: break;
    }
    return true;
  }
  // Read by read_set after the parse; none means no record repeated a member.
  std::optional<std::string> duplicate;

 private:
  struct Frame {
    bool object;
    bool record;
    std::set<std::string> keys;
    std::string last_key;
  };
  // One frame per object or array still open, outermost first.
  std::vector<Frame> frames_;
};

// Reads the members of one record object by name, strictly.
class Record {
 public:
  // `where` is the path that opens each error text, such as "clients[2]".
  Record(const Json& object, std::string where) : object_(object), where_(std::move(where)) {}

  // Null means the member is missing; a member given as JSON null is found and points to that
  // null. The typed readers rely on the difference.
  const Json* find(std::string_view name) const {
    auto it = object_.find(std::string(name));
    return it == object_.end() ? nullptr : &*it;
  }
  Result<std::string> string(std::string_view name) const {
    const Json* v = find(name);
    if (!v) return fail(where_ + " has no \"" + std::string(name) + "\"");
    if (!v->is_string()) return fail(bad(name, "a string"));
    return v->get<std::string>();
  }
  // Missing and null are the same here, but a number is refused and not turned into text.
  Result<std::optional<std::string>> optional_string(std::string_view name) const {
    const Json* v = find(name);
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return fail(bad(name, "a string or null"));
    return std::optional<std::string>(v->get<std::string>());
  }
  // `required` asks for the member, not for content: an empty array passes either way. A null is
  // refused, as it is no array.
  Result<std::vector<std::string>> strings(std::string_view name, bool required = false) const {
    const Json* v = find(name);
    if (!v) {
      if (required) return fail(where_ + " has no \"" + std::string(name) + "\"");
      return std::vector<std::string>();
    }
    if (!v->is_array()) return fail(bad(name, "an array of strings"));
    std::vector<std::string> out;
    for (const Json& item : *v) {
      if (!item.is_string()) return fail(bad(name, "an array of strings"));
      out.push_back(item.get<std::string>());
    }
    return out;
  }
  // Missing means false, while null is an error.
  Result<bool> boolean(std::string_view name) const {
    const Json* v = find(name);
    if (!v) return false;
    if (!v->is_boolean()) return fail(bad(name, "true or false"));
    return v->get<bool>();
  }
  std::string bad(std::string_view name, std::string_view what) const {
    // Gives texts such as "clients[2].emails must be an array of strings".
    return where_ + "." + std::string(name) + " must be " + std::string(what);
  }
  const std::string& where() const { return where_; }

 private:
  // A reference, so the JSON value must outlive the Record.
  const Json& object_;
  std::string where_;
};

// Checks shape only and stops at the first fault. Members it doesn't ask for are ignored; whether
// field names and labels exist is found out in load_sample_set.
Result<ClientIn> read_client(const Json& value, const std::string& where) {
  if (!value.is_object()) return fail(where + " must be an object");
  Record r(value, where);
  ClientIn client;
  auto key = r.string("key");
  if (!key) return fail(key.error());
  client.key = *key;
  const Json* fields = r.find("fields");
  if (!fields) return fail(where + " has no \"fields\"");
  if (!fields->is_object()) return fail(r.bad("fields", "an object"));
  // Passing through the map puts the fields in name order, so they are written in the same order
  // however the text lists them.
  std::map<std::string, Json> sorted;
  for (const auto& [name, v] : fields->items()) sorted[name] = v;
  client.fields.assign(sorted.begin(), sorted.end());
  auto emails = r.strings("emails");
  if (!emails) return fail(emails.error());
  client.emails = *emails;
  if (const Json* emergency = r.find("emergency")) {
    if (!emergency->is_array()) return fail(r.bad("emergency", "an array of objects"));
    for (const Json& item : *emergency) {
      if (!item.is_object()) return fail(r.bad("emergency", "an array of objects"));
      std::vector<std::pair<std::string, std::optional<std::string>>> members;
      for (const char* name : {"name", "relationship", "phone"}) {
        auto it = item.find(name);
        // A member left out is not added at all, so it is never written; one given as null is
        // added as none and is written.
        if (it != item.end()) members.emplace_back(name, json_to_optional_text(*it));
      }
      client.emergency.push_back(std::move(members));
    }
  }
  auto channels = r.strings("channels");
  if (!channels) return fail(channels.error());
  client.channels = *channels;
  auto labels = r.strings("labels");
  if (!labels) return fail(labels.error());
  client.labels = *labels;
  auto consents = r.optional_string("consents_on");
  if (!consents) return fail(consents.error());
  client.consents_on = *consents;
  auto in_bin = r.boolean("in_bin");
  if (!in_bin) return fail(in_bin.error());
  client.in_bin = *in_bin;
  return client;
}

// Takes the keys in "with" as they are; load_sample_set matches them to clients.
Result<SessionIn> read_session(const Json& value, const std::string& where) {
  if (!value.is_object()) return fail(where + " must be an object");
  Record r(value, where);
  SessionIn session;
  auto with = r.strings("with", true);
  if (!with) return fail(with.error());
  session.with = *with;
  auto starts = r.string("starts_at");
  if (!starts) return fail(starts.error());
  session.starts_at = *starts;
  if (const Json* minutes = r.find("minutes"); minutes && !minutes->is_null()) {
    // A number above the int64_t maximum is held as unsigned and would not survive the conversion
    // below, so it is compared as unsigned first. 45 passes; 45.0 is a floating-point number and
    // is refused, as is 9223372036854775808.
    bool fits = minutes->is_number_integer() &&
                (!minutes->is_number_unsigned() ||
                 minutes->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    if (!fits) return fail(r.bad("minutes", "a whole number or null"));
    session.minutes = minutes->get<int64_t>();
  }
  auto attendance = r.optional_string("attendance");
  if (!attendance) return fail(attendance.error());
  session.attendance = *attendance;
  auto labels = r.strings("labels");
  if (!labels) return fail(labels.error());
  session.labels = *labels;
  if (const Json* note = r.find("note")) {
    if (!note->is_string()) return fail(r.bad("note", "a string"));
    session.note = note->get<std::string>();
  }
  auto in_bin = r.boolean("in_bin");
  if (!in_bin) return fail(in_bin.error());
  session.in_bin = *in_bin;
  return session;
}

Result<SampleSet> read_set(std::string_view text) {
  DuplicateWatch watch;
  Json top;
  try {
    // The parser stores its callback by value. Without std::ref it would fill a copy, and
    // watch.duplicate would stay empty.
    top = Json::parse(text, std::ref(watch));
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (watch.duplicate) return fail("the member \"" + *watch.duplicate + "\" is given twice");
  if (!top.is_object()) return fail("the set must be one object");
  SampleSet set;
  // All three lists must be there, though each may be empty. This also makes top["labels"] and the
  // like below plain lookups, since operator[] would add a missing member.
  for (const char* name : {"labels", "clients", "sessions"}) {
    auto it = top.find(name);
    if (it == top.end()) return fail(std::string("the set has no \"") + name + "\"");
    if (!it->is_array()) return fail(std::string("\"") + name + "\" must be an array");
  }
  size_t i = 0;
  for (const Json& label : top["labels"]) {
    // Counts from 0, so the second label is "labels[1]" in error texts.
    std::string where = "labels[" + std::to_string(i++) + "]";
    if (!label.is_object()) return fail(where + " must be an object");
    Record r(label, where);
    auto name = r.string("name");
    if (!name) return fail(name.error());
    auto applies_to = r.string("applies_to");
    if (!applies_to) return fail(applies_to.error());
    set.labels.push_back({*name, *applies_to});
  }
  i = 0;
  for (const Json& client : top["clients"]) {
    auto read = read_client(client, "clients[" + std::to_string(i++) + "]");
    if (!read) return fail(read.error());
    set.clients.push_back(std::move(*read));
  }
  i = 0;
  for (const Json& session : top["sessions"]) {
    auto read = read_session(session, "sessions[" + std::to_string(i++) + "]");
    if (!read) return fail(read.error());
    set.sessions.push_back(std::move(*read));
  }
  return set;
}

// Holds the sample flag for a scope, so that every return path clears it and typed batches
// meanwhile are written as sample. It clears to false and does not restore an earlier value, so
// two of them must not be nested on one Db.
struct SampleFlag {
  explicit SampleFlag(Db& db) : db(db) { db.sample = true; }
  ~SampleFlag() { db.sample = false; }
  Db& db;
};

DbError plain(std::string text) { return DbError::message(std::move(text)); }

using LabelMap = std::map<std::pair<std::string, std::string>, int64_t>;  // (kind, name) -> id

// Matches kind and spelling exactly, while insert_label ignores A to Z case. A set that lists
// "Friend" and uses "friend" fails here.
DbResult<int64_t> sample_label_id(const LabelMap& labels, const std::string& kind, const std::string& name) {
  auto found = labels.find({kind, name});
  if (found == labels.end()) return db_fail(plain("The sample uses a label it doesn't list: " + name));
  return found->second;
}

DbResult<int64_t> sample_client_id(const std::map<std::string, int64_t>& keys, const std::string& key) {
  auto found = keys.find(key);
  if (found == keys.end()) return db_fail(plain("The sample's sessions name someone it doesn't list: " + key));
  return found->second;
}

// Records agreement to both documents at the same time, in one batch.
DbResult<void> insert_sample_consents(Db& db, int64_t client_id, const std::string& agreed_at) {
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    for (const char* document : {"contract", "privacy_policy"}) {
      auto r = run_statement(db,
                             "INSERT INTO consents (contact_id, document, version_date, agreed_at, source) "
                             "VALUES (?1, ?2, '2025-06-01', ?3, 'sample')",
                             {client_id, document, agreed_at});
      if (!r) return r;
    }
    return {};
  });
}

// Evaluates the call once and returns its error from the enclosing function or lambda, which must
// return a DbResult; a success value is dropped. The do-while makes it a single statement, so it
// can follow an if or a for without braces.
#define TRY(expr)                                   \
  do {                                              \
    auto tried_ = (expr);                           \
    if (!tried_) return db_fail(std::move(tried_.error())); \
  } while (0)

// Expects the caller to hold a SampleFlag. Nothing is written until the text has been read in
// full.
DbResult<SampleCounts> load_sample_set(Db& db, std::string_view text) {
  auto read = read_sample_set(text);
  if (!read) return db_fail(plain(read.error()));
  const SampleSet& set = *read;
  auto name_of = [](const ClientIn& client, const char* member) -> std::optional<std::string> {
    for (const auto& [name, value] : client.fields) {
      if (name == member) return json_to_optional_text(value);
    }
    return std::nullopt;
  };
  if (!set.clients.empty()) {
    // Finds a client named like the set's first one whatever its source, in the bin or not, which
    // a count of source 'sample' would miss. IS lets a missing name match NULL.
    auto exists = query_int64(db.connection(),
                              "SELECT EXISTS (SELECT 1 FROM contacts WHERE first_name IS ?1 AND last_name IS ?2)",
                              {name_of(set.clients[0], "first_name"), name_of(set.clients[0], "last_name")});
    if (!exists) return db_fail(std::move(exists.error()));
    if (*exists) return db_fail(plain(std::string(ALREADY_LOADED)));
  }

  // Labels.
  auto existing = list_labels(db);
  // Taken before any insert, because insert_label answers an existing label just as it does a new
  // one. Only this list shows which were there before.
  if (!existing) return db_fail(std::move(existing.error()));
  std::set<int64_t> existing_ids;
  for (const Label& label : *existing) existing_ids.insert(label.id);
  std::vector<LabelIn> wanted = set.labels;
  wanted.push_back({std::string(SAMPLE_LABEL), "contact"});
  wanted.push_back({std::string(SAMPLE_LABEL), "session"});
  std::vector<int64_t> created;
  LabelMap label_map;
  for (const LabelIn& label : wanted) {
    auto made = insert_label(db, label.name, label.applies_to);
    if (!made) return db_fail(std::move(made.error()));
    // Keeps labels that were there already out of the removal list. If the set lists "Family" and
    // "family" for one kind, both give the same id, which is recorded once.
    if (!existing_ids.contains(made->id) && std::find(created.begin(), created.end(), made->id) == created.end()) {
      created.push_back(made->id);
    }
    // Keyed by the set's own spelling, which may differ in case from the stored name, because
    // clients and sessions look labels up by it.
    label_map[{label.applies_to, label.name}] = made->id;
  }
  std::string created_text;
  // Ids 4 and 9 become "4,9", the form parse_setting_ids reads; no new labels give an empty text.
  for (size_t i = 0; i < created.size(); ++i) created_text += (i ? "," : "") + std::to_string(created[i]);
  // Stored before the first client, so the created labels are on record even if a later step
  // fails.
  TRY(put_setting(db, ChangeSource::Typed, "sample_label_ids", created_text));

  // Clients.
  std::map<std::string, int64_t> keys;
  for (const ClientIn& client : set.clients) {
    auto id = insert_client(db, name_of(client, "first_name"), name_of(client, "last_name"));
    if (!id) return db_fail(std::move(id.error()));
    // Marked right after the insert: count_sample_clients and remove_sample_data find the client
    // by this source alone.
    TRY(typed_batch(db, [&](Db& db) {
      return run_statement(db, "UPDATE contacts SET source = 'sample' WHERE id = ?1", {*id});
    }));
    auto sample_label = sample_label_id(label_map, "contact", std::string(SAMPLE_LABEL));
    if (!sample_label) return db_fail(std::move(sample_label.error()));
    TRY(toggle_client_label(db, *id, *sample_label, true));
    for (const auto& [name, value] : client.fields) {
      // Both names went in with insert_client.
      if (name == "first_name" || name == "last_name") continue;
      if (!client_field_index(name)) return db_fail(plain(name + " isn't a client field."));
      TRY(write_client_field(db, *id, name, json_to_optional_text(value)));
    }
    for (const std::string& email : client.emails) TRY(add_email(db, *id, email));
    for (const auto& members : client.emergency) {
      // The row comes first and its members follow one by one, as the field writer needs the new
      // id.
      auto contact = insert_emergency_contact(db, *id);
      if (!contact) return db_fail(std::move(contact.error()));
      for (const auto& [name, value] : members) TRY(write_emergency_contact_field(db, *contact, name, value));
    }
    for (const std::string& channel : client.channels) TRY(toggle_channel(db, *id, channel, true));
    for (const std::string& label : client.labels) {
      auto label_id = sample_label_id(label_map, "contact", label);
      if (!label_id) return db_fail(std::move(label_id.error()));
      TRY(toggle_client_label(db, *id, *label_id, true));
    }
    // consents_on is a day without a time, so noon UTC is added to make a full timestamp.
    if (client.consents_on) TRY(insert_sample_consents(db, *id, *client.consents_on + "T12:00:00.000Z"));
    // Lets the sessions below name this client by its key in the set.
    keys[client.key] = *id;
  }

  // Sessions.
  for (const SessionIn& session : set.sessions) {
    // read_session lets an empty "with" through, and front() below needs an element.
    if (session.with.empty()) return db_fail(plain("A sample session has nobody in it."));
    auto first = sample_client_id(keys, session.with.front());
    if (!first) return db_fail(std::move(first.error()));
    auto id = insert_session(db, *first, session.starts_at);
    if (!id) return db_fail(std::move(id.error()));
    // Starts at 1 because the first person came in with insert_session.
    for (size_t i = 1; i < session.with.size(); ++i) {
      auto other = sample_client_id(keys, session.with[i]);
      if (!other) return db_fail(std::move(other.error()));
      TRY(toggle_attendee(db, *id, *other, true));
    }
    std::optional<std::string> minutes;
    if (session.minutes) minutes = std::to_string(*session.minutes);
    // Written even when the set gives none, so the set decides the value and not what
    // insert_session left there. The same goes for attendance.
    TRY(write_session_field(db, *id, "duration_minutes", minutes));
    TRY(write_session_field(db, *id, "attendance", session.attendance));
    std::vector<std::string> label_names = {std::string(SAMPLE_LABEL)};
    label_names.insert(label_names.end(), session.labels.begin(), session.labels.end());
    for (const std::string& label : label_names) {
      auto label_id = sample_label_id(label_map, "session", label);
      if (!label_id) return db_fail(std::move(label_id.error()));
      TRY(toggle_session_label(db, *id, *label_id, true));
    }
    if (!session.note.empty()) {
      // Needed for the id of the session's note, which insert_session does not return.
      auto record = load_session(db, *id);
      if (!record) return db_fail(std::move(record.error()));
      // The text takes the same way as typed text, first as a draft and then committed.
      TRY(write_note_draft(db, record->note.id, session.note));
      TRY(commit_note_draft(db, record->note.id));
    }
    if (session.in_bin) TRY(set_session_binned(db, *id, false));
  }

  // A second pass over the clients, so that the sessions naming them are already written when the
  // bin calls come.
  for (const ClientIn& client : set.clients) {
    if (client.in_bin) TRY(set_client_binned(db, keys[client.key], false));
  }
  // Counted from the set, not from the database.
  return SampleCounts{static_cast<int64_t>(set.clients.size()), static_cast<int64_t>(set.sessions.size())};
}

DbResult<void> remove_unused_sample_labels(Db& db, const std::vector<int64_t>& ids) {
  for (int64_t id : ids) {
    // A label may have been put on other clients or sessions since loading; any use left in either
    // table keeps it.
    auto used = query_int64(db.connection(),
                            "SELECT EXISTS (SELECT 1 FROM contact_labels WHERE label_id = ?1) "
                            "OR EXISTS (SELECT 1 FROM session_labels WHERE label_id = ?1)",
                            {id});
    if (!used) return db_fail(std::move(used.error()));
    if (*used) continue;
    (void)remove_label(db, id);  // a label that must stay (the executor lists') stays
  }
  // Dropped even when some labels stayed, so from then on those count as ordinary labels.
  return delete_setting(db, ChangeSource::Typed, "sample_label_ids");
}

// Counts sessions in the bin too, as remove_sample_data compares totals.
DbResult<int64_t> count_sessions(Db& db) { return query_int64(db.connection(), "SELECT count(*) FROM sessions"); }

}  // namespace

Json sample_counts_json(const SampleCounts& counts) {
  Json out = Json::object();
  out["clients"] = counts.clients;
  out["sessions"] = counts.sessions;
  return out;
}

Result<SampleSet> read_sample_set(std::string_view text) {
  auto set = read_set(text);
  if (!set) return fail("The sample data can't be read: " + set.error());
  return set;
}

// Null gives none, a string its own text, and other values their JSON text: 45 becomes "45" and
// true becomes "true".
std::optional<std::string> json_to_optional_text(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// Skips pieces that are no number and leaves `position` behind the piece it used. With "4, x,9"
// the first call answers 4 and leaves 2; the second passes over "x", answers 9 and leaves 7,
// beyond the size of 6, so a third gives none.
std::optional<int64_t> next_setting_id(std::string_view text, size_t& position) {
  while (position <= text.size()) {
    size_t comma = text.find(',', position);
    size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string piece = trim_white_space(text.substr(position, end - position));
    position = end + 1;
    if (auto id = parse_decimal_i64(piece)) return id;
  }
  return std::nullopt;
}

// Keeps the order and any repeats of the text. The loop ends because each step moves `position`
// forward.
std::vector<int64_t> parse_setting_ids(std::string_view text) {
  std::vector<int64_t> ids;
  size_t position = 0;
  while (auto id = next_setting_id(text, position)) ids.push_back(*id);
  return ids;
}

DbResult<int64_t> count_sample_clients(Db& db) {
  return query_int64(db.connection(), "SELECT count(*) FROM contacts WHERE source = 'sample'");
}

// Refuses while even one sample client remains, including one in the bin. The flag is set only
// after that check and lasts until loading returns.
DbResult<SampleCounts> load_sample_data(Db& db, std::string_view text) {
  auto count = count_sample_clients(db);
  if (!count) return db_fail(std::move(count.error()));
  if (*count >= 1) return db_fail(plain(std::string(ALREADY_LOADED)));
  SampleFlag flag(db);
  return load_sample_set(db, text);
}

DbResult<SampleCounts> remove_sample_data(Db& db) {
  // Taken before erasing, because no session is erased by name here: the number removed is the
  // difference of two totals, so 12 before and 9 after answer 3.
  auto before = count_sessions(db);
  if (!before) return db_fail(std::move(before.error()));
  std::vector<int64_t> ids;
  {
    // The ids are collected first and the statement ends with its block, so no query is still
    // reading contacts while its rows are erased.
    auto st = Statement::prepare(db.connection(), "SELECT id FROM contacts WHERE source = 'sample'");
    if (!st) return db_fail(std::move(st.error()));
    auto done = for_each_row(*st, [&](Statement& row) { ids.push_back(row.column_int64(0)); });
    if (!done) return db_fail(std::move(done.error()));
  }
  // Clients go before labels, since a label is removed only once nothing carries it.
  for (int64_t id : ids) TRY(erase_record(db, "contacts", id, "sample"));
  auto stored = get_setting(db, "sample_label_ids");
  if (!stored) return db_fail(std::move(stored.error()));
  // A missing setting reads as no labels, so removal also works when there is nothing to clean up.
  std::vector<int64_t> label_ids = parse_setting_ids(stored->value_or(std::string()));
  {
    SampleFlag flag(db);
    TRY(remove_unused_sample_labels(db, label_ids));
  }
  auto after = count_sessions(db);
  if (!after) return db_fail(std::move(after.error()));
  return SampleCounts{static_cast<int64_t>(ids.size()), *before - *after};
}

}  // namespace orrimel
