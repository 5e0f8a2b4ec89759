// A 32-byte database key in a buffer that is overwritten with zeros when it
// is dropped. Never logged, never put into an error text.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/wipe.h"

namespace orrimel {

struct DatabaseKey {
  std::array<uint8_t, 32> bytes{};

  DatabaseKey() = default;
  DatabaseKey(const DatabaseKey&) = default;
  DatabaseKey& operator=(const DatabaseKey&) = default;
  ~DatabaseKey() { wipe(); }
  void wipe() { wipe_bytes(bytes.data(), bytes.size()); }
  bool operator==(const DatabaseKey& other) const { return bytes == other.bytes; }
};

// A text that holds key material (a key's hexadecimal form, a statement
// carrying it). Its bytes are overwritten with zeros when it is dropped or
// wiped. Reserve the full size before appending so that no reallocation
// leaves an unwiped copy behind.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(size_t capacity) { text_.reserve(capacity); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
  ~SecretText() { wipe(); }

  void append(std::string_view part) { text_.append(part); }
  void push_back(char c) { text_.push_back(c); }
  const std::string& str() const { return text_; }
  void wipe() {
    wipe_bytes(text_.data(), text_.capacity());
    text_.clear();
  }

 private:
  std::string text_;
};

// The key as 64 lower-case hexadecimal characters.
inline SecretText key_hex(const DatabaseKey& key) {
  static constexpr char digits[] = "0123456789abcdef";
  SecretText out(64);
  for (uint8_t b : key.bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

}  // namespace orrimel
