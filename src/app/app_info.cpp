#include "app/app_info.h"

#include <sys/utsname.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "app/state.h"
#include "base/version.h"


namespace orrimel {

std::string os_version_from_release(std::string_view release) {
  uint64_t parts[3] = {0, 0, 0};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t start = at;
    uint64_t value = 0;
    while (at < release.size() && std::isdigit(static_cast<unsigned char>(release[at]))) {
      value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + static_cast<uint64_t>(release[at] - '0');
      ++at;
    }
    if (at == start) break;
    parts[i] = value;
    if (at >= release.size() || release[at] != '.') break;
    ++at;
  }
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

Json app_info_json() {
  std::string os = "0.0.0";
  struct utsname names {};
  if (uname(&names) == 0) os = os_version_from_release(names.release);
  Json out = Json::object();
  out["version"] = APP_VERSION;
  out["build"] = APP_BUILD;
  out["commit"] = APP_COMMIT;
  out["changed"] = false;
  out["dev_build"] = false;
  out["macos"] = os;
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
