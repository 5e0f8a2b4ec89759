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
#include "db/statement.h"
#include "base/wipe.h"
#include "db/key.h"
#include "export/export_log.h"
#include "pdf/pdf.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/page_printer.h"
#include "platform/panels.h"
#include "platform/random.h"
#include "platform/working_files.h"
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

std::string nanoseconds_text() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return std::to_string(ns > 0 ? ns : 0);
}

// Writes all bytes to a new file (create_exclusive) and syncs them. A file
// this call created and could not finish is removed again.
std::optional<int> write_new_file(const fs::path& path, std::span<const uint8_t> bytes) {
  auto created = create_exclusive(AT_FDCWD, path);
  if (!created) return created.error();
  const int fd = *created;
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

// Reads the open file to its end and closes it.
std::optional<std::vector<uint8_t>> read_and_close(int fd) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      wipe_bytes(bytes.data(), bytes.size());
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  wipe_bytes(buffer, sizeof buffer);
  ::close(fd);
  return bytes;
}

std::optional<std::vector<uint8_t>> read_whole_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return read_and_close(fd);
}

std::string bytes_digest(std::span<const uint8_t> bytes) {
  return hash_parts({std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
}

std::string print_failure(std::string detail) { return pdf_error_text(PdfFailure::print(std::move(detail))); }
std::string encrypt_failure(std::string detail) { return pdf_error_text(PdfFailure::encrypt(std::move(detail))); }

// The new hidden file beside the chosen path that the protected copy is
// written to: ".<name>.saving-<16 hex>".
Result<fs::path> side_path_for(const fs::path& chosen) {
  auto token = working_file_token();
  if (!token) return fail(token.error());
  return chosen.parent_path() / ("." + chosen.filename().string() + ".saving-" + *token);
}

// Save step 13 (see export_client_record): the printed file read,
// protected with the passwords, written to a new file beside the chosen
// path (recorded in the data folder first) and read back locked. On
// success the guard holds the written file and `digest` the digest of its
// bytes; on failure nothing is left.
Result<void> protect_beside(const fs::path& data_folder, const fs::path& printed, const fs::path& chosen,
                            const std::string& password, const std::string& owner_password,
                            std::optional<WorkingFileRecord>& record, std::optional<FileGuard>& written,
                            std::string& digest) {
  if (auto injected = step_fault("export.protect")) return fail(encrypt_failure(os_error_text(*injected)));
  auto plain = read_whole_file(printed);
  if (!plain) return fail(encrypt_failure(PRINTED_UNREADABLE_DETAIL));
  auto pages = pdf_page_count(*plain);
  if (!pages || *pages < 1) {
    wipe_bytes(plain->data(), plain->size());
    return fail(encrypt_failure(PRINTED_UNREADABLE_DETAIL));
  }
  auto locked = protect_pdf(*plain, password, owner_password);
  wipe_bytes(plain->data(), plain->size());
  if (!locked) return fail(pdf_error_text(locked.error()));
  digest = bytes_digest(*locked);

  auto side = side_path_for(chosen);
  if (!side) return fail(encrypt_failure(NOT_WRITTEN_DETAIL));
  std::error_code ec;
  auto recorded = record_working_file("export.record", data_folder, fs::absolute(*side, ec));
  if (!recorded) return fail(encrypt_failure(io_error_text(recorded.error())));
  record.emplace(std::move(*recorded));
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

// The save panel, asked again while the ".pdf" the save adds to the
// answer names a file that is already there: the panel then asks before
// that file is replaced, as it did for the name typed. Nothing when the
// panel is cancelled.
Result<std::optional<fs::path>> ask_save_path(Panels& panels, const std::string& proposed) {
  std::string name = proposed;
  std::string folder;
  for (;;) {
    auto answer = panels.choose_save_path(name, folder);
    if (!answer) return fail(answer.error());
    if (!*answer || (*answer)->empty()) return std::optional<fs::path>();
    const fs::path chosen = with_pdf_extension(**answer);
    struct stat existing {};
    if (chosen == fs::path(**answer) || ::lstat(chosen.c_str(), &existing) != 0) return std::optional(chosen);
    name = chosen.filename().string();
    folder = chosen.parent_path().string();
  }
}

// The record of a protected copy about to be moved onto the chosen path
// inside the log's batch: "export-intent-<16 hex>" in the data folder,
// holding the batch id, the digest of the copy's bytes and the chosen
// path's length and bytes, each but the last followed by a line feed.
struct ExportIntent {
  std::string batch_id;
  std::string digest;
  fs::path chosen;
};

std::string intent_text(const ExportIntent& intent) {
  const std::string& path = intent.chosen.native();
  return intent.batch_id + "\n" + intent.digest + "\n" + std::to_string(path.size()) + "\n" + path;
}

// Nothing for a record that was cut short.
std::optional<ExportIntent> parse_intent(const std::string& text) {
  ExportIntent intent;
  size_t at = 0;
  auto line = [&]() -> std::optional<std::string> {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    std::string part = text.substr(at, end - at);
    at = end + 1;
    return part;
  };
  auto batch = line(), digest = line(), length = line();
  if (!batch || !digest || !length || length->empty() || length->size() > 6 ||
      length->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  if (text.size() - at != std::stoul(*length)) return std::nullopt;
  intent.batch_id = std::move(*batch);
  intent.digest = std::move(*digest);
  intent.chosen = text.substr(at);
  if (!intent.chosen.is_absolute()) return std::nullopt;
  return intent;
}

Result<fs::path> record_export_intent(const fs::path& data_folder, const ExportIntent& intent) {
  auto token = working_file_token();
  if (!token) return fail(token.error());
  const fs::path record = data_folder / (std::string(EXPORT_INTENT_PREFIX) + *token);
  const std::string text = intent_text(intent);
  auto written = write_file_durably(
      "export.intent", record, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!written) {
    (void)::unlink(record.c_str());
    return fail(io_error_text(written.error()));
  }
  return record;
}

constexpr const char* EXPORT_LOGGED_SQL =
    "SELECT count(*) FROM change_log WHERE batch_id = ?1 AND table_name = 'exports'";

// One leftover intent: true when it is settled (its record may go).
bool settle_intent(Db& db, const ExportIntent& intent) {
  auto logged = query_int64(db.connection(), EXPORT_LOGGED_SQL, {intent.batch_id});
  if (!logged) return false;  // tried again at the next unlock
  if (*logged > 0) return true;
  // Not logged: the protected copy goes from the chosen path, when it got
  // there; a file with other bytes is not this save's and stays.
  int folder = ::open(intent.chosen.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;  // a folder not there now (a drive not mounted)
  const std::string name = intent.chosen.filename().string();
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    auto bytes = read_and_close(fd);
    if (bytes && bytes_digest(*bytes) == intent.digest) {
      if (::unlinkat(folder, name.c_str(), 0) == 0) (void)::fsync(folder);
    }
  }
  ::close(folder);
  return true;
}

}  // namespace

void settle_interrupted_exports(const fs::path& data_folder, Db& db) {
  std::error_code ec;
  std::vector<fs::path> records;
  for (fs::directory_iterator it(data_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().native().starts_with(EXPORT_INTENT_PREFIX)) records.push_back(it->path());
  }
  for (const fs::path& record : records) {
    auto text = read_whole_file(record);
    if (!text) continue;
    auto intent = parse_intent(std::string(text->begin(), text->end()));
    // A record cut short was being written when the process ended: the
    // move onto the chosen path had not begun.
    if (!intent || settle_intent(db, *intent)) (void)::unlink(record.c_str());
  }
}

// The save runs in seventeen numbered steps; each comment below names the
// steps its code takes ("save step 11", the owner password, runs before the
// print of steps 9 and 10).
Result<std::optional<ExportEntry>> export_client_record(AppState& app, int64_t client_id,
                                                        const ExportForm& form) {
  // Save steps 1-4: the form's refusals (reason, requested by, recipient,
  // password length).
  if (auto refused = export_form_refusal(form)) return fail(*refused);
  // Save steps 5-6: the proposed file name and the save panel.
  if (app.services.panels == nullptr) return fail(print_failure(NO_PANEL_DETAIL));
  auto answer = ask_save_path(*app.services.panels, proposed_export_name(form.file_name));
  if (!answer) return fail(answer.error());
  if (!*answer) return std::optional<ExportEntry>();
  const fs::path chosen = **answer;
  // Save step 7: still unlocked?
  {
    std::lock_guard lock(app.db.mutex);
    if (!app.db.db) return fail(translate("export.lockedBeforePdf"));
  }
  // Save step 8: the work counts as user activity.
  touch_activity(app);
  // Save step 11: the owner password. It comes before the print, so that a
  // failing random source leaves no file behind.
  auto owner_key = random_key_bytes();
  if (!owner_key) return fail(vault_error_message(owner_key.error()));
  std::string owner_password = hex_lower(std::span<const uint8_t>(owner_key->bytes));
  owner_key->wipe();
  struct WipeOnExit {
    std::string& text;
    ~WipeOnExit() { wipe_bytes(text.data(), text.size()); }
  } wipe_owner{owner_password};

  // Save step 9: the printed file, made empty and private before the print
  // writes it.
  FileGuard printed(app.data_folder / (std::string(EXPORT_TEMP_PREFIX) + nanoseconds_text() + ".pdf"));
  if (auto error = create_private_file(printed.path())) {
    printed.keep();
    return fail(print_failure(os_error_text(*error)));
  }
  // Save step 10: the print starts on the main thread.
  if (auto injected = step_fault("export.print")) return fail(os_error_text(*injected));
  if (app.services.printer == nullptr) return fail(print_failure(NO_PRINTER_DETAIL));
  auto job = app.services.printer->print_page_to_pdf(printed.path());
  if (!job) return fail(job.error());
  // Save step 12: wait until the print system says it has finished (or
  // failed).
  if (auto injected = step_fault("export.wait")) return fail(print_failure(os_error_text(*injected)));
  const PrintEnd end = (*job)->wait(EXPORT_PRINT_LIMIT);
  job->reset();  // a print still running removes its file when it ends
  if (end.kind == PrintEnd::Kind::TimedOut) return fail(print_failure(NOT_IN_TIME_DETAIL));
  if (end.kind == PrintEnd::Kind::Failed) return fail(print_failure(end.detail));
  (void)::chmod(printed.path().c_str(), 0600);
  // Save step 13: protected beside the chosen path and read back. The
  // record goes after the file it names.
  std::optional<WorkingFileRecord> side_record;
  std::optional<FileGuard> written;
  std::string digest;
  auto protected_copy = protect_beside(app.data_folder, printed.path(), chosen, form.password, owner_password,
                                       side_record, written, digest);
  // Save step 14: the printed file goes whatever happened.
  printed.remove();
  // Save step 15: a failed print or protection ends the save.
  if (!protected_copy) return fail(protected_copy.error());

  // Save step 16: the log, with the move into place as its batch's last
  // step, under an intent record that the next unlock settles should the
  // process end before the record is removed.
  bool moved = false;
  std::optional<ErrorText> write_failure;
  Result<ExportEntry> logged = [&]() -> Result<ExportEntry> {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    std::optional<fs::path> intent;
    auto result = write_export_log(held->db(), client_id, form, [&](const std::string& batch_id) -> Result<void> {
      std::error_code ec;
      auto recorded = record_export_intent(app.data_folder, {batch_id, digest, fs::absolute(chosen, ec)});
      if (!recorded) return fail(recorded.error());
      intent = *recorded;
      EntryResult renamed = rename_durably("export.rename", written->path(), chosen);
      if (renamed || renamed.error().took_effect) {
        written->keep();
        moved = true;
        return {};
      }
      write_failure = encrypt_failure(NOT_WRITTEN_DETAIL);
      return fail(io_error_text(renamed.error().error));
    });
    if (!result && moved) (void)::unlink(chosen.c_str());
    if (intent) (void)remove_file("export.intent_done", *intent);
    return result;
  }();
  if (!logged) {
    written.reset();  // the protected copy, when it never reached the chosen path
    if (write_failure) return fail(*write_failure);
    return fail(translate_with("export.notLogged", {{"error", logged.error()}}));
  }
  // Save step 17: the new export's entry.
  return std::optional<ExportEntry>(std::move(*logged));
}

}  // namespace orrimel
