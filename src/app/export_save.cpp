#include "app/export_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "app/activity.h"
#include "base/messages.h"
#include "app/setup.h"
#include "app/state.h"
#include "db/chain.h"
#include "db/db.h"
#include "db/key.h"
#include "export/export_log.h"
#include "pdf/pdf.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/page_printer.h"
#include "platform/panels.h"
#include "platform/random.h"
#include "vault/keychain.h"
#include "vault/vault_error.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

constexpr const char* NO_PANEL_DETAIL = "there's no window to show the save panel in";
constexpr const char* NO_PRINTER_DETAIL = "there's no web view to print";
constexpr const char* NOT_IN_TIME_DETAIL = "printing didn't finish in time";
constexpr const char* PRINTED_UNREADABLE_DETAIL = "the printed PDF couldn't be read";
constexpr const char* NOT_WRITTEN_DETAIL = "the file couldn't be written there";

// Removes a file when dropped, unless kept; failures are ignored.
class FileGuard {
 public:
  explicit FileGuard(fs::path path) : path_(std::move(path)) {}
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  ~FileGuard() { remove(); }
  const fs::path& path() const { return path_; }
  void remove() {
    if (!path_.empty()) (void)::unlink(path_.c_str());
    path_.clear();
  }
  void keep() { path_.clear(); }

 private:
  fs::path path_;
};

// A wiped copy of text that must not outlive its use (the owner password,
// the printed record's bytes).
template <typename Bytes>
void wipe(Bytes& bytes) {
  if (!bytes.empty()) wipe_bytes(bytes.data(), bytes.size());
  bytes.clear();
}

std::string nanoseconds_text() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return std::to_string(ns > 0 ? ns : 0);
}

// Creates a new, empty file with mode 0600; never follows a link and never
// opens a file that is already there. The errno value on failure.
std::optional<int> create_private_file(const fs::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  ::close(fd);
  return std::nullopt;
}

// Writes all bytes to a new file (created as above) and syncs them. A file
// this call created and could not finish is removed again.
std::optional<int> write_new_file(const fs::path& path, std::span<const uint8_t> bytes) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  auto give_up = [&](int err) {
    ::close(fd);
    ::unlink(path.c_str());
    return std::optional<int>(err);
  };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return give_up(wrote < 0 ? errno : EIO);
    done += static_cast<size_t>(wrote);
  }
  if (::fsync(fd) != 0) return give_up(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    return err;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> read_whole_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      wipe(bytes);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  wipe_bytes(buffer, sizeof buffer);
  ::close(fd);
  return bytes;
}

std::string print_failure(std::string detail) { return pdf_error_text(PdfFailure::print(std::move(detail))); }
std::string encrypt_failure(std::string detail) { return pdf_error_text(PdfFailure::encrypt(std::move(detail))); }

// The new hidden file beside the chosen path that the protected copy is
// written to: ".<name>.saving-<16 hex>".
Result<fs::path> side_path_for(const fs::path& chosen) {
  auto random = random_bytes(8);
  if (!random) return fail(random.error());
  fs::path side = chosen.parent_path() / ("." + chosen.filename().string() + ".saving-" + hex_lower(*random));
  return side;
}

// Steps 13 of the save: the printed file read, protected with the passwords,
// written to a new file beside the chosen path and read back locked. On
// success the guard holds the written file; on failure nothing is left.
Result<void> protect_beside(const fs::path& printed, const fs::path& chosen, const std::string& password,
                            const std::string& owner_password, std::optional<FileGuard>& written) {
  if (auto injected = step_fault("export.protect")) return fail(encrypt_failure(os_error_text(*injected)));
  auto plain = read_whole_file(printed);
  if (!plain) return fail(encrypt_failure(PRINTED_UNREADABLE_DETAIL));
  auto pages = pdf_page_count(*plain);
  if (!pages || *pages < 1) {
    wipe(*plain);
    return fail(encrypt_failure(PRINTED_UNREADABLE_DETAIL));
  }
  auto locked = protect_pdf(*plain, password, owner_password);
  wipe(*plain);
  if (!locked) return fail(pdf_error_text(locked.error()));

  auto side = side_path_for(chosen);
  if (!side) return fail(encrypt_failure(NOT_WRITTEN_DETAIL));
  if (write_new_file(*side, *locked)) return fail(encrypt_failure(NOT_WRITTEN_DETAIL));
  written.emplace(*side);

  if (auto injected = step_fault("export.verify")) {
    written.reset();
    return fail(encrypt_failure(os_error_text(*injected)));
  }
  if (auto checked = verify_saved_pdf(*side, password, *pages); !checked) {
    written.reset();
    return fail(pdf_error_text(checked.error()));
  }
  return {};
}

}  // namespace

