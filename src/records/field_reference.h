// The field reference: the built-in guide to the record fields with the
// practitioner's stored overrides laid over it.
#pragma once
#include <optional>
#include <string>

#include "base/json.h"
#include "db/error.h"

namespace orrimel {

class Db;

// The 28 entries in table order, overrides applied, each with `changed`.
DbResult<Json> read_field_reference(Db& db);

// Changes one part (label, hint, guidance, example, in_export) of one field;
// stores the whole row. An unchanged row writes nothing.
DbResult<void> update_field_reference(Db& db, const std::string& field, const std::string& part,
                                      const std::optional<std::string>& value);

// Deletes the field's override.
DbResult<void> reset_field_reference(Db& db, const std::string& field);

}  // namespace orrimel
