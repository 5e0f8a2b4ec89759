#include "records/search.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "db/statement.h"
#include "records/people.h"
#include "records/record_store.h"
#include "records/sessions.h"

namespace orrimel {

namespace {

constexpr size_t CLIENT_LIMIT = 30;
constexpr size_t NOTE_LIMIT = 60;

// The engine's limit on a LIKE pattern, in bytes: a term whose pattern
// (with its wildcards escaped) is longer is looked for with instr instead.
constexpr size_t LIKE_PATTERN_MAX = 50000;

// The first terms are conditions of their own in the statement; the rest,
// however many, go in one JSON array bound as one value, so that neither the
// statement's expression depth nor its number of values grows with the
// query.
constexpr size_t TERMS_IN_STATEMENT = 32;

// A LIKE pattern that matches any text holding the term. The terms are
// lower case, and LIKE folds ASCII letters only, as lower() does: the text
// matches exactly when its lower() form holds the term.
std::string like_pattern(std::string_view term) {
  std::string out = "%";
  for (char c : term) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::vector<std::string> search_terms(std::string_view query) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
  std::vector<std::string> terms;
  icu::UnicodeString piece;
  auto flush = [&] {
    if (piece.isEmpty()) return;
    piece.toLower(icu::Locale::getRoot());
    terms.push_back(to_utf8(piece));
    piece.remove();
  };
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    if (u_isUWhiteSpace(c)) {
      flush();
    } else {
      piece.append(c);
    }
    i += U16_LENGTH(c);
  }
  flush();
  return terms;
}

std::string escape_markup(std::string_view term) {
  std::string out;
  for (char c : term) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

DbResult<Json> search_records(Db& db, std::string_view query) {
  Json answer = Json::object();
  answer["clients"] = Json::array();
  answer["notes"] = Json::array();
  std::vector<std::string> terms;
  for (std::string& term : search_terms(query)) {
    // A repeated term adds nothing.
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
  }
  if (terms.empty()) return answer;
  const size_t own = std::min(terms.size(), TERMS_IN_STATEMENT);

  std::string client_sql =
      "SELECT c.id, c.first_name, c.last_name, "
      "(SELECT e.email FROM contact_emails e WHERE e.contact_id = c.id ORDER BY e.is_primary DESC, e.id LIMIT 1) "
      "FROM contacts c WHERE c.deleted_at IS NULL";
  constexpr std::string_view CLIENT_TEXT =
      "coalesce(c.first_name, '') || ' ' || coalesce(c.last_name, '') || ' ' || "
      "coalesce((SELECT group_concat(e.email, ' ') FROM contact_emails e WHERE e.contact_id = c.id), '')";
  for (size_t i = 0; i < own; ++i) {
    client_sql += " AND instr(lower(" + std::string(CLIENT_TEXT) + "), ?" + std::to_string(i + 1) + ") > 0";
  }
  Json more_clients = Json::array();
  for (size_t i = own; i < terms.size(); ++i) more_clients.push_back(terms[i]);
  if (!more_clients.empty()) {
    client_sql += " AND NOT EXISTS (SELECT 1 FROM json_each(?" + std::to_string(own + 1) + ") t WHERE instr(lower(" +
                  std::string(CLIENT_TEXT) + "), t.value) = 0)";
  }
  client_sql += " ORDER BY lower(coalesce(c.first_name, '')), lower(coalesce(c.last_name, '')) LIMIT " +
                std::to_string(CLIENT_LIMIT);
  {
    auto st = Statement::prepare(db.connection(), client_sql);
    if (!st) return db_fail(std::move(st.error()));
    for (size_t i = 0; i < own; ++i) st->bind(static_cast<int>(i + 1), terms[i]);
    if (!more_clients.empty()) {
      st->bind(static_cast<int>(own + 1), more_clients.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    auto done = for_each_row(*st, [&](Statement& row) {
      Json hit = person_json(read_person_row(row));
      hit["email"] = optional_text_json(row.column_optional_text(3));
      answer["clients"].push_back(std::move(hit));
    });
    if (!done) return db_fail(std::move(done.error()));
  }

  std::vector<std::string> escaped;
  std::vector<bool> like;
  for (const std::string& term : terms) {
    escaped.push_back(escape_markup(term));
    // The escaped form's pattern is the longer of the two.
    like.push_back(like_pattern(escaped.back()).size() <= LIKE_PATTERN_MAX);
  }
  std::string note_sql =
      "SELECT n.id, n.session_id, coalesce(n.contact_id, (SELECT min(a.contact_id) FROM session_attendees a "
      "JOIN contacts p ON p.id = a.contact_id AND p.deleted_at IS NULL WHERE a.session_id = n.session_id)), "
      "s.starts_at, coalesce(d.body, n.body) FROM notes n "
      "LEFT JOIN note_drafts d ON d.note_id = n.id "
      "LEFT JOIN sessions s ON s.id = n.session_id "
      "LEFT JOIN contacts o ON o.id = n.contact_id "
      "WHERE n.deleted_at IS NULL AND (n.session_id IS NULL OR s.deleted_at IS NULL) "
      "AND (n.contact_id IS NULL OR o.deleted_at IS NULL)";
  for (size_t i = 0; i < own; ++i) {
    std::string plain = "?" + std::to_string(2 * i + 1);
    std::string marked = "?" + std::to_string(2 * i + 2);
    // The escaped form is only looked for when it differs from the term.
    if (like[i]) {
      note_sql += " AND (coalesce(d.body, n.body) LIKE " + plain + " ESCAPE '\\' OR (" + marked + " <> " + plain +
                  " AND coalesce(d.body, n.body) LIKE " + marked + " ESCAPE '\\'))";
    } else {
      note_sql += " AND (instr(lower(coalesce(d.body, n.body)), " + plain + ") > 0 OR (" + marked + " <> " + plain +
                  " AND instr(lower(coalesce(d.body, n.body)), " + marked + ") > 0))";
    }
  }
  // Each further term as [term, escaped term]: a note matches when its text
  // holds either (the two are the same when the term has no markup).
  Json more_notes = Json::array();
  for (size_t i = own; i < terms.size(); ++i) more_notes.push_back(Json::array({terms[i], escaped[i]}));
  if (!more_notes.empty()) {
    note_sql += " AND NOT EXISTS (SELECT 1 FROM json_each(?" + std::to_string(2 * own + 1) +
                ") t WHERE instr(lower(coalesce(d.body, n.body)), json_extract(t.value, '$[0]')) = 0 "
                "AND instr(lower(coalesce(d.body, n.body)), json_extract(t.value, '$[1]')) = 0)";
  }
  note_sql += " ORDER BY coalesce(s.starts_at, n.created_at) DESC LIMIT " + std::to_string(NOTE_LIMIT);
  struct NoteHit {
    int64_t note_id;
    std::optional<int64_t> session_id;
    std::optional<int64_t> contact_id;
    std::optional<std::string> starts_at;
    std::string body;
  };
  std::vector<NoteHit> hits;
  {
    auto st = Statement::prepare(db.connection(), note_sql);
    if (!st) return db_fail(std::move(st.error()));
    for (size_t i = 0; i < own; ++i) {
      st->bind(static_cast<int>(2 * i + 1), like[i] ? like_pattern(terms[i]) : terms[i]);
      st->bind(static_cast<int>(2 * i + 2), like[i] ? like_pattern(escaped[i]) : escaped[i]);
    }
    if (!more_notes.empty()) {
      st->bind(static_cast<int>(2 * own + 1), more_notes.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    auto done = for_each_row(*st, [&](Statement& row) {
      hits.push_back(NoteHit{row.column_int64(0), row.column_optional_int64(1), row.column_optional_int64(2),
                             row.column_optional_text(3), row.column_text(4)});
    });
    if (!done) return db_fail(std::move(done.error()));
  }
  for (const NoteHit& hit : hits) {
    std::vector<PersonRef> people;
    if (hit.session_id) {
      auto attendees = load_session_attendees(db, *hit.session_id);
      if (!attendees) return db_fail(std::move(attendees.error()));
      people = std::move(*attendees);
    }
    if (!hit.contact_id) continue;
    Json out = Json::object();
    out["note_id"] = hit.note_id;
    out["session_id"] = hit.session_id ? Json(*hit.session_id) : Json(nullptr);
    out["contact_id"] = *hit.contact_id;
    out["starts_at"] = optional_text_json(hit.starts_at);
    write_people(out, "people", people);
    out["body"] = hit.body;
    answer["notes"].push_back(std::move(out));
  }
  return answer;
}

}  // namespace orrimel