Result<std::optional<ExportEntry>> export_client_record(AppState& app, int64_t client_id,
                                                        const ExportForm& form) {
  // 1-4. The form.
  if (auto refused = export_form_refusal(form)) return fail(*refused);
  // 5-6. The save panel.
  if (app.services.panels == nullptr) return fail(print_failure(NO_PANEL_DETAIL));
  auto answer = app.services.panels->choose_save_path(proposed_export_name(form.file_name));
  if (!answer) return fail(answer.error());
  if (!*answer || (*answer)->empty()) return std::optional<ExportEntry>();
  const fs::path chosen = with_pdf_extension(**answer);
  // 7. Still unlocked?
  {
    std::lock_guard lock(app.db.mutex);
    if (!app.db.db) return fail(translate("export.lockedBeforePdf"));
  }
  // 8.
  touch_activity(app);
  // The owner password comes before the print, so that a failing random
  // source leaves no file behind.
  auto owner_key = random_key_bytes();
  if (!owner_key) return fail(vault_error_message(owner_key.error()));
  std::string owner_password = hex_lower(std::span<const uint8_t>(owner_key->bytes));
  owner_key->wipe();
  struct WipeOnExit {
    std::string& text;
    ~WipeOnExit() { wipe(text); }
  } wipe_owner{owner_password};

  // 9. The printed file, made empty and private before the print writes it.
  FileGuard printed(app.data_folder / (std::string(EXPORT_TEMP_PREFIX) + nanoseconds_text() + ".pdf"));
  if (auto error = create_private_file(printed.path())) {
    printed.keep();
    return fail(print_failure(os_error_text(*error)));
  }
  // 10. The print starts on the main thread.
  if (auto injected = step_fault("export.print")) return fail(os_error_text(*injected));
  if (app.services.printer == nullptr) return fail(print_failure(NO_PRINTER_DETAIL));
  auto job = app.services.printer->print_page_to_pdf(printed.path());
  if (!job) return fail(job.error());
  // 12. Until the print system says it has finished (or failed).
  if (auto injected = step_fault("export.wait")) return fail(print_failure(os_error_text(*injected)));
  const PrintEnd end = (*job)->wait(EXPORT_PRINT_LIMIT);
  job->reset();  // a print still running removes its file when it ends
  if (end.kind == PrintEnd::Kind::TimedOut) return fail(print_failure(NOT_IN_TIME_DETAIL));
  if (end.kind == PrintEnd::Kind::Failed) return fail(print_failure(end.detail));
  (void)::chmod(printed.path().c_str(), 0600);
  // 13. Protected beside the chosen path and read back.
  std::optional<FileGuard> written;
  auto protected_copy = protect_beside(printed.path(), chosen, form.password, owner_password, written);
  // 14. The printed file goes whatever happened.
  printed.remove();
  // 15.
  if (!protected_copy) return fail(protected_copy.error());

  // 16. The log, with the move into place as its batch's last step.
  bool moved = false;
  std::optional<ErrorText> write_failure;
  Result<ExportEntry> logged = [&]() -> Result<ExportEntry> {
    std::lock_guard lock(app.db.mutex);
    if (!app.db.db) return fail(translate("locked"));
    return write_export_log(*app.db.db, client_id, form, [&]() -> Result<void> {
      EntryResult renamed = rename_durably("export.rename", written->path(), chosen);
      if (renamed || renamed.error().took_effect) {
        written->keep();
        moved = true;
        return {};
      }
      write_failure = encrypt_failure(NOT_WRITTEN_DETAIL);
      return fail(io_error_text(renamed.error().error));
    });
  }();
  if (!logged) {
    written.reset();  // the protected copy, when it never reached the chosen path
    if (moved) (void)::unlink(chosen.c_str());
    if (write_failure) return fail(*write_failure);
    return fail(translate_with("export.notLogged", {{"error", logged.error()}}));
  }
  // 17.
  return std::optional<ExportEntry>(std::move(*logged));
}

}  // namespace orrimel
