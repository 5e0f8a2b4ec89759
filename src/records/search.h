// Search over clients and notes, and the splitting of a query into terms.
//
// Terms are lower-cased here with full Unicode rules and bound as
// parameters; the engine's lower() folds only A to Z of the stored text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "db/error.h"

namespace orrimel {

class Db;

// The query split at every run of Unicode white space (nothing empty kept),
// each piece lower-cased with the full Unicode rules.
std::vector<std::string> search_terms(std::string_view query);

// The term as note text stores markup: "&" as "&amp;", then "<" as "&lt;",
// then ">" as "&gt;".
std::string escape_markup(std::string_view term);

// {"clients": [...], "notes": [...]}: live clients and live notes holding every term.
DbResult<Json> search_records(Db& db, std::string_view query);

}  // namespace orrimel
