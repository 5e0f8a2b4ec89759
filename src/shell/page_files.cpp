/*
 * Looks up the embedded page files and decompresses them with Brotli. DecompressedPageFiles does
 * the whole table on one background thread, and bytes waits for that thread before it reads the
 * result stored at the file's table position.
 */
#include "shell/page_files.h"

#include <brotli/decode.h>

namespace orrimel {

// Defined in the generated page_files_data.cpp.
extern const PageFile EMBEDDED_PAGE_FILES[5];

std::span<const PageFile> page_files() { return {EMBEDDED_PAGE_FILES, 5}; }

const PageFile* find_page_file(std::string_view path) {
  if (path == "/" || path.empty()) path = "/index.html";
  for (const PageFile& file : page_files()) {
    if (file.key == path) return &file;
  }
  return nullptr;
}

std::expected<std::string, std::string> page_file_bytes(const PageFile& file) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::unexpected("out of memory");
  std::string out;
  size_t available_in = file.compressed.size();
  const uint8_t* next_in = file.compressed.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  uint8_t buffer[65536];
  // Each round offers an empty 64 KiB buffer and appends what was filled; any result other than
  // needing more output ends the loop.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes left over after the stream's end count as damage too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
    return std::unexpected("the embedded page file " + std::string(file.key) + " is damaged");
  }
  return out;
}

DecompressedPageFiles::DecompressedPageFiles() {
  done_ = std::async(std::launch::async, [this] {
            for (const PageFile& file : page_files()) bytes_.push_back(page_file_bytes(file));
          }).share();
}

// The thread writes bytes_, so it has to end before the members go.
DecompressedPageFiles::~DecompressedPageFiles() { done_.wait(); }

const std::expected<std::string, std::string>& DecompressedPageFiles::bytes(const PageFile& file) {
  done_.wait();
  // Results are pushed in table order, so the entry's offset in the table is its index; a copy of
  // a PageFile wouldn't work here.
  return bytes_[static_cast<size_t>(&file - page_files().data())];
}

}  // namespace orrimel
