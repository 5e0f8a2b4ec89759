/*
 * Builds two JSON answers: one with the build's version data and the running system's name, the
 * other with the user's languages, the default ICU locale and its clock style. The name comes from
 * an os-release file, the languages from environment values turned into tags. Unusable input leads
 * to a fallback instead of an error: "Linux" as the name, no language, or false for the 24-hour
 * clock.
 */
#include "app/app_info.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/state.h"
#include "base/version.h"


namespace orrimel {

std::string os_pretty_name(std::string_view os_release) {
  std::string name;
  while (!os_release.empty()) {
    size_t end = os_release.find('\n');
    std::string_view line = os_release.substr(0, end);
    // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop forever.
    os_release.remove_prefix(end == std::string_view::npos ? os_release.size() : end + 1);
    constexpr std::string_view key = "PRETTY_NAME=";
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    std::string value;
    if (!line.empty() && line.front() == '"') {
      // Double quotes: a backslash takes the next character as it is.
      for (size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
        // The text a\"b gives a"b, and the escaped quote doesn't end the value. A backslash at the
        // very end of the line is kept.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
      }
    } else if (!line.empty() && line.front() == '\'') {
      size_t close = line.find('\'', 1);
      // The opening quote is at 0, so 'Arch' has close 5 and a length of 4. Without a closing
      // quote the rest of the line is taken.
      value = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else {
      value = std::string(line);
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    }
    // One line of text: control characters go.
    std::erase_if(value, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    // There is no break here: a later PRETTY_NAME line replaces this one, even with an empty
    // value.
    name = std::move(value);
  }
  return name.empty() ? std::string("Linux") : name;
}

std::string running_system_name(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& path : candidates) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    // The first file read settles the answer: if it has no PRETTY_NAME the result is "Linux", and
    // later candidates aren't tried.
    return os_pretty_name(text);
  }
  return "Linux";
}

Json app_info_json() {
  Json out = Json::object();
  out["version"] = APP_VERSION;
  out["build"] = APP_BUILD;
  out["commit"] = APP_COMMIT;
  out["changed"] = false;
  out["dev_build"] = false;
  out["macos"] = running_system_name();
  return out;
}

namespace {

// "en_GB.UTF-8@euro" -> "en-GB"; empty for "C", "POSIX" and empty text.
std::string bcp47_from_posix(std::string_view name) {
  size_t cut = name.find_first_of(".@");
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  if (name.empty() || name == "C" || name == "POSIX") return {};
  std::string out;
  bool region = false;
  for (char c : name) {
    if (c == '_' || c == '-') {
      out += '-';
      // Everything after the first separator is upper-cased, so "zh_hant_tw" becomes "zh-HANT-TW".
      region = true;
    } else if (!std::isalnum(static_cast<unsigned char>(c))) {
      return {};
    } else {
      out += static_cast<char>(region ? std::toupper(static_cast<unsigned char>(c))
                                      : std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// The view points into the environment itself, so it holds only until that variable is changed.
std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string_view(v);
}

}  // namespace

std::vector<std::string> preferred_languages(std::optional<std::string_view> language,
                                             std::optional<std::string_view> lc_all,
                                             std::optional<std::string_view> lc_messages,
                                             std::optional<std::string_view> lang) {
  std::vector<std::string> out;
  auto add = [&](std::string_view entry) {
    std::string tag = bcp47_from_posix(entry);
    // Duplicates are compared as finished tags, so "en_GB" and "en_GB.UTF-8" count as one language
    // and keep the earlier place.
    if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(std::move(tag));
  };
  if (language) {
    std::string_view rest = *language;
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& v : {lc_all, lc_messages, lang}) {
    // An empty value counts as unset. The first non-empty one ends the search even if it yields no
    // tag: LC_ALL=C hides LANG=de_DE.
    if (v && !v->empty()) {
      add(*v);
      break;
    }
  }
  return out;
}

bool uses_24_hour_clock(const std::string& icu_locale_id) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(icu_locale_id.c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status) || !generator) return false;
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("j"), status);
  if (U_FAILURE(status) || pattern.isEmpty()) return false;
  // In ICU patterns "a" is the AM/PM field: "h a" means a 12-hour clock, "HH" a 24-hour one.
  return pattern.indexOf(static_cast<char16_t>(u'a')) < 0;
}

Json system_locale_json() {
  const std::string locale = icu::Locale::getDefault().getName();
  Json out = Json::object();
  out["languages"] = preferred_languages(env("LANGUAGE"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
  out["locale"] = locale;
  out["uses_24_hour"] = uses_24_hour_clock(locale);
  return out;
}

}  // namespace orrimel
