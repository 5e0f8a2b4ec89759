// The constant tables of the client record (record fields, emergency-contact
// fields, contact channels, label colours and kinds, the built-in field
// reference) and the small text rules every writer of client records shares.
//
// A name that arrives from the page is only ever looked up in these tables;
// SQL that needs a column or a value by name takes the table's own text
// (the `find_*` functions answer a view of the constant, never of the input).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace orrimel {

// The 19 record fields of a client, columns of `contacts`, in their fixed
// order (the loader selects them in this order, the blank-client rule walks
// it: the first 17 are the text fields, then default_fee and fee_currency).
inline constexpr std::array<std::string_view, 19> CLIENT_FIELDS = {
    "title",       "first_name",    "last_name",     "pronouns",  "date_of_birth",
    "mobile",      "other_phone",   "address_1",     "address_2", "city",
    "county",      "postcode",      "country",       "gp_name",   "gp_address",
    "medical_notes", "anything_else", "default_fee", "fee_currency"};

// The editable columns of `emergency_contacts`.
inline constexpr std::array<std::string_view, 3> EMERGENCY_CONTACT_FIELDS = {
    "name", "relationship", "phone"};

// The ways a client may be happy to be contacted (`contact_channels.channel`).
inline constexpr std::array<std::string_view, 4> CONTACT_CHANNELS = {
    "sms", "facetime_imessage", "whatsapp", "phone"};

// The label palette, in the order new labels of one kind take it.
inline constexpr std::array<std::string_view, 7> LABEL_COLOURS = {
    "teal", "blue", "purple", "rose", "amber", "green", "slate"};

// What a label applies to.
inline constexpr std::array<std::string_view, 2> LABEL_KINDS = {"contact", "session"};

// One built-in row of the field reference. An empty text means absent.
struct FieldReferenceDefault {
  std::string_view field;  // table.column; the row's key, compared exactly
  std::string_view group;
  std::string_view label;
  std::string_view hint;
  std::string_view guidance;
  std::string_view example;
};

// The 28 built-in rows, in the order the reference is served.
extern const std::array<FieldReferenceDefault, 28> FIELD_REFERENCE_DEFAULTS;

// The parts of a field-reference row that the practitioner may change.
inline constexpr std::array<std::string_view, 5> FIELD_REFERENCE_PARTS = {
    "label", "hint", "guidance", "example", "in_export"};

// Exact (case-sensitive) lookup of `name` in `table`: the table's own entry,
// or none.
template <size_t N>
std::optional<std::string_view> find_constant(const std::array<std::string_view, N>& table,
                                              std::string_view name) {
  for (std::string_view entry : table) {
    if (entry == name) return entry;
  }
  return std::nullopt;
}

// Position of `name` in CLIENT_FIELDS, or none.
std::optional<size_t> client_field_index(std::string_view name);

// The built-in field-reference row keyed `field` (exact), or null.
const FieldReferenceDefault* find_field_reference_default(std::string_view field);

// Exactly three bytes, each a capital letter A to Z.
bool is_currency_code(std::string_view text);

// A usual-fee text (already trimmed) of at most 40 scalar values.
inline constexpr size_t FEE_MAX_CHARACTERS = 40;
bool fee_fits(std::string_view trimmed_fee);

// The session length in minutes that may be set: 10 to 240, both included.
inline constexpr int64_t SESSION_MINUTES_MIN = 10;
inline constexpr int64_t SESSION_MINUTES_MAX = 240;
inline constexpr int64_t SESSION_MINUTES_FALLBACK = 60;
bool session_minutes_in_range(int64_t minutes);

// An e-mail address shape as the writers accept it: the (trimmed) text
// contains "@". Nothing else is checked.
bool looks_like_email(std::string_view trimmed);

}  // namespace orrimel
