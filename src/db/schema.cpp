/*
 * Holds the SQL of the schema and brings a database from the version it has up to the current one.
 * migrate_schema reads the stored version and runs the missing steps in order. Steps 1 to 7 each
 * run a script in a transaction of their own, and those that add or change audited tables then
 * create the audit triggers. Step 8 goes through write_batch because it also rewrites stored fees.
 * The generated triggers copy rows as JSON into change_log, with the source and batch id that
 * app_context holds at that moment.
 */
#include "db/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"

namespace orrimel {

namespace {

// A macro, so that the literal joins the raw strings around it at compile time. SQLite requires
// the outer parentheses for an expression used as DEFAULT. The result is fixed-width UTC text such
// as 2024-05-01T09:30:00.000Z, so comparing two texts compares the times.
#define NOW "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"

// A note may lack both session and contact only while it is in the bin. The CHECK on app_context
// keeps it to the one row that the triggers read. Entries of change_log can be updated only while
// the source is 'seal' or 'erasure' and can't be deleted under any source. An intake submission
// outlives its contact and merely loses the reference. The settings are inserted before audit
// triggers exist, so they leave no log entries.
constexpr std::string_view SCRIPT_1 = R"sql(
CREATE TABLE contacts (
  id INTEGER PRIMARY KEY,
  title TEXT,
  first_name TEXT,
  last_name TEXT,
  pronouns TEXT,
  date_of_birth TEXT,
  mobile TEXT,
  other_phone TEXT,
  address_1 TEXT,
  address_2 TEXT,
  city TEXT,
  county TEXT,
  postcode TEXT,
  country TEXT,
  gp_name TEXT,
  gp_address TEXT,
  medical_notes TEXT,
  anything_else TEXT,
  default_fee TEXT,
  source TEXT,
  legacy_id INTEGER UNIQUE,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  deleted_at TEXT
);

CREATE TABLE contact_emails (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  is_primary INTEGER NOT NULL DEFAULT 0 CHECK (is_primary IN (0, 1)),
  legacy_id INTEGER,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  UNIQUE (contact_id, email)
);
CREATE UNIQUE INDEX one_primary_email ON contact_emails (contact_id) WHERE is_primary = 1;

CREATE TABLE emergency_contacts (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  name TEXT,
  relationship TEXT,
  phone TEXT,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(
);

CREATE TABLE contact_channels (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  channel TEXT NOT NULL CHECK (channel IN ('sms', 'facetime_imessage', 'whatsapp', 'phone')),
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  UNIQUE (contact_id, channel)
);

CREATE TABLE consents (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  document TEXT NOT NULL CHECK (document IN ('contract', 'privacy_policy')),
  version_date TEXT,
  agreed_at TEXT NOT NULL,
  source TEXT,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(
);

CREATE TABLE labels (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  colour TEXT,
  applies_to TEXT NOT NULL CHECK (applies_to IN ('contact', 'session')),
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  UNIQUE (name, applies_to)
);

CREATE TABLE contact_labels (
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  label_id INTEGER NOT NULL REFERENCES labels(id) ON DELETE CASCADE,
  added_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  PRIMARY KEY (contact_id, label_id)
);

CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  starts_at TEXT NOT NULL,
  duration_minutes INTEGER CHECK (duration_minutes IS NULL OR duration_minutes > 0),
  attendance TEXT CHECK (attendance IS NULL OR attendance IN ('attended', 'cancelled', 'did_not_attend')),
  legacy_id INTEGER UNIQUE,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  deleted_at TEXT
);
CREATE INDEX sessions_starts_at ON sessions (starts_at);

CREATE TABLE session_attendees (
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  PRIMARY KEY (session_id, contact_id)
);
CREATE INDEX session_attendees_contact ON session_attendees (contact_id);

CREATE TABLE session_labels (
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  label_id INTEGER NOT NULL REFERENCES labels(id) ON DELETE CASCADE,
  PRIMARY KEY (session_id, label_id)
);

CREATE TABLE notes (
  id INTEGER PRIMARY KEY,
  session_id INTEGER REFERENCES sessions(id) ON DELETE CASCADE,
  contact_id INTEGER REFERENCES contacts(id) ON DELETE CASCADE,
  title TEXT,
  body TEXT NOT NULL DEFAULT '',
  legacy_id INTEGER UNIQUE,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  deleted_at TEXT,
  CHECK (session_id IS NOT NULL OR contact_id IS NOT NULL OR deleted_at IS NOT NULL)
);
CREATE INDEX notes_session ON notes (session_id);
CREATE INDEX notes_contact ON notes (contact_id);

CREATE TABLE timeline (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  occurred_at TEXT NOT NULL,
  type TEXT NOT NULL,
  summary TEXT,
  detail TEXT,
  legacy_id INTEGER UNIQUE,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(
);
CREATE INDEX timeline_contact ON timeline (contact_id, occurred_at);

CREATE TABLE intake_submissions (
  id INTEGER PRIMARY KEY,
  remote_id TEXT NOT NULL UNIQUE,
  received_at TEXT NOT NULL,
  payload TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'imported', 'discarded', 'spam')),
  contact_id INTEGER REFERENCES contacts(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  deleted_at TEXT
);

CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE field_reference (
  field TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  hint TEXT,
  guidance TEXT,
  example TEXT,
  in_export INTEGER NOT NULL DEFAULT 1 CHECK (in_export IN (0, 1)),
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(
);

CREATE TABLE change_log (
  id INTEGER PRIMARY KEY,
  at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  table_name TEXT NOT NULL,
  row_id INTEGER NOT NULL,
  action TEXT NOT NULL CHECK (action IN ('insert', 'update', 'delete')),
  fields TEXT,
  before TEXT,
  after TEXT,
  source TEXT NOT NULL,
  batch_id TEXT,
  erased INTEGER NOT NULL DEFAULT 0 CHECK (erased IN (0, 1)),
  content_hash TEXT,
  prev_hash TEXT,
  hash TEXT
);
CREATE INDEX change_log_row ON change_log (table_name, row_id);
CREATE INDEX change_log_unsealed ON change_log (id) WHERE hash IS NULL;

CREATE TABLE erasures (
  id INTEGER PRIMARY KEY,
  at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  table_name TEXT NOT NULL,
  row_id INTEGER NOT NULL
);

CREATE TABLE app_context (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  source TEXT NOT NULL DEFAULT 'system',
  batch_id TEXT
);
INSERT INTO app_context (id, source) VALUES (1, 'system');

CREATE TRIGGER change_log_no_update BEFORE UPDATE ON change_log
WHEN (SELECT source FROM app_context WHERE id = 1) NOT IN ('seal', 'erasure')
BEGIN
  SELECT RAISE(ABORT, 'change_log is append-only');
END;

CREATE TRIGGER change_log_no_delete BEFORE DELETE ON change_log
BEGIN
  SELECT RAISE(ABORT, 'change_log is append-only');
END;

INSERT INTO settings (key, value) VALUES ('retention_years', '7');
INSERT INTO settings (key, value) VALUES ('auto_lock_minutes', '10');
INSERT INTO settings (key, value) VALUES ('bin_days', '30');

CREATE VIEW retention_due AS
SELECT c.id AS contact_id, max(s.starts_at) AS last_session_at
FROM contacts c
JOIN session_attendees a ON a.contact_id = c.id
JOIN sessions s ON s.id = a.session_id AND s.deleted_at IS NULL
WHERE c.deleted_at IS NULL
GROUP BY c.id
HAVING max(s.starts_at) < strftime('%Y-%m-%dT%H:%M:%fZ', 'now',
  '-' || COALESCE((SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'retention_years'), 7) || ' years');

PRAGMA user_version = 1;
)sql";

// The note's id is the primary key, so a note has at most one draft, which goes when the note is
// deleted. Step 2 creates no audit triggers, so drafts never reach change_log.
constexpr std::string_view SCRIPT_2 = R"sql(
CREATE TABLE note_drafts (
  note_id INTEGER PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  saved_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(
);
PRAGMA user_version = 2;
)sql";

// Export records cascade away with their client, and in version 4 the stored document goes with
// its export.
constexpr std::string_view SCRIPT_3 = R"sql(
CREATE TABLE exports (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  exported_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  reason TEXT NOT NULL,
  requested_by TEXT NOT NULL,
  recipient TEXT NOT NULL,
  include_notes INTEGER NOT NULL CHECK (include_notes IN (0, 1)),
  show_names INTEGER NOT NULL CHECK (show_names IN (0, 1)),
  sessions INTEGER NOT NULL
);
CREATE INDEX exports_contact ON exports (contact_id, exported_at);
PRAGMA user_version = 3;
)sql";

constexpr std::string_view SCRIPT_4 = R"sql(
CREATE TABLE export_documents (
  export_id INTEGER PRIMARY KEY REFERENCES exports(id) ON DELETE CASCADE,
  html TEXT NOT NULL
);
PRAGMA user_version = 4;
)sql";

// AUTOINCREMENT keeps the id of a deleted list or executor from being given out again. Deleting a
// list removes its executors, but log rows stay with list_id set to NULL, which is why they carry
// their own executors text.
constexpr std::string_view SCRIPT_5 = R"sql(
CREATE TABLE executor_lists (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  folder TEXT,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(
);
CREATE TABLE executors (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  list_id INTEGER NOT NULL REFERENCES executor_lists(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  updated_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(
);
CREATE INDEX executors_list ON executors (list_id);
CREATE TABLE executor_list_log (
  id INTEGER PRIMARY KEY,
  list_id INTEGER REFERENCES executor_lists(id) ON DELETE SET NULL,
  executors TEXT NOT NULL,
  at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  event TEXT NOT NULL CHECK (event IN ('written', 'removed')),
  clients INTEGER,
  file TEXT NOT NULL
);
CREATE INDEX executor_list_log_at ON executor_list_log (at);
PRAGMA user_version = 5;
)sql";

// A session has at most one link, and one occurrence of an event can belong to only one session.
// Like note_drafts, this table gets no audit triggers.
constexpr std::string_view SCRIPT_6 = R"sql(
CREATE TABLE session_calendar_links (
  session_id INTEGER PRIMARY KEY REFERENCES sessions(id) ON DELETE CASCADE,
  event_id TEXT NOT NULL,
  occurrence_start TEXT NOT NULL,
  linked_at TEXT NOT NULL DEFAULT )sql" NOW R"sql(,
  UNIQUE (event_id, occurrence_start)
);
PRAGMA user_version = 6;
)sql";

// The LEFT JOINs bring in clients without a live session, whose time runs from created_at. The bin
// test on sessions stands in the ON clause because in WHERE it would drop clients whose sessions
// are all binned. A client kept until a later time is left out. The period is retention_months if
// set, else retention_years times 12, else 84: with years at '7' and no months, the limit is '-84
// months' from now.
constexpr std::string_view SCRIPT_7 = R"sql(
ALTER TABLE contacts ADD COLUMN retention_kept_until TEXT;
DROP VIEW retention_due;
CREATE VIEW retention_due AS
SELECT c.id AS contact_id,
       max(s.starts_at) AS last_session_at,
       COALESCE(max(s.starts_at), c.created_at) AS since
FROM contacts c
LEFT JOIN session_attendees a ON a.contact_id = c.id
LEFT JOIN sessions s ON s.id = a.session_id AND s.deleted_at IS NULL
WHERE c.deleted_at IS NULL
  AND (c.retention_kept_until IS NULL
       OR c.retention_kept_until <= strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
GROUP BY c.id
HAVING since < strftime('%Y-%m-%dT%H:%M:%fZ', 'now',
  '-' || COALESCE((SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'retention_months'),
                  (SELECT CAST(value AS INTEGER) * 12 FROM settings WHERE key = 'retention_years'),
                  84) || ' months');
PRAGMA user_version = 7;
)sql";

#undef NOW

// A trigger's column list is fixed when it is created, so a new column in contacts is not logged
// until the triggers are dropped and made again. There is no IF EXISTS: the drop fails if step 1's
// triggers are missing.
constexpr std::string_view DROP_CONTACT_TRIGGERS =
    "DROP TRIGGER audit_contacts_insert; DROP TRIGGER audit_contacts_update; "
    "DROP TRIGGER audit_contacts_delete;";

constexpr std::array<std::string_view, 1> CONTACTS_ONLY = {"contacts"};

// A column name as a double-quoted identifier.
std::string quoted_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // A quote inside the name is doubled, so a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Text as a single-quoted SQL string, with inner quotes doubled: it's becomes 'it''s'.
std::string quoted_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// json_object('a', OLD."a", 'b', OLD."b", ...) in PRAGMA table_info order.
std::string row_json(const std::vector<std::string>& columns, std::string_view row) {
  std::string out = "json_object(";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted_literal(columns[i]);
    out += ", ";
    out += row;
    out += ".";
    out += quoted_identifier(columns[i]);
  }
  out += ")";
  return out;
}

// Accepts digits, optionally followed by one comma or point and one or two digits. "45", "45.5"
// and "45,00" pass. "1,200" fails because three digits follow the separator, and "45." and ".50"
// fail because one side is empty.
bool is_amount(std::string_view s) {
  if (s.empty()) return false;
  size_t sep = s.find_first_of(",.");
  std::string_view whole = s.substr(0, sep);
  auto all_digits = [](std::string_view p) {
    return !p.empty() && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!all_digits(whole)) return false;
  if (sep == std::string_view::npos) return true;
  std::string_view fraction = s.substr(sep + 1);
  return fraction.size() <= 2 && all_digits(fraction);
}

}  // namespace

