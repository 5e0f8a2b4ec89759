// Results and failures are values. A command answers a JSON value or fails
// with one error text that is already in the user's language.
#pragma once
#include <expected>
#include <string>

#include "base/json.h"

namespace orrimel {

using ErrorText = std::string;

// The answer of one command: a JSON value or one error text.
using Reply = std::expected<Json, ErrorText>;

template <typename T>
using Result = std::expected<T, ErrorText>;

inline std::unexpected<ErrorText> fail(std::string text) {
  return std::unexpected<ErrorText>(std::move(text));
}

}  // namespace orrimel
