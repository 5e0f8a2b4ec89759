/*
 * Turns client rows into the JSON by which lists name their clients, with a missing name written
 * as null and not left out.
 */
#include "records/people.h"

#include "db/statement.h"
#include "records/executor_labels.h"
#include "records/record_store.h"

namespace orrimel {

PersonRef read_person_row(const Statement& row) {
  // The query must select id, first_name and last_name first; columns from 3 on are free for the
  // caller, as load_retention_review uses them.
  return PersonRef{row.column_int64(0), row.column_optional_text(1), row.column_optional_text(2)};
}

Json person_json(const PersonRef& person) {
  Json out = Json::object();
  out["id"] = person.id;
  out["first_name"] = optional_text_json(person.first_name);
  out["last_name"] = optional_text_json(person.last_name);
  return out;
}

void write_people(Json& object, std::string_view key, const std::vector<PersonRef>& people) {
  Json list = Json::array();
  for (const PersonRef& person : people) list.push_back(person_json(person));
  object[std::string(key)] = std::move(list);
}

void write_client_ref(Json& object, const std::optional<ClientRef>& client) {
  if (!client) {
    // The member is written even without a client, so readers of the object find the key in both
    // cases.
    object["client"] = nullptr;
    return;
  }
  Json out = Json::object();
  out["id"] = client->id;
  out["first_name"] = optional_text_json(client->first_name);
  out["last_name"] = optional_text_json(client->last_name);
  out["in_bin"] = client->in_bin;
  object["client"] = std::move(out);
}

std::vector<int64_t> parse_id_list(const std::optional<std::string>& text) {
  // group_concat over no rows gives NULL, which means no ids and is no error.
  if (!text) return {};
  return parse_concat_ids(*text);
}

}  // namespace orrimel
