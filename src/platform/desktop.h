// The desktop facility the commands reach through the application state:
// revealing a file in the file manager.
#pragma once
#include <optional>
#include <string>

namespace orrimel {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Shows the entry at `path` selected in a file-manager window. nullopt on
  // success, else a failure text.
  virtual std::optional<std::string> reveal_file(const std::string& path) = 0;
};

}  // namespace orrimel
