// Wiping secrets from memory: keys, passwords and the texts that carry them
// are overwritten with zeros through this one function before their memory
// is given back or reused.
#pragma once
#include <cstddef>

namespace orrimel {

// Overwrites the `size` bytes at `data` with zeros. The stores are volatile,
// so the compiler keeps them even when the memory is never read again.
inline void wipe_bytes(void* data, size_t size) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(data);
  while (size--) *v++ = 0;
}

}  // namespace orrimel
