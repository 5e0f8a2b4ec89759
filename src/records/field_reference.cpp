/*
 * Lays the stored rows of field_reference over a built-in table of field descriptions. An override
 * is a whole row, not single parts: reading takes either the stored row or the built-in one, and
 * updating copies the row in force, changes one part and stores the result. Later changes to the
 * built-in texts therefore don't show for an overridden field until reset_field_reference deletes
 * its row.
 */
#include "records/field_reference.h"

#include "base/messages.h"
#include "db/db.h"
#include "records/client_fields.h"
#include "records/record_store.h"

namespace orrimel {
namespace {

// The working value of one field's reference row.
struct ReferenceRow {
  std::string label;
  std::optional<std::string> hint;
  std::optional<std::string> guidance;
  std::optional<std::string> example;
  bool in_export = true;

  // Compares the five parts together. Reading uses it to work out "changed", and updating uses it
  // to skip a write that would alter nothing.
  bool operator==(const ReferenceRow&) const = default;
};

std::optional<std::string> part_text(std::string_view text) {
  // An empty built-in text becomes none, the same form a NULL column is read as, so the two
  // compare as equal.
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

ReferenceRow built_in_row(const FieldReferenceDefault& row) {
  return {std::string(row.label), part_text(row.hint), part_text(row.guidance),
          part_text(row.example), true};
}

DbResult<std::optional<ReferenceRow>> read_override(Db& db, std::string_view field) {
  auto statement = Statement::prepare(
      db.connection(),
      "SELECT label, hint, guidance, example, in_export FROM field_reference WHERE field = ?1");
  if (!statement) return db_fail(std::move(statement.error()));
  statement->bind(1, field);
  auto stepped = statement->step();
  if (!stepped) return db_fail(std::move(stepped.error()));
  // No override is a success holding none; only a database failure is an error.
  if (!*stepped) return std::optional<ReferenceRow>();
  return std::optional<ReferenceRow>(ReferenceRow{
      statement->column_text(0), statement->column_optional_text(1),
      statement->column_optional_text(2), statement->column_optional_text(3),
      statement->column_int64(4) != 0});
}

}  // namespace

DbResult<Json> read_field_reference(Db& db) {
  Json entries = Json::array();
  for (const FieldReferenceDefault& built_in : FIELD_REFERENCE_DEFAULTS) {
    auto stored = read_override(db, built_in.field);
    if (!stored) return db_fail(std::move(stored.error()));
    const ReferenceRow defaults = built_in_row(built_in);
    // This refers to one of the two locals above rather than copying it; both last until the end
    // of this pass.
    const ReferenceRow& row = stored->has_value() ? **stored : defaults;
    Json entry = Json::object();
    entry["field"] = built_in.field;
    entry["group"] = built_in.group;
    entry["label"] = row.label;
    entry["hint"] = optional_text_json(row.hint);
    entry["guidance"] = optional_text_json(row.guidance);
    entry["example"] = optional_text_json(row.example);
    entry["in_export"] = row.in_export;
    // A stored row that matches the built-in one counts as unchanged, so the existence of a row
    // isn't enough.
    entry["changed"] = stored->has_value() && !(**stored == defaults);
    entries.push_back(std::move(entry));
  }
  return entries;
}

DbResult<void> update_field_reference(Db& db, const std::string& field, const std::string& part,
                                      const std::optional<std::string>& value) {
  const auto known_part = find_constant(FIELD_REFERENCE_PARTS, part);
  if (!known_part) return db_fail(DbError::message(translate("db.cantChange")));
  // The built-in table decides which fields exist, so an unknown name is refused before the
  // database is read.
  const FieldReferenceDefault* built_in = find_field_reference_default(field);
  if (!built_in) return db_fail(DbError::message(translate("db.fieldMissing")));
  const auto cleaned = clean_text(value);
  auto stored = read_override(db, built_in->field);
  if (!stored) return db_fail(std::move(stored.error()));
  const ReferenceRow in_force = stored->has_value() ? **stored : built_in_row(*built_in);
  // Starting from the row in force keeps the other four parts. Changing the hint of an untouched
  // field also stores its built-in label, guidance and example.
  ReferenceRow row = in_force;
  if (*known_part == "hint") {
    row.hint = cleaned;
  } else if (*known_part == "guidance") {
    row.guidance = cleaned;
  } else if (*known_part == "example") {
    row.example = cleaned;
  } else if (*known_part == "label") {
    // The label is the one text that can't be cleared; the other three accept none.
    if (!cleaned) return db_fail(DbError::message(translate("db.fieldNeedsName")));
    row.label = *cleaned;
  } else {  // in_export
    // The flag arrives as text. A missing value equals neither "0" nor "1" and is refused here, so
    // the dereference below has a value.
    if (cleaned != std::optional<std::string>("0") && cleaned != std::optional<std::string>("1")) {
      return db_fail(DbError::message(translate("db.chooseIncluded")));
    }
    row.in_export = *cleaned == "1";
  }
  // Compared with the row in force, not the built-in one: setting an overridden part back to its
  // default still has to be written.
  if (row == in_force) return {};
  return typed_batch(db, [&](Db& db) {
    return run_statement(
        db,
        "INSERT INTO field_reference (field, label, hint, guidance, example, in_export) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (field) DO UPDATE SET "
        "label = excluded.label, hint = excluded.hint, guidance = excluded.guidance, "
        "example = excluded.example, in_export = excluded.in_export, "
        "updated_at = " ORRIMEL_SQL_NOW,
        {built_in->field, row.label, row.hint, row.guidance, row.example, row.in_export ? 1 : 0});
  });
}

DbResult<void> reset_field_reference(Db& db, const std::string& field) {
  const FieldReferenceDefault* built_in = find_field_reference_default(field);
  if (!built_in) return db_fail(DbError::message(translate("db.fieldMissing")));
  return typed_batch(db, [&](Db& db) {
    // A field without an override deletes no row and succeeds.
    return run_statement(db, "DELETE FROM field_reference WHERE field = ?1", {built_in->field});
  });
}

}  // namespace orrimel
