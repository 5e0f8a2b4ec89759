// Libraries of this program's own that are opened when first needed instead
// of at start (the PDF layer, the calendar service's client), so that a start
// that needs neither never loads them and what they pull in.
//
// A module is opened by full path from the one folder the build puts every
// module in (ORRIMEL_MODULE_DIR), never through a search path. It stays
// open for the life of the process; the dynamic loader makes opening safe
// from any thread.
#pragma once
#include <expected>
#include <string>

namespace orrimel {

// The address of the function `entry` in the module `file` (a file name in
// the modules' folder), or why the module could not be opened or has no
// such function (the loader's text).
std::expected<void*, std::string> open_module_entry(const std::string& file, const std::string& entry);

}  // namespace orrimel
