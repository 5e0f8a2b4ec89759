// Durable file steps and the fault-injection seam of the multi-step file
// operations (backup, key change, restore).
//
// Durability: a file that is about to be renamed into place is written,
// flushed and fsynced first; after a rename, link or removal the containing
// folder is fsynced, so the new directory entry survives a power loss before
// the secret store is changed to match.
//
// The seam: every file step, database step and secret-store step of those
// operations first calls step_fault(name). With no hook installed it answers
// nullopt at once. A test installs a hook (ScopedStepHook) that sees every
// step by name, in order, and can fail one (answering an errno value that the
// step then reports as its own failure) or end the process there.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace orrimel {

// nullopt to go on; an errno value to fail the step with.
using StepHook = std::function<std::optional<int>(std::string_view step)>;

// Consults the installed hook. Thread-safe; the hook itself runs on the
// calling thread.
std::optional<int> step_fault(std::string_view step);

// Installs a hook for its lifetime (test programs only).
class ScopedStepHook {
 public:
  explicit ScopedStepHook(StepHook hook);
  ~ScopedStepHook();
  ScopedStepHook(const ScopedStepHook&) = delete;
  ScopedStepHook& operator=(const ScopedStepHook&) = delete;
};

using FileResult = std::expected<void, std::error_code>;

// The system's description of a failed file step ("No such file or
// directory (os error 2)").
std::string io_error_text(const std::error_code& error);

// Each of these consults step_fault(step) first.

// Writes the bytes to `path` (created or truncated, mode 0600), then flushes
// and fsyncs it and fsyncs its folder.
FileResult write_file_durably(std::string_view step, const std::filesystem::path& path,
                              std::span<const uint8_t> bytes);
// Writes to `path` + ".tmp" durably, renames it over `path` and fsyncs the
// folder: readers see the old text or the new, never a part.
FileResult replace_file_durably(std::string_view step, const std::filesystem::path& path,
                                std::span<const uint8_t> bytes);
// Copies the bytes of `from` to `to` (replacing it), then fsyncs `to` and
// its folder.
FileResult copy_file_durably(std::string_view step, const std::filesystem::path& from,
                             const std::filesystem::path& to);
// A failed rename or link. `took_effect` is true when the new directory
// entry is in place and only the folder's fsync failed afterwards: the
// caller then treats the file as moved (the entry is there now, though a
// power loss may still undo it).
struct EntryFailure {
  std::error_code error;
  bool took_effect = false;
};
using EntryResult = std::expected<void, EntryFailure>;

// Renames, then fsyncs the folder of `to` (and of `from` when it differs).
// The folder fsync consults step_fault(step + ".sync_folder") first.
EntryResult rename_durably(std::string_view step, const std::filesystem::path& from,
                           const std::filesystem::path& to);
// Makes `link` a hard link to `target`, then fsyncs the folder (consulting
// step_fault(step + ".sync_folder") first).
EntryResult link_durably(std::string_view step, const std::filesystem::path& target,
                         const std::filesystem::path& link);
// Removes one file, then fsyncs its folder. A missing file is an error
// (callers that ignore failures ignore that too).
FileResult remove_file(std::string_view step, const std::filesystem::path& path);
// Flushes an existing file's data to disk, then fsyncs its folder.
FileResult sync_file(std::string_view step, const std::filesystem::path& path);

// New private files. These consult no step: their callers name their own.

// Opens a new file for writing with mode 0600 at `path`, taken relative to
// the open folder `folder_fd` (AT_FDCWD: the current folder); never follows
// a link and never opens a file that is already there. The open descriptor,
// which the caller closes, or the errno value.
std::expected<int, int> create_exclusive(int folder_fd, const std::filesystem::path& path);
// Creates a new, empty file as create_exclusive does and closes it. The
// errno value on failure.
std::optional<int> create_private_file(const std::filesystem::path& path);

// Removes a file when dropped, unless kept; failures are ignored.
class FileGuard {
 public:
  explicit FileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  ~FileGuard() { remove(); }
  const std::filesystem::path& path() const { return path_; }
  // Removes the file now.
  void remove();
  // Leaves the file where it is.
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace orrimel
