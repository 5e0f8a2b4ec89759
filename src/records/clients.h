// The client record as the page edits it, the client list, and the writers
// behind creating a client, changing one record field and binning.
//
// Every function takes the open Db; the caller holds the database lock.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/error.h"

namespace orrimel {

class Db;

struct ClientEmail {
  int64_t id = 0;
  std::string email;
  bool is_primary = false;
};

struct EmergencyContact {
  int64_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> relationship;
  std::optional<std::string> phone;
};

struct Consent {
  std::string document;  // "contract" or "privacy_policy"
  std::optional<std::string> version_date;
  std::string agreed_at;
};

struct ClientDetails {
  int64_t id = 0;
  // One entry per CLIENT_FIELDS column, kept in byte order of the names.
  std::map<std::string, std::optional<std::string>> fields;
  std::optional<std::string> source;
  std::string created_at;
  std::string updated_at;
  std::vector<ClientEmail> emails;  // primary first, then by id
  std::vector<EmergencyContact> emergency_contacts;  // by id
  std::vector<std::string> channels;  // text order
  std::vector<Consent> consents;  // newest agreed_at first
  std::vector<int64_t> label_ids;
};

// The record of a live client; a missing or binned client fails with the
// Message "db.clientGoneBin". Six reads, no transaction.
DbResult<ClientDetails> load_client_details(Db& db, int64_t id);

// The record as one JSON object, members in the record's order.
void write_client_details(const ClientDetails& details, Json& out);

// Every live client for the client list, in the list's order (see clients.cpp).
DbResult<Json> list_clients(Db& db);

// A new client with the cleaned names, the default fee and currency and the
// source "typed"; answers its id.
DbResult<int64_t> insert_client(Db& db, const std::optional<std::string>& first_name,
                                const std::optional<std::string>& last_name);

// Changes one record field of a live client. An unknown field fails with
// "<field> isn't a client field." and writes nothing; an unchanged value
// writes nothing; a missing or binned client fails with "db.clientGone".
DbResult<void> write_client_field(Db& db, int64_t id, const std::string& field,
                                  const std::optional<std::string>& value);

// Bins the client (restore false) or takes it out of the bin (restore true).
// A client already in the wanted state, or no client, changes nothing.
DbResult<void> set_client_binned(Db& db, int64_t id, bool restore);

}  // namespace orrimel
