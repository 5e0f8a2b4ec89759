// Notes for a meeting: the one live session that stands for an occurrence
// of a calendar meeting, linked in session_calendar_links. The link (event
// id and occurrence start) is the only trace of the calendar kept; links are
// not change-logged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/error.h"

namespace orrimel {

class Db;

// The session that stands for the occurrence (event_id, starts_at): the one
// already linked; else `use_session`, linked when it is live and linked to
// nothing; else a new attended session of the chosen clients (sorted, each
// once) with an empty note, lasting the meeting's whole minutes when 1 to
// 1440, else the default length. Links to binned sessions for the
// occurrence are dropped first. One write batch after the default length is
// read; any failure rolls all of it back. The caller holds the database
// lock. Refusals: "db.meetingNoId", "db.sessionLinked",
// "db.meetingChooseClient", "db.meetingClientGone", "db.meetingNoStart".
DbResult<int64_t> link_meeting_session(Db& db, const std::string& event_id, const std::string& starts_at,
                                       const std::string& ends_at, std::vector<int64_t> clients,
                                       std::optional<int64_t> use_session);

}  // namespace orrimel
