// A 32-byte database key in a buffer that is overwritten with zeros when it
// is dropped. Never logged, never put into an error text.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orrimel {

inline void wipe_bytes(void* p, size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

struct DatabaseKey {
  std::array<uint8_t, 32> bytes{};

  DatabaseKey() = default;
  DatabaseKey(const DatabaseKey&) = default;
  DatabaseKey& operator=(const DatabaseKey&) = default;
  ~DatabaseKey() { wipe(); }
  void wipe() { wipe_bytes(bytes.data(), bytes.size()); }
  bool operator==(const DatabaseKey& other) const { return bytes == other.bytes; }
};

}  // namespace orrimel
