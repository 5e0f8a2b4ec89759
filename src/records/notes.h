// Notes (session notes and general notes alike): loading one for the
// editor, the draft saved while typing, and the title.
//
// Callers hold the database lock. Drafts are written directly, outside any
// write batch (they are not change-logged); the title is one write batch.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "db/error.h"

namespace orrimel {

class Db;

// A note as the editor shows it: the draft's text and time when the note
// has a draft, else the saved body and updated_at.
struct NoteView {
  int64_t id = 0;
  std::optional<std::string> title;
  std::string body;
  std::string updated_at;
  bool draft = false;
};

// The most characters (Unicode scalar values) a title may have.
inline constexpr size_t TITLE_MAX_CHARACTERS = 200;

// The live note with its draft; a missing or binned note fails with "db.noteGone".
DbResult<NoteView> load_note(Db& db, int64_t id);

// Keeps `text` as the live note's draft, exactly as sent; a text equal to
// the saved body removes the draft instead. Answers the engine's current
// time after the write. "db.noteGone" for a missing or binned note.
DbResult<std::string> write_note_draft(Db& db, int64_t id, const std::string& text);

// The title as it will be stored: cleaned (blank gives none), every CR and
// LF replaced by one space; more than 200 characters fails with "db.titleLength".
Result<std::optional<std::string>> clean_title(const std::optional<std::string>& title);

// Sets the title of a live note where it differs (one write batch).
DbResult<void> set_note_title(Db& db, int64_t id, const std::optional<std::string>& title);

// {"id", "title", "body", "updated_at", "draft"}.
Json write_note_view(const NoteView& view);
// Writes the view as the member "note" of `object`.
void write_session_note(Json& object, const NoteView& view);

}  // namespace orrimel
