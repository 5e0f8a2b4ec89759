// Application information and the system's locale, as the page reads them.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orrimel {

// {"version", "build", "commit", "changed", "dev_build", "macos"}, in this order.
Json app_info_json();

// The running kernel's version as major.minor.patch from a uname release
// such as "6.1.0-18-amd64": the leading numeric parts, missing parts 0.
std::string os_version_from_release(std::string_view release);

// The preferred languages in BCP-47 form ("en-GB"), from the values of
// LANGUAGE (a colon-separated list, first), then the first set of LC_ALL,
// LC_MESSAGES and LANG. "C", "POSIX" and empty entries are left out; each
// language appears once.
std::vector<std::string> preferred_languages(std::optional<std::string_view> language,
                                             std::optional<std::string_view> lc_all,
                                             std::optional<std::string_view> lc_messages,
                                             std::optional<std::string_view> lang);

// Whether the locale's preferred hour pattern ("j") has no day period.
bool uses_24_hour_clock(const std::string& icu_locale_id);

// {"languages", "locale", "uses_24_hour"}, in this order, from the
// environment and the default ICU locale.
Json system_locale_json();

}  // namespace orrimel
