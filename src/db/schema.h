// The database schema: versions 1 to 7 as SQL scripts carried by the
// program, version 8 in code, and the audit triggers generated from each
// record table's columns. open_and_migrate brings every database it opens
// to SCHEMA_VERSION before anything else reads it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/error.h"

struct sqlite3;

namespace orrimel {

class Db;

inline constexpr int64_t SCHEMA_VERSION = 8;

// The change-logged record tables, in their fixed order.
inline constexpr std::array<std::string_view, 20> AUDITED_TABLES = {
    "contacts",       "contact_emails",   "emergency_contacts", "contact_channels",
    "consents",       "labels",           "contact_labels",     "sessions",
    "session_attendees", "session_labels", "notes",             "timeline",
    "intake_submissions", "settings",     "field_reference",    "exports",
    "export_documents", "executor_lists", "executors",          "executor_list_log"};

// Brings the database to SCHEMA_VERSION, one transaction per step. A failed
// step is rolled back; earlier steps stay committed.
DbResult<void> migrate_schema(Db& db);

// Runs one migration step (1 to 8) in its own transaction, ending with
// user_version = step. `found` is the version at open (used by step 8).
DbResult<void> apply_schema_step(Db& db, int step, int64_t found);

// The SQL script of versions 1 to 7 (empty for other numbers).
std::string_view schema_script(int version);

// Creates the three audit triggers of each named table, in order, from its
// PRAGMA table_info, inside the caller's transaction. Names must come from
// AUDITED_TABLES.
DbResult<void> create_audit_triggers(sqlite3* connection, std::span<const std::string_view> tables);

// The version 8 step: fee currencies (a write batch with source system).
DbResult<void> migrate_to_v8(Db& db, int64_t found);

struct MoneyText {
  std::string amount;
  std::optional<std::string> currency;
  bool operator==(const MoneyText&) const = default;
};

// Reads a fee written with a pound or euro sign: "£80" -> ("80", "GBP"),
// "80.50 €" -> ("80.50", "EUR"); anything else stays as written with no
// currency.
MoneyText parse_money_text(std::string_view text);

}  // namespace orrimel
