// The system random source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace orrimel {

// Fills `out` with `n` bytes from getrandom(2). On failure answers the
// system's description of the error followed by " (os error N)".
std::expected<void, std::string> fill_random(uint8_t* out, size_t n);

std::expected<std::vector<uint8_t>, std::string> random_bytes(size_t n);

}  // namespace orrimel
