// Working files outside the data folder: the hidden file a multi-step write
// makes in a folder of the user's (a contact list in its shared folder, an
// export beside the chosen path) before it is moved into place.
//
// Each has a name of its own per write (working_file_token), and each is
// recorded in the data folder before it is created: the record
// "working-file-<16 hex>" holds the working file's path as lower-case hex
// followed by one line feed, written, flushed and fsynced with its folder.
// So whatever ends the process, the next start finds every working file a
// write left behind, wherever it is, and removes it
// (remove_working_file_leftovers). A record that does not read whole was
// being written when the process ended: its working file was never created.
//
// The records of the writes running in this process are known to it (one
// set behind one mutex), and a sweep never touches them; so a sweep may run
// at any time, from any thread.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orrimel {

inline constexpr std::string_view WORKING_FILE_RECORD_PREFIX = "working-file-";

// 8 bytes of the system random source as 16 lower-case hex characters: the
// part of a working file's name that is its write's own.
std::expected<std::string, std::string> working_file_token();

// The record of one working file while its write runs. Dropping it removes
// the record; the owner removes or moves the working file first.
class WorkingFileRecord {
 public:
  WorkingFileRecord(WorkingFileRecord&& other) noexcept;
  WorkingFileRecord& operator=(WorkingFileRecord&&) = delete;
  ~WorkingFileRecord();

 private:
  friend std::expected<WorkingFileRecord, std::error_code> record_working_file(
      std::string_view, const std::filesystem::path&, const std::filesystem::path&);
  explicit WorkingFileRecord(std::filesystem::path record) : record_(std::move(record)) {}
  std::filesystem::path record_;
};

// Records `working_file` (an absolute path) in `data_folder`, durably,
// consulting step_fault(step) first. The caller creates the working file
// only once this has answered the record.
std::expected<WorkingFileRecord, std::error_code> record_working_file(std::string_view step,
                                                                      const std::filesystem::path& data_folder,
                                                                      const std::filesystem::path& working_file);

// For every record in `data_folder` that no write of this process holds:
// removes the working file it names (a regular file, or a link as a link;
// never what a link points to; anything else stays), then the record. A
// record whose working file's folder cannot be opened (a cloud folder not
// mounted yet) is kept for a later sweep. Answers true when one was kept.
// Failures are otherwise ignored.
bool remove_working_file_leftovers(const std::filesystem::path& data_folder);

}  // namespace orrimel
