// A client's e-mail addresses, emergency contacts and contact channels.
//
// Every writer is one typed write batch on the open Db; the caller holds the
// database lock. None looks at the client's deleted_at. Writers given the id
// of a child row that does not exist succeed without effect.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "db/error.h"

namespace orrimel {

class Db;

// Adds a trimmed address (must contain "@": "db.badEmail"). The client's
// first address becomes primary. A constraint failure (the address is
// already there, or no such client) fails with "db.emailExists".
DbResult<int64_t> add_email(Db& db, int64_t contact_id, const std::string& email);

// Changes an address where it differs ("db.badEmail" as above); a duplicate
// fails with the engine's own constraint text.
DbResult<void> update_email(Db& db, int64_t id, const std::string& email);

// Deletes an address; when it was primary, the client's remaining address
// with the lowest id becomes primary in the same batch.
DbResult<void> remove_email(Db& db, int64_t id);

// Clears the client's primary mark, then sets it on this address.
DbResult<void> make_email_primary(Db& db, int64_t id);

// A new empty emergency contact of the client; its id.
DbResult<int64_t> insert_emergency_contact(Db& db, int64_t contact_id);

// Changes name, relationship or phone (cleaned) where it differs; another
// field fails with "<field> isn't an emergency contact field.".
DbResult<void> write_emergency_contact_field(Db& db, int64_t id, const std::string& field,
                                             const std::optional<std::string>& value);

DbResult<void> remove_emergency_contact(Db& db, int64_t id);

// Sets (on) or clears one of the four channels; another name fails with
// "<channel> isn't a contact channel.".
DbResult<void> toggle_channel(Db& db, int64_t contact_id, const std::string& channel, bool on);

}  // namespace orrimel
