// The temporary folder of a test: a fresh folder under the system's
// temporary folder (mkdtemp, so no other process can have made it), removed
// with everything in it when the object is dropped.
#pragma once
#include <filesystem>
#include <string_view>

namespace orrimel::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace orrimel::test
