// The embedded page files: five files keyed by their path under the
// application's origin, each stored Brotli-compressed.
#pragma once
#include <cstdint>
#include <expected>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Every file of the table decompressed ahead, on a thread of its own from
// the moment this is made, so that the page's first requests find their
// bytes ready; a request that comes before the thread is done waits for it.
// Any thread; the bytes stay as long as this does.
class DecompressedPageFiles {
 public:
  DecompressedPageFiles();
  ~DecompressedPageFiles();
  DecompressedPageFiles(const DecompressedPageFiles&) = delete;
  DecompressedPageFiles& operator=(const DecompressedPageFiles&) = delete;

  // `file` is an entry of page_files(); its bytes as page_file_bytes
  // answers them.
  const std::expected<std::string, std::string>& bytes(const PageFile& file);

 private:
  std::vector<std::expected<std::string, std::string>> bytes_;
  std::shared_future<void> done_;
};

}  // namespace orrimel
