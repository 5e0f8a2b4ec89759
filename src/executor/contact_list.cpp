/*
 * Draws a contact list as a PDF, protects it with a password and puts it into a provider's folder
 * as one finished file. Drawing and encryption happen in memory; the result is then written under
 * a working name, synced, read back and checked before a rename gives it its final name. The
 * prepared file owns the folder descriptor and the working file, and removes the latter unless it
 * is committed. Preparing and committing are separate steps, so a caller can do work between them.
 * Fingerprints of the content and of its destination let two lists be compared without drawing
 * them.
 */
#include "executor/contact_list.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "base/messages.h"
#include "base/text.h"
#include "db/chain.h"
#include "platform/files.h"
#include "vault/keychain.h"

namespace orrimel {

namespace {

// Page geometry, in points from the top left.
constexpr double MARGIN = 56;
constexpr double TEXT_WIDTH = PDF_PAGE_WIDTH - 2 * MARGIN;  // 483.28
constexpr double FIRST_LINE = 56;
// Leaves 18 points between the last row and the top of the footer at 803.89.
constexpr double LAST_ROW_LINE = 785.89;
constexpr double FOOTER_Y = 803.89;
constexpr double FOOTER_HEIGHT = 18;
constexpr double RULE_HEIGHT = 0.6;

constexpr PdfTextStyle TITLE{true, 18, 0.1};
constexpr PdfTextStyle BODY{false, 11, 0.1};
constexpr PdfTextStyle NOTE{false, 10, 0.35};
constexpr PdfTextStyle HEADER{true, 9, 0.4};
constexpr PdfTextStyle CELL{false, 10.5, 0.1};
constexpr PdfTextStyle FOOTER{false, 8.5, 0.5};

struct Column {
  double x;
  double width;
};
// Shares of the text width that add up to 1. The second column starts at 56 + 483.28 * 0.32 =
// 210.65 and gets 483.28 * 0.25 - 8 = 112.82 points for its text.
constexpr Column COLUMNS[3] = {{0, 0.32}, {0.32, 0.25}, {0.57, 0.43}};

double column_x(const Column& column) { return MARGIN + TEXT_WIDTH * column.x; }
// The 8 points taken off keep the texts of neighbouring columns apart.
double column_width(const Column& column) { return TEXT_WIDTH * column.width - 8; }

class Sha256 {
 public:
  Sha256() {
    // Fetched once and kept for the life of the process; every later hash uses the same algorithm
    // object.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    context_ = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context_, md, nullptr);
  }
  ~Sha256() { EVP_MD_CTX_free(context_); }
  // The part, then one zero byte.
  void part(std::string_view bytes) {
    static const unsigned char zero = 0;
    if (!bytes.empty()) EVP_DigestUpdate(context_, bytes.data(), bytes.size());
    // The zero byte marks where a part ends, so "ab", "c" and "a", "bc" hash differently. An empty
    // part still adds its byte and so keeps its place.
    EVP_DigestUpdate(context_, &zero, 1);
  }
  // Ends the hash: no part may be added after this call.
  Fingerprint finish() {
    Fingerprint out{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_, out.data(), &size);
    return out;
  }

