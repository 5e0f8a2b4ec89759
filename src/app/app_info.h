// Application information and the system's locale, as the page reads them.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orrimel {

// {"version", "build", "commit", "changed", "dev_build", "macos"}, in this
// order; "macos" holds the running system's name (running_system_name).
Json app_info_json();

// The PRETTY_NAME of an os-release text ("Debian GNU/Linux 12 (bookworm)"):
// the value of its last PRETTY_NAME line, quotes and backslash escapes
// undone, control characters dropped; "Linux" when it has none or it is empty.
std::string os_pretty_name(std::string_view os_release);

// os_pretty_name of the first of candidates that can be read; "Linux" when
// none can.
std::string running_system_name(const std::vector<std::filesystem::path>& candidates = {
                                     "/etc/os-release", "/usr/lib/os-release"});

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
