// The backend's message texts in nine locales, and the current locale.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orrimel {

// Locale code -> (dotted message key -> text), built once from the embedded
// locale texts' "native" sections.
using LocaleTable = std::map<std::string, std::map<std::string, std::string>>;

// The nine locale codes, in their fixed order.
const std::vector<std::string>& locale_codes();

// The embedded locale text (whole JSON document) of one code; empty if unknown.
std::string_view embedded_locale_text(std::string_view code);

LocaleTable load_locale_table();
const LocaleTable& locale_table();

// The codes tried for a locale, in order: "pt-BR" gives pt-BR, pt-PT, en-GB;
// "en-GB" gives en-GB alone; any other code gives that code, then en-GB.
std::vector<std::string> fallback_chain(std::string_view code);

// The text of key in the first locale of code's fallback chain whose map in
// table is non-empty and holds it; the key itself when none does.
std::string lookup_message(const LocaleTable& table, std::string_view code,
                           std::string_view key);

// The text of a message key in the current locale with fallbacks; the key
// itself when no locale has it.
std::string translate(std::string_view key);

// translate(key), then each "{{name}}" replaced by its value, pair by pair.
std::string translate_with(std::string_view key,
                           const std::vector<std::pair<std::string, std::string>>& pairs);

// The current locale; "en-GB" while none is set.
std::string current_locale();

// Stores the current locale if it is one of the nine codes; answers whether
// it was accepted. Only the command set_locale calls this.
bool set_current_locale(std::string_view code);

}  // namespace orrimel
