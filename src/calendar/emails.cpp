/*
 * Turns free text into comparable e-mail addresses and keeps the practitioner's own ones in a
 * single setting, joined by line feeds. Reading and storing go through the same normaliser, so an
 * address typed with capitals or a mailto: prefix equals the one taken from a calendar attendee.
 * Storing is strict and stops at the first entry that does not parse, while reading skips such
 * lines and still returns the others.
 */
#include "calendar/emails.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "base/messages.h"
#include "base/text.h"
#include "db/batch.h"
#include "db/settings.h"

namespace orrimel {

namespace {

bool starts_mailto(std::string_view text) {
  constexpr std::string_view prefix = "mailto:";
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool has_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // U8_NEXT moves i past the whole sequence, which is why the loop header has no increment.
    // Ill-formed bytes give a negative c and are passed over, not counted as white space.
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return true;
  }
  return false;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  wide.toLower(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

std::optional<std::string> email_from_text(std::string_view input) {
  std::string text = trim_white_space(input);
  if (starts_mailto(text)) text.erase(0, 7);
  text.erase(std::min(text.find_first_of(";?"), text.size()));
  std::string decoded;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "%40") == 0) {
      decoded += '@';
      i += 3;
    } else {
      decoded += text[i++];
    }
  }
  text = unicode_lower(trim_white_space(decoded));
  size_t at = text.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == text.size() || has_white_space(text)) return std::nullopt;
  return text;
}

std::vector<std::string> own_emails_from_text(std::string_view stored) {
  std::vector<std::string> emails;
  size_t begin = 0;
  while (begin < stored.size()) {
    size_t end = stored.find('\n', begin);
    std::string_view line = stored.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto email = email_from_text(line)) emails.push_back(std::move(*email));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return emails;
}

DbResult<std::vector<std::string>> read_own_emails(Db& db) {
  auto stored = get_setting(db, OWN_EMAILS_SETTING);
  if (!stored) return db_fail(std::move(stored.error()));
  // A setting that was never stored counts as an empty list, not as an error.
  if (!*stored) return std::vector<std::string>();
  return own_emails_from_text(**stored);
}

DbResult<std::vector<std::string>> store_own_emails(Db& db, const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  for (const std::string& entry : entries) {
    std::string trimmed = trim_white_space(entry);
    if (trimmed.empty()) continue;
    std::optional<std::string> email = email_from_text(trimmed);
    if (!email) return db_fail(DbError::message(translate_with("db.notEmail", {{"email", trimmed}})));
    if (std::find(kept.begin(), kept.end(), *email) == kept.end()) kept.push_back(std::move(*email));
  }
  std::string joined;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += kept[i];
  }
  // Reached once the whole list has parsed. An empty list stores an empty text, which reads back
  // as no addresses.
  auto stored = put_setting(db, ChangeSource::Typed, OWN_EMAILS_SETTING, joined);
  if (!stored) return db_fail(std::move(stored.error()));
  return kept;
}

}  // namespace orrimel
