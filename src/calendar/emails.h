// E-mail addresses as the calendar compares them, and the practitioner's
// own addresses (setting calendar_own_emails, one per line).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"

namespace orrimel {

class Db;

inline constexpr const char* OWN_EMAILS_SETTING = "calendar_own_emails";

// The normalised address of a text, or none when it holds no address:
// trimmed of Unicode white space, a leading "mailto:" (any ASCII case)
// removed, cut at the first ";" or "?", "%40" read as "@", trimmed again and
// lower-cased with full Unicode rules. An address has an "@" that is
// neither its first nor its last character and no white space.
std::optional<std::string> email_from_text(std::string_view text);

// The text lower-cased with full Unicode rules (ill-formed bytes replaced).
std::string unicode_lower(std::string_view text);

// The stored own addresses: split into lines (a final line feed makes no
// extra line, a carriage return ending a line is dropped), each normalised,
// lines that are no address dropped; order and duplicates kept.
DbResult<std::vector<std::string>> read_own_emails(Db& db);
std::vector<std::string> own_emails_from_text(std::string_view stored);

// set_own_emails: the entries trimmed (blank ones skipped), normalised and
// kept once each, in order; stored joined by line feeds. The first entry
// that is no address fails with "db.notEmail" naming the trimmed entry, and
// nothing is stored. Answers the addresses as stored.
DbResult<std::vector<std::string>> store_own_emails(Db& db, const std::vector<std::string>& entries);

}  // namespace orrimel