// Step 8 has no script because migrate_to_v8 does it in code; any number outside 1 to 7 gives an
// empty text.
std::string_view schema_script(int version) {
  switch (version) {
    case 1: return SCRIPT_1;
    case 2: return SCRIPT_2;
    case 3: return SCRIPT_3;
    case 4: return SCRIPT_4;
    case 5: return SCRIPT_5;
    case 6: return SCRIPT_6;
    case 7: return SCRIPT_7;
    default: return {};
  }
}

// Creates three triggers per table, for insert, update and delete. Tables are handled one after
// another, so a failure can leave earlier ones with triggers; the callers here run it inside a
// transaction or batch. It must run after the table has its final columns. A table that already
// has its triggers fails, since CREATE TRIGGER has no IF NOT EXISTS.
DbResult<void> create_audit_triggers(sqlite3* connection,
                                     std::span<const std::string_view> tables) {
  for (std::string_view table : tables) {
    // Only names from the constant table ever reach the SQL text.
    auto known = std::find(AUDITED_TABLES.begin(), AUDITED_TABLES.end(), table);
    if (known == AUDITED_TABLES.end()) {
      return db_fail(DbError::sqlite("no audited table: " + std::string(table)));
    }
    std::string name(*known);

    std::vector<std::string> columns;
    {
      auto info = Statement::prepare(connection, "SELECT name FROM pragma_table_info(?1)");
      if (!info) return db_fail(info.error());
      info->bind_all({name});
      for (;;) {
        auto more = info->step();
        if (!more) return db_fail(more.error());
        if (!*more) break;
        columns.push_back(info->column_text(0));
      }
    }
    if (columns.empty()) return db_fail(DbError::sqlite("no such table: " + name));

    const std::string old_json = row_json(columns, "OLD");
    const std::string new_json = row_json(columns, "NEW");
    // These subqueries become part of the trigger text and are evaluated when a trigger fires, so
    // each entry gets the source and batch current at that write.
    const std::string context =
        "(SELECT source FROM app_context WHERE id = 1), "
        "(SELECT batch_id FROM app_context WHERE id = 1)";
    const std::string insert_into =
        "INSERT INTO change_log (table_name, row_id, action, before, after, source, batch_id) "
        "VALUES ('" + name + "', ";
    std::string sql;
    sql += "CREATE TRIGGER audit_" + name + "_insert AFTER INSERT ON " + name + " BEGIN " +
           insert_into + "NEW.rowid, 'insert', NULL, " + new_json + ", " + context + "); END;\n";
    // Comparing the two JSON texts keeps an update that changes no column value out of the log.
    sql += "CREATE TRIGGER audit_" + name + "_update AFTER UPDATE ON " + name + " WHEN " +
           old_json + " IS NOT " + new_json + " BEGIN " + insert_into + "NEW.rowid, 'update', " +
           old_json + ", " + new_json + ", " + context + "); END;\n";
    sql += "CREATE TRIGGER audit_" + name + "_delete AFTER DELETE ON " + name + " BEGIN " +
           insert_into + "OLD.rowid, 'delete', " + old_json + ", NULL, " + context + "); END;\n";
    auto created = exec_script(connection, sql);
    if (!created) return created;
  }
  return {};
}

