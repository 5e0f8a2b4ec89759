// One executor list as a password-protected A4 PDF in its folder: the
// snapshot a refresh pass draws from, the fingerprints that decide whether a
// list file is written again, the drawing and the file write.
//
// Nothing here takes a lock; the refresh calls it with no lock held.
//
// The file write never leaves plaintext on disk nor a half file in a shared
// folder: the list is drawn and encrypted in memory, written to a hidden
// working file of its own name in the list's own folder
// (".<file name>.writing-<16 hex>", recorded in the data folder before it is
// created, so that the next start removes it after a kill; created with
// O_EXCL | O_NOFOLLOW, relative to the folder opened once, so a link placed
// there is never followed), synced, read back with the password, and only
// then renamed over the list's file. A failure removes the working file.
// Every write has its own working file, so passes that overlap never touch
// each other's; the last one renamed into place wins. Every step consults
// step_fault: "list.folder", "list.draw", "list.encrypt", "list.record",
// "list.temp_file", "list.sync", "list.read_back", "list.rename".
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "executor/folders.h"
#include "executor/store.h"
#include "pdf/pdf.h"
#include "platform/working_files.h"

namespace orrimel {

// What every list of one refresh pass shows.
struct ContactListContent {
  CloudProvider provider = CloudProvider::ICloud;
  std::string labels;  // the label names in “ ”, joined by " or "
  std::string therapist_name;
  std::string registration;
  std::string details;
  std::vector<ListClient> clients;
  std::vector<ExecutorList> lists;
};

using Fingerprint = std::array<uint8_t, 32>;

// SHA-256 of the provider, labels, therapist name, registration, details and
// each client's name, phone, e-mail and the byte 0x01, every part followed
// by one zero byte.
Fingerprint content_fingerprint(const ContactListContent& content);
// SHA-256 of the content fingerprint in lower-case hex, the file name, the
// joined executor names, the folder and the password, each followed by one
// zero byte.
Fingerprint list_fingerprint(const Fingerprint& content, const std::string& file_name,
                             const std::string& executors, const std::string& folder, const std::string& password);

// The list drawn into memory (not protected), with its page count.
struct DrawnList {
  std::vector<uint8_t> bytes;
  int pages = 0;
};
PdfResult<DrawnList> draw_contact_list(const ContactListContent& content, const std::vector<Executor>& executors);

// The start of the hidden working names of the list file `file_name`
// (".<file name>.writing-"); each write adds its own 16 hex characters.
std::string list_working_name_prefix(const std::string& file_name);

// A list file written, checked and waiting in its folder to be renamed into
// place. Dropping it without commit removes the temporary file.
class PreparedListFile {
 public:
  PreparedListFile(PreparedListFile&& other) noexcept;
  PreparedListFile& operator=(PreparedListFile&&) = delete;
  ~PreparedListFile();

  int pages() const { return pages_; }
  const std::string& file_name() const { return file_name_; }

  // Renames the temporary file over the list file (then syncs the folder).
  // A failure is the "executor.saveFailed" text; the temporary file is gone
  // either way.
  std::expected<void, std::string> commit();
  // Removes the temporary file now.
  void discard();

 private:
  friend std::expected<PreparedListFile, std::string> prepare_contact_list_file(
      const std::filesystem::path&, const ContactListContent&, const std::vector<Executor>&, const std::string&,
      const std::string&, const std::vector<std::string>&);
  PreparedListFile(int folder_fd, std::string temp_name, std::string file_name, int pages, WorkingFileRecord record)
      : folder_fd_(folder_fd),
        temp_name_(std::move(temp_name)),
        file_name_(std::move(file_name)),
        pages_(pages),
        record_(std::move(record)) {}
  int folder_fd_ = -1;
  std::string temp_name_;
  std::string file_name_;
  int pages_ = 0;
  bool pending_ = true;
  // Dropped once the working file is renamed or removed.
  std::optional<WorkingFileRecord> record_;
};

// Draws, protects, writes and checks the list in `folder` under a working
// name of its own, recorded in `data_folder` first. Fails with the texts the page shows: the folder missing
// (with the service's hint; also when the folder now is the folder of one of
// `other_folders`, through a link), the vault's text for the random source,
// "pdf.printFailed", "pdf.encryptFailed", "executor.saveFailed".
std::expected<PreparedListFile, std::string> prepare_contact_list_file(
    const std::filesystem::path& data_folder, const ContactListContent& content, const std::vector<Executor>& executors, const std::string& folder,
    const std::string& password, const std::vector<std::string>& other_folders);

// prepare_contact_list_file, then commit.
std::expected<void, std::string> write_contact_list_pdf(const std::filesystem::path& data_folder,
                                                        const ContactListContent& content,
                                                        const std::vector<Executor>& executors,
                                                        const std::string& folder, const std::string& password,
                                                        const std::vector<std::string>& other_folders);

}  // namespace orrimel
