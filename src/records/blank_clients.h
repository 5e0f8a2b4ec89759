// Blank clients: rows of contacts that were created and never filled in.
// Caller holds the db lock (or owns the Db before it is shared).
#pragma once
#include <cstdint>
#include <optional>

#include "db/error.h"

namespace orrimel {

class Db;

// Erases for good every blank client (only the one with `id` when given),
// each in its own erasure; answers how many were erased. A client is blank
// when its 17 record fields from title to anything_else are null, its fee
// and currency are null or the current defaults, and no row of theirs exists
// in contact_emails, emergency_contacts, contact_channels, contact_labels,
// consents, session_attendees, notes, timeline, exports or
// intake_submissions. Binned clients count too. The first failure stops the
// loop and is returned; clients erased before it stay erased.
DbResult<int64_t> discard_blank_clients(Db& db, std::optional<int64_t> id);

}  // namespace orrimel
