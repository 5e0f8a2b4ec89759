// JSON types shared by the backend. Answers keep their members in the order
// they were written, so every writer uses the ordered form.
#pragma once
#include <nlohmann/json.hpp>

namespace orrimel {
using Json = nlohmann::ordered_json;
}  // namespace orrimel
