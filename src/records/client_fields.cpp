/*
 * Holds the built-in field reference and the lookups and checks on names and values of the client
 * record. Two kinds of key are in use and don't mix: client_field_index takes a bare column such
 * as "title", while find_field_reference_default takes table and column, such as "contacts.title".
 * The checks only answer yes or no; they change nothing and report no message, so the caller
 * decides what a refusal means.
 */
#include "records/client_fields.h"

namespace orrimel {

// The array size is fixed at 28, so adding a row means raising it here and in the header. Raising
// it without adding a row still compiles and leaves a last row of empty texts, which a lookup of
// "" would then find. Labels can repeat ("Title" is used for clients and for notes), so only the
// first column identifies a row.
const std::array<FieldReferenceDefault, 28> FIELD_REFERENCE_DEFAULTS = {{
    {"contacts.title", "Details", "Title", "",
     "How they'd like to be addressed formally, if at all.", "Ms, Dr, Mx"},
    {"contacts.pronouns", "Details", "Pronouns", "As the client wrote it, e.g. she/her",
     "Use the pronouns the client gave. Leave blank if they didn't say.", "she/her, they/them"},
    {"contacts.first_name", "Details", "First name", "", "The name they'd like you to use.", ""},
    {"contacts.last_name", "Details", "Last name", "", "", ""},
    {"contacts.date_of_birth", "Details", "Date of birth", "From the registration form",
     "Used to confirm identity and that the client is an adult.", ""},
    {"contacts.default_fee", "Details", "Usual fee",
     "For reference only. Fees are kept in your accounts app.",
     "The fee agreed at the start of work. Changes to fees and payments are kept in your "
     "accounts app.",
     "60"},
    {"contact_emails.email", "Contact", "Email", "",
     "The first email is the main one. Add others if they use more than one.", ""},
    {"contacts.mobile", "Contact", "Mobile", "The number they're happy to be called or texted on",
     "Check which ways they're happy to be contacted, below the phone numbers.", ""},
    {"contacts.other_phone", "Contact", "Other phone", "",
     "A landline or work number, if they gave one.", ""},
    {"contact_channels.channel", "Contact", "Happy to be contacted by", "",
     "Only contact clients in the ways they've agreed to.", "Text message, WhatsApp"},
    {"contacts.address_1", "Contact", "Address line 1", "", "", ""},
    {"contacts.address_2", "Contact", "Address line 2", "", "", ""},
    {"contacts.city", "Contact", "Town or city", "", "", ""},
    {"contacts.county", "Contact", "County", "", "", ""},
    {"contacts.postcode", "Contact", "Postcode", "", "", ""},
    {"contacts.country", "Contact", "Country", "", "", ""},
    {"emergency_contacts.name", "Emergency contacts", "Name", "",
     "Someone the client has agreed you may contact if you're worried about their safety.", ""},
    {"emergency_contacts.relationship", "Emergency contacts", "Relationship", "", "",
     "partner, parent, friend"},
    {"emergency_contacts.phone", "Emergency contacts", "Phone", "", "", ""},
    {"contacts.gp_name", "Health & background", "GP name", "",
     "Their GP, in case you need to contact them with the client's agreement.", ""},
    {"contacts.gp_address", "Health & background", "GP address", "Surgery name and address", "",
     ""},
    {"contacts.medical_notes", "Health & background", "Medical information",
     "Anything they shared about health or medication. Markdown works here.",
     "Health conditions, medication and anything relevant they chose to share.", ""},
    {"contacts.anything_else", "Health & background", "Anything else",
     "Anything else they wanted you to know. Markdown works here.", "", ""},
    {"sessions.starts_at", "Sessions", "Date and time", "", "", ""},
    {"sessions.duration_minutes", "Sessions", "Minutes", "",
     "How long the session lasted. New sessions start at the length set in Settings \u203a "
     "Sessions and fees.",
     "60"},
    {"sessions.attendance", "Sessions", "Attendance", "",
     "Whether the client attended, cancelled or didn't attend.", ""},
    {"notes.title", "Sessions", "Title", "",
     "A short title for a note, shown in the client's list. Notes from the old CRM keep the "
     "title they had there.",
     ""},
    {"notes.body", "Sessions", "Session note", "",
     "Your note of the session. Clients can ask for a copy of their record, including notes.",
     ""},
}};

// The position is also the index into the update statements in clients.cpp, so both must follow
// the order of CLIENT_FIELDS: "title" gives 0 and "fee_currency" gives 18.
std::optional<size_t> client_field_index(std::string_view name) {
  for (size_t i = 0; i < CLIENT_FIELDS.size(); ++i) {
    if (CLIENT_FIELDS[i] == name) return i;
  }
  return std::nullopt;
}

// The pointer refers to the constant table, so it stays valid and is not to be freed. Not every
// record field has a row: "contacts.fee_currency" answers null, and callers must allow for that.
const FieldReferenceDefault* find_field_reference_default(std::string_view field) {
  for (const FieldReferenceDefault& row : FIELD_REFERENCE_DEFAULTS) {
    if (row.field == field) return &row;
  }
  return nullptr;
}

// Checks the shape, not whether the currency exists: "GBP" and "ABC" pass, "gbp" fails. The size
// is in bytes, so a euro sign in UTF-8 gets past the length test with its three bytes and is
// turned down by the letter test.
bool is_currency_code(std::string_view text) {
  if (text.size() != 3) return false;
  for (char c : text) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// Counts characters, not bytes: 40 pound signs take 80 bytes in UTF-8 and still fit. Whether the
// text is a number is not looked at, and an empty text fits.
bool fee_fits(std::string_view trimmed_fee) {
  return scalar_count(trimmed_fee) <= FEE_MAX_CHARACTERS;
}

// Out-of-range values are refused, not clamped: 10 and 240 pass, 9 and 241 don't.
bool session_minutes_in_range(int64_t minutes) {
  return minutes >= SESSION_MINUTES_MIN && minutes <= SESSION_MINUTES_MAX;
}

// The position of the "@" doesn't matter, so "@" alone passes; an empty text doesn't.
bool looks_like_email(std::string_view trimmed) {
  return trimmed.find('@') != std::string_view::npos;
}

}  // namespace orrimel
