/*
 * Checks the fixed tables of field names and the free functions that look up, clean and validate
 * client values, with no database involved. The tables are pinned by entries at set positions and
 * by their number of distinct names. The functions run over short lists of inputs and expected
 * answers, many of them just inside or outside a limit. The tests share no state, so their order
 * doesn't matter.
 */
#include <gtest/gtest.h>

#include <set>

#include "records/client_fields.h"

namespace orrimel {
namespace {

TEST(ClientFields, TablesHoldTheirFixedEntries) {
  EXPECT_EQ(CLIENT_FIELDS.front(), "title");
  EXPECT_EQ(CLIENT_FIELDS[16], "anything_else");
  EXPECT_EQ(CLIENT_FIELDS[17], "default_fee");
  EXPECT_EQ(CLIENT_FIELDS[18], "fee_currency");
  // A set drops repeats, so 19 here means 19 different names.
  EXPECT_EQ(std::set<std::string_view>(CLIENT_FIELDS.begin(), CLIENT_FIELDS.end()).size(), 19u);
  EXPECT_EQ(LABEL_COLOURS.front(), "teal");
  EXPECT_EQ(LABEL_COLOURS.back(), "slate");

  std::set<std::string_view> keys;
  for (const auto& row : FIELD_REFERENCE_DEFAULTS) {
    keys.insert(row.field);
    EXPECT_FALSE(row.label.empty()) << row.field;
  }
  EXPECT_EQ(keys.size(), 28u);
  EXPECT_EQ(FIELD_REFERENCE_DEFAULTS[0].field, "contacts.title");
  EXPECT_EQ(FIELD_REFERENCE_DEFAULTS[27].field, "notes.body");
}

TEST(ClientFields, LookupsAreExact) {
  struct Case {
    std::string_view name;
    bool found;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"title", true}, {"fee_currency", true}, {"Title", false}, {" title", false},
           {"deleted_at", false}, {"title; DROP TABLE contacts", false}, {"", false}}) {
    // deleted_at is a real column of contacts but not a client field, so it must not be found; nor
    // is a name that differs by case or a space.
    EXPECT_EQ(client_field_index(c.name).has_value(), c.found) << c.name;
  }
  EXPECT_EQ(find_constant(CONTACT_CHANNELS, "whatsapp"), "whatsapp");
  EXPECT_FALSE(find_constant(CONTACT_CHANNELS, "WhatsApp"));
  EXPECT_FALSE(find_constant(EMERGENCY_CONTACT_FIELDS, "Name"));
  EXPECT_FALSE(find_constant(LABEL_COLOURS, "Teal"));
  EXPECT_FALSE(find_constant(LABEL_KINDS, "contact "));
  EXPECT_FALSE(find_constant(FIELD_REFERENCE_PARTS, "Label"));
  // The answer is the table's own text, not a view of the caller's.
  std::string asked = "phone";
  auto found = find_constant(CONTACT_CHANNELS, asked);
  ASSERT_TRUE(found);
  // Compares addresses, not text: both read "phone", but the answer must stay usable after the
  // caller's string is gone.
  EXPECT_NE(found->data(), asked.data());
  EXPECT_NE(find_field_reference_default("contacts.pronouns"), nullptr);
  EXPECT_EQ(find_field_reference_default("contacts.Pronouns"), nullptr);
}

TEST(ClientFields, CleanTextTrimsUnicodeWhiteSpace) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  // Blank text becomes no value at all, the same as a missing one. Only the ends are trimmed: the
  // two spaces inside "Ann  Marie" stay.
  for (const Case& c : std::initializer_list<Case>{
           {std::nullopt, std::nullopt},
           {"", std::nullopt},
           {"   ", std::nullopt},
           {"\t\n\v\f\r", std::nullopt},
           {"  Ann  ", "Ann"},
           {"Ann  Marie", "Ann  Marie"},
           {"\u00a0Ann\u3000", "Ann"},
           {"\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205fx\u2001", "x"},
           {"\u200bAnn", "\u200bAnn"},  // zero-width space is not White_Space
           {"\u00c9lodie\u2009", "\u00c9lodie"},
           {" \xff ", "\xff"},  // an ill-formed byte is kept, not trimmed
       }) {
    EXPECT_EQ(clean_text(c.in), c.out) << c.in.value_or("(none)");
  }
  // Unlike clean_text, this gives empty text for a blank input.
  EXPECT_EQ(trim_white_space("  "), "");
  EXPECT_EQ(trim_white_space(" a b "), "a b");
}

TEST(ClientFields, Validators) {
  struct Currency {
    std::string_view text;
    bool ok;
  };
  // Three ASCII capitals exactly, with no trimming or change of case. The accented capital is
  // refused as well.
  for (const Currency& c : std::initializer_list<Currency>{
           {"GBP", true}, {"EUR", true}, {"gbp", false}, {"GB", false}, {"GBPX", false},
           {"G1P", false}, {" EUR", false}, {"", false}, {"\u00c9UR", false}}) {
    EXPECT_EQ(is_currency_code(c.text), c.ok) << c.text;
  }

  struct Fee {
    std::string text;
    bool ok;
  };
  std::string forty_euro;
  for (int i = 0; i < 40; ++i) forty_euro += "\u20ac";  // 120 bytes, 40 characters
  // The limit counts characters, not bytes: 40 euro signs pass at 120 bytes, and one more digit
  // makes 41 characters and fails. An empty fee fits.
  for (const Fee& c : std::initializer_list<Fee>{{"", true},
                                                  {"80", true},
                                                  {std::string(40, '9'), true},
                                                  {std::string(41, '9'), false},
                                                  {forty_euro, true},
                                                  {forty_euro + "1", false}}) {
    EXPECT_EQ(fee_fits(c.text), c.ok) << c.text.size();
  }
  // The emoji takes four bytes in UTF-8 but counts as one, so with the letter the answer is 2.
  EXPECT_EQ(scalar_count("\U0001F600a"), 2u);

  struct Minutes {
    int64_t value;
    bool ok;
  };
  // Both ends belong to the range: 10 and 240 pass, 9 and 241 don't.
  for (const Minutes& c : std::initializer_list<Minutes>{
           {10, true}, {240, true}, {45, true}, {9, false}, {241, false}, {0, false},
           {-5, false}, {INT64_MIN, false}}) {
    EXPECT_EQ(session_minutes_in_range(c.value), c.ok) << c.value;
  }

  struct Email {
    std::string_view text;
    bool ok;
  };
  // Only an @ is asked for, so a lone "@" passes.
  for (const Email& c : std::initializer_list<Email>{
           {"ann@example.org", true}, {"@", true}, {"Ann@Example.ORG", true}, {"", false},
           {"ann.example.org", false}}) {
    EXPECT_EQ(looks_like_email(c.text), c.ok) << c.text;
  }
}

TEST(ClientFields, ParseDecimal) {
  struct Case {
    std::string_view text;
    std::optional<int64_t> value;
  };
  // One optional sign, then digits to the end of the text. A value one above INT64_MAX gives
  // nullopt instead of wrapping, while INT64_MIN still parses although its digits without the sign
  // wouldn't fit.
  for (const Case& c : std::initializer_list<Case>{
           {"45", 45}, {"+7", 7}, {"-5", -5}, {"007", 7},
           {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
           {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
           {" 4", std::nullopt}, {"4 ", std::nullopt}, {"4.0", std::nullopt},
           {"1e3", std::nullopt}, {"--1", std::nullopt}}) {
    EXPECT_EQ(parse_decimal_i64(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace orrimel
