// How every list of the application names clients: PersonRef (a client as
// named in a list) and ClientRef (the same with its bin state), their JSON
// writers, and the reader of comma-joined id lists made by group_concat.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orrimel {

class Statement;

struct PersonRef {
  int64_t id = 0;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  bool operator==(const PersonRef&) const = default;
};

struct ClientRef {
  int64_t id = 0;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  bool in_bin = false;
};

// Columns 0, 1 and 2 of the current row (id, first_name, last_name).
PersonRef read_person_row(const Statement& row);

// {"id", "first_name", "last_name"}.
Json person_json(const PersonRef& person);

// Writes the member `key` of `object`: an array of person objects in list
// order ("[]" when empty).
void write_people(Json& object, std::string_view key, const std::vector<PersonRef>& people);

// Writes the member "client": {"id", "first_name", "last_name", "in_bin"} or null.
void write_client_ref(Json& object, const std::optional<ClientRef>& client);

// The integers of a group_concat text: split at every comma, each piece read
// as a whole signed decimal (no trimming), other pieces skipped; none gives
// the empty list.
std::vector<int64_t> parse_id_list(const std::optional<std::string>& text);

}  // namespace orrimel