// Splits a fee text into amount and currency code. "£45.50" and "45.50 £" both give "45.50" with
// GBP. "45" has no sign and "£45 per hour" has more than an amount beside it, so both come back
// trimmed but otherwise whole, with no currency.
MoneyText parse_money_text(std::string_view text) {
  const std::string trimmed = trim_white_space(text);
  struct Symbol {
    std::string_view sign;
    const char* code;
  };
  static constexpr Symbol symbols[] = {{"\u00a3", "GBP"}, {"\u20ac", "EUR"}};
  for (const auto& symbol : symbols) {
    std::string_view beside;
    if (trimmed.starts_with(symbol.sign)) {
      // sign.size() counts bytes, not characters: in UTF-8 the pound sign takes two and the euro
      // sign three.
      beside = std::string_view(trimmed).substr(symbol.sign.size());
    } else if (trimmed.ends_with(symbol.sign)) {
      beside = std::string_view(trimmed).substr(0, trimmed.size() - symbol.sign.size());
    } else {
      continue;
    }
    std::string rest = trim_white_space(beside);
    if (is_amount(rest)) return MoneyText{std::move(rest), std::string(symbol.code)};
  }
  return MoneyText{trimmed, std::nullopt};
}

// Adds fee_currency and fills it for stored fees. found is the version before the whole migration
// began, not the version just before this step, which is how a new database is told from an
// existing one.
DbResult<void> migrate_to_v8(Db& db, int64_t found) {
  return write_batch(db, ChangeSource::System, [&](Db& db) -> DbResult<void> {
    sqlite3* c = db.connection();
    auto added = exec_script(c, "ALTER TABLE contacts ADD COLUMN fee_currency TEXT");
    if (!added) return added;
    // The triggers are rebuilt before any fee is changed, so the log entries of the updates below
    // already include fee_currency.
    auto dropped = exec_script(c, DROP_CONTACT_TRIGGERS);
    if (!dropped) return dropped;
    auto created = create_audit_triggers(c, CONTACTS_ONLY);
    if (!created) return created;

    // A database created in this run has found = 0 and skips the conversion.
    if (found >= 1) {
      auto currency = execute(c,
                              "INSERT INTO settings (key, value) VALUES ('default_currency', 'GBP') "
                              "ON CONFLICT(key) DO NOTHING");
      if (!currency) return db_fail(currency.error());

      auto fee = query_optional_text(c, "SELECT value FROM settings WHERE key = 'default_fee'");
      if (!fee) return db_fail(fee.error());
      if (*fee) {
        MoneyText money = parse_money_text(**fee);
        // An empty currency compares unequal to "GBP", so a default fee without a pound sign, such
        // as "45", stays as it is.
        if (money.currency == "GBP") {
          auto put = execute(c, "UPDATE settings SET value = ?1 WHERE key = 'default_fee'",
                             {money.amount});
          if (!put) return db_fail(put.error());
        }
      }

      struct Fee {
        int64_t id;
        std::string text;
      };
      // The fees are collected before any update because the updates set fee_currency, which the
      // query itself filters on.
      std::vector<Fee> fees;
      {
        auto select = Statement::prepare(
            c, "SELECT id, default_fee FROM contacts "
               "WHERE default_fee IS NOT NULL AND fee_currency IS NULL ORDER BY id");
        if (!select) return db_fail(select.error());
        for (;;) {
          auto more = select->step();
          if (!more) return db_fail(more.error());
          if (!*more) break;
          fees.push_back({select->column_int64(0), select->column_text(1)});
        }
      }
      auto update = Statement::prepare(
          c, "UPDATE contacts SET default_fee = ?1, fee_currency = 'GBP' WHERE id = ?2");
      if (!update) return db_fail(update.error());
      for (const auto& f : fees) {
        MoneyText money = parse_money_text(f.text);
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        update->reset();
        // Each contact selected gets GBP as its currency, but the text is shortened only if it
        // parsed as pounds: "£60" becomes "60", while "45" or a free text is written back
        // unchanged.
        update->bind_all({money.currency == "GBP" ? money.amount : f.text, f.id});
        auto done = update->run();
        if (!done) return db_fail(done.error());
      }
    }
    auto version = exec_script(c, "PRAGMA user_version = 8");
    if (!version) return version;
    return {};
  });
}

