// The embedded page files: five files keyed by their path under the
// application's origin, each stored Brotli-compressed.
#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orrimel {

struct PageFile {
  std::string_view key;           // "/index.html", "/assets/..."
  std::string_view content_type;  // with charset for text files
  std::span<const uint8_t> compressed;
};

// The whole table, in a fixed order; index.html first.
std::span<const PageFile> page_files();

// The file for a request path ("/" means "/index.html"); null when the
// table has no such key. The query and fragment must already be cut off.
const PageFile* find_page_file(std::string_view path);

// The file's bytes, decompressed. Fails only when the embedded data is
// damaged, which a build never produces.
std::expected<std::string, std::string> page_file_bytes(const PageFile& file);

}  // namespace orrimel
