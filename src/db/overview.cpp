/*
 * Gathers a summary of the open database and writes it as JSON. database_overview runs one count
 * per listed table, then reads the cipher and schema versions and verifies the change log with the
 * database key; the two write functions only turn the resulting structs into JSON. A failed count,
 * schema read or verification call ends the whole overview with that error.
 */
#include "db/overview.h"

#include <array>

#include "db/db.h"
#include "db/schema.h"
#include "db/statement.h"

namespace orrimel {

namespace {

// One constant statement per counted table, in the overview's order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> COUNTS = {{
    {"contacts", "SELECT count(*) FROM contacts"},
    {"contact_emails", "SELECT count(*) FROM contact_emails"},
    {"emergency_contacts", "SELECT count(*) FROM emergency_contacts"},
    {"contact_channels", "SELECT count(*) FROM contact_channels"},
    {"consents", "SELECT count(*) FROM consents"},
    {"labels", "SELECT count(*) FROM labels"},
    {"contact_labels", "SELECT count(*) FROM contact_labels"},
    {"sessions", "SELECT count(*) FROM sessions"},
    {"session_attendees", "SELECT count(*) FROM session_attendees"},
    {"session_labels", "SELECT count(*) FROM session_labels"},
    {"notes", "SELECT count(*) FROM notes"},
    {"timeline", "SELECT count(*) FROM timeline"},
    {"intake_submissions", "SELECT count(*) FROM intake_submissions"},
    {"settings", "SELECT count(*) FROM settings"},
    {"field_reference", "SELECT count(*) FROM field_reference"},
    {"exports", "SELECT count(*) FROM exports"},
    {"export_documents", "SELECT count(*) FROM export_documents"},
    {"executor_lists", "SELECT count(*) FROM executor_lists"},
    {"executors", "SELECT count(*) FROM executors"},
    {"executor_list_log", "SELECT count(*) FROM executor_list_log"},
    {"change_log", "SELECT count(*) FROM change_log"},
    {"erasures", "SELECT count(*) FROM erasures"},
}};

// Stops the build unless COUNTS starts with the audited tables in the order of AUDITED_TABLES.
// Entries after those, such as change_log and erasures, aren't compared. If COUNTS were the
// shorter list, the index would run past its end, which a constant expression doesn't allow, so
// that fails the build too.
static_assert([] {
  for (size_t i = 0; i < AUDITED_TABLES.size(); ++i) {
    if (COUNTS[i].first != AUDITED_TABLES[i]) return false;
  }
  return true;
}());

}  // namespace

DbResult<DatabaseOverview> database_overview(Db& db) {
  DatabaseOverview overview;
  for (const auto& [table, sql] : COUNTS) {
    auto rows = query_int64(db.connection(), sql);
    if (!rows) return db_fail(rows.error());
    overview.tables.push_back({std::string(table), *rows});
  }
  auto cipher = query_optional_text(db.connection(), "PRAGMA cipher_version");
  // The cipher version is optional information: a failed query or a missing value leaves the text
  // empty and the overview goes on.
  if (cipher && *cipher) overview.cipher_version = **cipher;
  auto version = read_schema_version(db.connection());
  if (!version) return db_fail(version.error());
  overview.schema_version = *version;
  auto report = verify_change_log(db.connection(), db.key());
  if (!report) return db_fail(report.error());
  overview.change_log = *report;
  return overview;
}

Json write_chain_report(const ChainReport& report) {
  Json out = Json::object();
  out["entries"] = report.entries;
  out["erased"] = report.erased;
  out["ok"] = report.ok;
  // Both keys are written even when there is nothing to report, as null, so a reader can rely on
  // their being there. The test is for presence, so an id of 0 would still be written as a number.
  out["first_bad_id"] = report.first_bad_id ? Json(*report.first_bad_id) : Json(nullptr);
  out["problem"] = report.problem ? Json(*report.problem) : Json(nullptr);
  return out;
}

Json write_database_overview(const DatabaseOverview& overview) {
  Json out = Json::object();
  out["schema_version"] = overview.schema_version;
  out["cipher_version"] = overview.cipher_version;
  Json tables = Json::array();
  for (const auto& t : overview.tables) {
    Json entry = Json::object();
    entry["table"] = t.table;
    entry["rows"] = t.rows;
    tables.push_back(std::move(entry));
  }
  out["tables"] = std::move(tables);
  out["change_log"] = write_chain_report(overview.change_log);
  return out;
}

}  // namespace orrimel