// Runs one step so that script, triggers and version number commit together or not at all. Step 8
// branches off before BEGIN because SQLite transactions don't nest and write_batch handles its
// own.
DbResult<void> apply_schema_step(Db& db, int step, int64_t found) {
  if (step == 8) return migrate_to_v8(db, found);
  if (step < 1 || step > 7) return db_fail(DbError::sqlite("Invalid schema step"));
  sqlite3* c = db.connection();
  auto begun = exec_script(c, "BEGIN DEFERRED");
  if (!begun) return begun;
  auto fail_step = [&](DbError error) -> DbResult<void> {
    // Some SQLite errors end the transaction by themselves, so the rollback applies only if one is
    // still open.
    rollback_if_open(c);
    return db_fail(std::move(error));
  };
  auto script = exec_script(c, schema_script(step));
  if (!script) return fail_step(script.error());
  DbResult<void> triggers;
  switch (step) {
    case 1:
      // The ranges are positions in AUDITED_TABLES: 0 to 14 exist after step 1, 15 is exports, 16
      // is export_documents and 17 to 19 are the executor tables. Inserting or reordering names
      // there would make a step ask for a table that doesn't exist yet.
      triggers = create_audit_triggers(c, std::span(AUDITED_TABLES).first(15));
      break;
    case 3:
      triggers = create_audit_triggers(c, std::span(AUDITED_TABLES).subspan(15, 1));
      break;
    case 4:
      triggers = create_audit_triggers(c, std::span(AUDITED_TABLES).subspan(16, 1));
      break;
    case 5:
      triggers = create_audit_triggers(c, std::span(AUDITED_TABLES).subspan(17, 3));
      break;
    case 7: {
      // Step 7 added retention_kept_until to contacts, so its triggers are made again with that
      // column.
      auto dropped = exec_script(c, DROP_CONTACT_TRIGGERS);
      if (!dropped) return fail_step(dropped.error());
      triggers = create_audit_triggers(c, CONTACTS_ONLY);
      break;
    }
    default:
      break;
  }
  if (!triggers) return fail_step(triggers.error());
  // The step's number; a constant chosen from 1..7, never outside text.
  static constexpr const char* SET_VERSION[] = {
      "", "PRAGMA user_version = 1", "PRAGMA user_version = 2", "PRAGMA user_version = 3",
      "PRAGMA user_version = 4", "PRAGMA user_version = 5", "PRAGMA user_version = 6",
      "PRAGMA user_version = 7"};
  auto version = exec_script(c, SET_VERSION[step]);
  if (!version) return fail_step(version.error());
  auto committed = exec_script(c, "COMMIT");
  // A COMMIT that fails, for instance because the database is busy, can leave the transaction
  // open.
  if (!committed) return fail_step(committed.error());
  return {};
}

// Each step commits by itself, so after a failure the database stays at the last completed step
// and the next call goes on from there.
DbResult<void> migrate_schema(Db& db) {
  auto version = read_schema_version(db.connection());
  if (!version) return db_fail(version.error());
  int64_t found = *version;
  // The limit is one past the last step apply_schema_step knows, so adding a step means raising it
  // too.
  if (found >= 9) return db_fail(DbError::too_new(found));
  // A stored version of 5 starts with step 6. A new database has 0 and starts with step 1; a
  // negative version is treated the same way.
  for (int64_t step = std::max<int64_t>(found, 0) + 1; step <= SCHEMA_VERSION; ++step) {
    auto applied = apply_schema_step(db, static_cast<int>(step), found);
    if (!applied) return applied;
  }
  return {};
}

}  // namespace orrimel