 private:
  EVP_MD_CTX* context_ = nullptr;
};

// The current date and time, long date and short time, in the locale.
std::string updated_date(const std::string& locale_code) {
  std::string icu_code = locale_code;
  for (char& c : icu_code) {
    if (c == '-') c = '_';
  }
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale(icu_code.c_str())));
  // Without a formatter the date is left empty, and the list is still drawn.
  if (!format) return "";
  icu::UnicodeString text;
  format->format(icu::Calendar::getNow(), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The drawing of one list: the page, its y position and the page count.
class ListDrawing {
 public:
  explicit ListDrawing(PdfCanvas canvas) : canvas_(std::move(canvas)) {}

  void begin_page() {
    canvas_.begin_page();
    y_ = FIRST_LINE;
  }
  void end_page() {
    // The footer takes its number from the count of pages begun, so it has to be drawn before the
    // next page begins.
    canvas_.draw_text(translate_with("pdf.footer", {{"page", std::to_string(canvas_.pages_begun())}}), FOOTER,
                      MARGIN, FOOTER_Y, TEXT_WIDTH, FOOTER_HEIGHT, PdfFit::Ellipsise);
    canvas_.end_page();
  }
  // The line lies 3 points above y_, in the space left under what was drawn last, so callers move
  // y_ down first.
  void rule(double grey) { canvas_.fill_rect(MARGIN, y_ - 3, TEXT_WIDTH, RULE_HEIGHT, grey); }

  // A text block: wrapped at the text width, never split.
  void block(const std::string& text, const PdfTextStyle& style, double gap) {
    // Measured with the same style and width as the drawing below, so that the box is as tall as
    // the wrapped text.
    const double height = canvas_.measure(text, style, TEXT_WIDTH);
    canvas_.draw_text(text, style, MARGIN, y_, TEXT_WIDTH, height, PdfFit::Wrap);
    y_ += height + gap;
  }
  // A text block that goes on to the next page, line by line, when it
  // reaches the last line a table row may reach.
  void flowing_block(const std::string& text, const PdfTextStyle& style, double gap) {
    if (y_ + canvas_.measure(text, style, TEXT_WIDTH) <= LAST_ROW_LINE) {
      block(text, style, gap);
      return;
    }
    for (const std::string& line : canvas_.wrap_lines(text, style, TEXT_WIDTH)) {
      const double height = canvas_.measure(line, style, TEXT_WIDTH);
      // The second test keeps a line that is too tall for a whole page from leaving an empty page
      // before it.
      if (y_ + height > LAST_ROW_LINE && y_ > FIRST_LINE) {
        end_page();
        begin_page();
      }
      canvas_.draw_text(line, style, MARGIN, y_, TEXT_WIDTH, height, PdfFit::Wrap);
      y_ += height;
    }
    y_ += gap;
  }

  void table_header() {
    const char* keys[3] = {"pdf.colName", "pdf.colPhone", "pdf.colEmail"};
    for (int i = 0; i < 3; ++i) {
      canvas_.draw_text(translate(keys[i]), HEADER, column_x(COLUMNS[i]), y_, column_width(COLUMNS[i]), 18,
                        PdfFit::Ellipsise);
    }
    y_ += 18;
    rule(0.55);
  }

  void no_clients() {
    canvas_.draw_text(translate("pdf.none"), NOTE, MARGIN, y_, TEXT_WIDTH, 18, PdfFit::Ellipsise);
  }

  void row(const ListClient& client) {
    const std::string* cells[3] = {&client.name, &client.phone, &client.email};
    // The tallest cell sets the height, with 14 as the least. Cells of 13, 26 and 13 points give
    // 26 + 4 = 30; y_ then moves down by 32 and the rule is drawn 29 points below the row's top.
    double height = 14;
    for (int i = 0; i < 3; ++i) height = std::max(height, canvas_.measure(*cells[i], CELL, column_width(COLUMNS[i])));
    height += 4;
    // A row isn't split between pages; it moves to a new page as a whole, below a repeated header.
    if (y_ + height > LAST_ROW_LINE) {
      end_page();
      begin_page();
      table_header();
    }
    for (int i = 0; i < 3; ++i) {
      canvas_.draw_text(*cells[i], CELL, column_x(COLUMNS[i]), y_, column_width(COLUMNS[i]), height, PdfFit::Wrap);
    }
    y_ += height + 2;
    rule(0.88);
  }

  // Closes the last page and gives up the canvas's bytes, so it must be the final call on a
  // drawing.
  PdfResult<DrawnList> finish() {
    end_page();
    const int pages = canvas_.pages_begun();
    auto bytes = canvas_.finish();
    if (!bytes) return std::unexpected(bytes.error());
    return DrawnList{std::move(*bytes), pages};
  }

 private:
  PdfCanvas canvas_;
  double y_ = FIRST_LINE;
};

std::string save_failed(int error) {
  return translate_with("executor.saveFailed",
                        {{"error", io_error_text(std::error_code(error, std::generic_category()))}});
}

std::string folder_missing(CloudProvider provider) {
  return translate("executor.folderMissing") + " " +
         translate(provider == CloudProvider::ICloud ? "executor.checkICloud" : "executor.checkGoogle");
}

// Writes every byte; false with errno set on failure.
bool write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked: if 4096 of 10000 go out, the next round sends the
    // other 5904. A call interrupted by a signal is tried again.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Covers what the content holds, in client order, so the same clients in another order give
// another value. The date printed on the list isn't part of it, and a list that differs only by
// its day keeps its fingerprint.
Fingerprint content_fingerprint(const ContactListContent& content) {
  Sha256 hash;
  hash.part(provider_text(content.provider));
  hash.part(content.labels);
  hash.part(content.therapist_name);
  hash.part(content.registration);
  hash.part(content.details);
  for (const ListClient& client : content.clients) {
    hash.part(client.name);
    hash.part(client.phone);
    hash.part(client.email);
    // A closing part for each client, which marks where one record ends and the next begins.
    hash.part("\x01");
  }
  return hash.finish();
}

Fingerprint list_fingerprint(const Fingerprint& content, const std::string& file_name, const std::string& executors,
                             const std::string& folder, const std::string& password) {
  Sha256 hash;
  // Passed as hexadecimal because a raw digest may contain zero bytes, the mark that ends a part.
  hash.part(hex_lower(std::span<const uint8_t>(content)));
  hash.part(file_name);
  hash.part(executors);
  hash.part(folder);
  hash.part(password);
  return hash.finish();
}

PdfResult<DrawnList> draw_contact_list(const ContactListContent& content, const std::vector<Executor>& executors) {
  auto canvas = PdfCanvas::create(translate("pdf.docTitle"));
  if (!canvas) return std::unexpected(canvas.error());
  ListDrawing drawing(std::move(*canvas));
  drawing.begin_page();
  drawing.block(translate("pdf.title"), TITLE, 6);
  drawing.block(translate_with("pdf.preparedFor", {{"name", trim_white_space(join_names(executors))}}), NOTE, 10);

  const std::string therapist = trim_white_space(content.therapist_name);
  const std::string registration = trim_white_space(content.registration);
  // Name and registration share one block, with a line break only when both are present; with
  // neither, no block is drawn.
  std::string lines;
  if (!therapist.empty()) lines = translate_with("pdf.therapist", {{"name", therapist}});
  if (!registration.empty()) {
    if (!lines.empty()) lines += "\n";
    lines += translate_with("pdf.registration", {{"number", registration}});
  }
  if (!lines.empty()) drawing.block(lines, BODY, 6);

  const std::string details = trim_white_space(content.details);
  // The details may be longer than a page, so they go on from page to page line by line.
  if (!details.empty()) drawing.flowing_block(details, BODY, 8);

  const std::string locale = current_locale();
  const size_t count = content.clients.size();
  // French and Brazilian Portuguese use the singular for zero: no clients gives "pdf.updated_one"
  // in "fr" but "pdf.updated_other" in "en".
  const bool one = count == 1 || (count == 0 && (locale == "fr" || locale == "pt-BR"));
  drawing.block(translate_with(one ? "pdf.updated_one" : "pdf.updated_other",
                               {{"count", std::to_string(count)}, {"date", updated_date(locale)}, {"labels", content.labels}}),
                NOTE, 6);
  drawing.block(translate_with("pdf.purpose", {{"therapist", therapist.empty() ? translate("pdf.theTherapist") : therapist}}),
                NOTE, 18);

  drawing.table_header();
  if (content.clients.empty()) drawing.no_clients();
  for (const ListClient& client : content.clients) drawing.row(client);
  return drawing.finish();
}

// For "list.pdf" this gives ".list.pdf.writing-", to which a token is added. The leading dot keeps
// the unfinished file out of ordinary folder listings.
std::string list_working_name_prefix(const std::string& file_name) { return "." + file_name + ".writing-"; }

PreparedListFile::PreparedListFile(PreparedListFile&& other) noexcept
    : folder_fd_(other.folder_fd_),
      temp_name_(std::move(other.temp_name_)),
      file_name_(std::move(other.file_name_)),
      pages_(other.pages_),
      pending_(other.pending_),
      record_(std::move(other.record_)) {
  // Ownership has moved, so the source's destructor must neither close the folder nor delete the
  // working file.
  other.folder_fd_ = -1;
  other.pending_ = false;
}

PreparedListFile::~PreparedListFile() {
  // Has to come before the close, since the working file is removed relative to the folder
  // descriptor.
  discard();
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

// Does nothing once the file has been committed or discarded, so the destructor can call it in
// every case. The record is let go after the unlink, so that it outlasts the file it names.
void PreparedListFile::discard() {
  if (!pending_) return;
  pending_ = false;
  (void)::unlinkat(folder_fd_, temp_name_.c_str(), 0);
  record_.reset();
}

std::expected<void, std::string> PreparedListFile::commit() {
  // A second commit, or one after a discard, has no working file left to rename and fails as a
  // missing file.
  if (!pending_) return std::unexpected(save_failed(ENOENT));
  if (auto fault = step_fault("list.rename")) {
    discard();
    return std::unexpected(save_failed(*fault));
  }
  // Both names are in the same folder, so the rename replaces an existing list in one step: a
  // reader finds either the old file or the new one, never a part of it.
  if (::renameat(folder_fd_, temp_name_.c_str(), folder_fd_, file_name_.c_str()) != 0) {
    // Saved at once, because the unlink in discard() may change errno.
    const int error = errno;
    discard();
    return std::unexpected(save_failed(error));
  }
  pending_ = false;
  // The new entry is in place; a failed folder sync only leaves it less
  // durable.
  (void)::fsync(folder_fd_);
  record_.reset();
  return {};
}

std::expected<PreparedListFile, std::string> prepare_contact_list_file(
    const std::filesystem::path& data_folder, const ContactListContent& content, const std::vector<Executor>& executors, const std::string& folder,
    const std::string& password, const std::vector<std::string>& other_folders) {
  // The folder is opened once; every later step is relative to it.
  if (step_fault("list.folder")) return std::unexpected(folder_missing(content.provider));
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return std::unexpected(folder_missing(content.provider));
  // Closes the folder on each early return until the prepared file takes the descriptor over.
  struct FdGuard {
    int fd;
    ~FdGuard() {
      if (fd >= 0) ::close(fd);
    }
  } guard{folder_fd};
  struct stat own;
  if (::fstat(folder_fd, &own) != 0) return std::unexpected(folder_missing(content.provider));
  for (const std::string& other : other_folders) {
    struct stat theirs;
    // Compares device and inode rather than paths, so a symbolic link or another spelling of the
    // same folder is recognised too. A folder in the list that can't be examined is passed over.
    if (::stat(other.c_str(), &theirs) == 0 && theirs.st_dev == own.st_dev && theirs.st_ino == own.st_ino) {
      return std::unexpected(folder_missing(content.provider));
    }
  }

  auto owner_key = random_key_bytes();
  if (!owner_key) return std::unexpected(vault_error_message(owner_key.error()));
  // The owner password is made anew for each file and goes to protect_pdf alone; readers open the
  // list with the caller's password.
  const std::string owner_password = hex_lower(std::span<const uint8_t>(owner_key->bytes));

  if (auto fault = step_fault("list.draw")) {
    return std::unexpected(pdf_error_text(PdfFailure::print("the file couldn't be created")));
  }
  // Drawn and encrypted before the working file is created, so a failure in either leaves nothing
  // in the folder.
  auto drawn = draw_contact_list(content, executors);
  if (!drawn) return std::unexpected(pdf_error_text(drawn.error()));
  if (auto fault = step_fault("list.encrypt")) {
    return std::unexpected(pdf_error_text(PdfFailure::encrypt("the file couldn't be protected")));
  }
  auto locked = protect_pdf(drawn->bytes, password, owner_password);
  if (!locked) return std::unexpected(pdf_error_text(locked.error()));

  const std::string file_name = contact_list_file_name(content.therapist_name);
  auto token = working_file_token();
  if (!token) return std::unexpected(translate_with("executor.saveFailed", {{"error", token.error()}}));
  const std::string temp_name = list_working_name_prefix(file_name) + *token;
  // Recorded before it exists, so that no kill can leave it in the folder.
  std::error_code ec;
  auto record = record_working_file("list.record", data_folder, std::filesystem::absolute(folder, ec) / temp_name);
  if (!record) return std::unexpected(save_failed(record.error().value()));
  if (auto fault = step_fault("list.temp_file")) return std::unexpected(save_failed(*fault));
  auto created = create_exclusive(folder_fd, temp_name);
  if (!created) return std::unexpected(save_failed(created.error()));
  const int fd = *created;
  // The descriptor changes hands here. From the next line on, an early return destroys the
  // prepared file, which deletes the working file and closes the folder.
  guard.fd = -1;
  PreparedListFile prepared(folder_fd, temp_name, file_name, drawn->pages, std::move(*record));
  const bool written = write_all(fd, *locked);
  // Taken before another call can change it. It counts only when the write failed; after a full
  // write the sync below sets it.
  int error = errno;
  if (written) {
    if (auto fault = step_fault("list.sync")) {
      error = *fault;
    } else if (::fsync(fd) == 0) {
      error = 0;
    } else {
      error = errno;
    }
  }
  ::close(fd);
  if (!written || error != 0) return std::unexpected(save_failed(error));

  if (auto fault = step_fault("list.read_back")) {
    return std::unexpected(pdf_error_text(PdfFailure::encrypt("the saved file couldn't be read back")));
  }
  // Goes through the open descriptor, so the check reads from the folder opened above even if its
  // path has since been renamed or replaced.
  const std::string through_folder = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + temp_name;
  // Checks the file while it still has its working name, so one that fails never replaces the list
  // already there.
  if (auto checked = verify_saved_pdf(through_folder, password, drawn->pages); !checked) {
    return std::unexpected(pdf_error_text(checked.error()));
  }
  return prepared;
}

std::expected<void, std::string> write_contact_list_pdf(const std::filesystem::path& data_folder,
                                                        const ContactListContent& content,
                                                        const std::vector<Executor>& executors,
                                                        const std::string& folder, const std::string& password,
                                                        const std::vector<std::string>& other_folders) {
  auto prepared = prepare_contact_list_file(data_folder, content, executors, folder, password, other_folders);
  if (!prepared) return std::unexpected(prepared.error());
  // A failed commit has already removed the working file, so the caller has nothing to clean up.
  return prepared->commit();
}

}  // namespace orrimel
