/*
 * Makes a uniquely named folder on construction and deletes its whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace orrimel::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orrimel-test-XXXXXX").string();
  // mkdtemp writes the unique suffix over the X characters in place, so it needs a writable
  // string.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  // With an error code the removal reports failure without throwing from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace orrimel::test
