// The system's description of an errno value, as failures report it:
// the error text followed by " (os error N)".
#pragma once
#include <cstring>
#include <string>

namespace orrimel {

inline std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace orrimel
