// pdf.h's calls in the program: each opens the PDF module on first use
// (pdf_module.h) and hands the call to it.
#include <mutex>
#include <optional>

#include "base/messages.h"
#include "pdf/pdf.h"
#include "pdf/pdf_module.h"
#include "platform/module.h"

namespace orrimel {

namespace {

// The one process-wide record behind pdf_module(): which file to open, and what came of opening
// it. The mutex guards both other fields, so first calls arriving together on several threads open
// the module once.
struct ModuleSlot {
  std::mutex mutex;
  std::string file = PDF_MODULE_FILE;
  // Once tried: the table, or why the module could not be opened.
  std::optional<std::expected<const PdfModule*, std::string>> opened;
};

ModuleSlot& slot() {
  static ModuleSlot the_slot;
  return the_slot;
}

// The module's table, opened on the first call; a failure of the kind given
// when it cannot be opened.
PdfResult<const PdfModule*> pdf_module(PdfFailure::Kind kind) {
  ModuleSlot& s = slot();
  std::lock_guard lock(s.mutex);
  // Success and failure are both kept. After a failed open, later calls get the stored text
  // without another attempt, until use_pdf_module_file() resets the slot.
  if (!s.opened) {
    auto entry = open_module_entry(s.file, PDF_MODULE_ENTRY);
    if (entry) {
      // The compiler can't check this cast: the signature must stay the same as that of
      // orrimel_pdf_module() in pdf_module.h. The answered table is only pointed to, not owned.
      s.opened = reinterpret_cast<const PdfModule* (*)()>(*entry)();
    } else {
      s.opened = std::unexpected("the PDF libraries couldn't be loaded (" + entry.error() + ")");
    }
  }
  // The kind comes from the caller and is not stored, so one failed open is reported as Print by
  // PdfCanvas::create() and as Encrypt by protect_pdf(), with the same detail.
  if (!*s.opened) return std::unexpected(PdfFailure{kind, s.opened->error()});
  return **s.opened;
}

}  // namespace

// Only the remembered outcome is dropped here. Canvases made earlier keep the work object they got
// from the previous table.
void use_pdf_module_file(const std::string& file) {
  ModuleSlot& s = slot();
  std::lock_guard lock(s.mutex);
  s.file = file;
  s.opened.reset();
}

std::string pdf_error_text(const PdfFailure& failure) {
  return translate_with(failure.kind == PdfFailure::Kind::Print ? "pdf.printFailed" : "pdf.encryptFailed",
                        {{"error", failure.detail}});
}

// The work object's virtual functions, its destructor included, are the module's code, so the
// module has to stay loaded for as long as a canvas exists.
struct PdfCanvas::Impl {
  std::unique_ptr<PdfCanvasWork> work;
};

PdfCanvas::PdfCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, not in the header, because they need the
// complete Impl.
PdfCanvas::PdfCanvas(PdfCanvas&&) noexcept = default;
PdfCanvas& PdfCanvas::operator=(PdfCanvas&&) noexcept = default;
PdfCanvas::~PdfCanvas() = default;

PdfResult<PdfCanvas> PdfCanvas::create(const std::string& title) {
  auto module = pdf_module(PdfFailure::Kind::Print);
  if (!module) return std::unexpected(module.error());
  // Two separate failures end this call: the module could not be opened, or the opened module
  // refused the canvas. The second is passed on unchanged.
  auto work = (*module)->create_canvas(title);
  if (!work) return std::unexpected(work.error());
  auto impl = std::make_unique<Impl>();
  impl->work = std::move(*work);
  return PdfCanvas(std::move(impl));
}

// This and the calls below forward without a check, so they must not be made on a canvas that has
// been moved from.
void PdfCanvas::begin_page() { impl_->work->begin_page(); }
void PdfCanvas::end_page() { impl_->work->end_page(); }
int PdfCanvas::pages_begun() const { return impl_->work->pages_begun(); }

double PdfCanvas::measure(std::string_view text, const PdfTextStyle& style, double width) const {
  return impl_->work->measure(text, style, width);
}

std::vector<std::string> PdfCanvas::wrap_lines(std::string_view text, const PdfTextStyle& style,
                                               double width) const {
  return impl_->work->wrap_lines(text, style, width);
}

void PdfCanvas::draw_text(std::string_view text, const PdfTextStyle& style, double x, double y, double width,
                          double height, PdfFit fit) {
  impl_->work->draw_text(text, style, x, y, width, height, fit);
}

void PdfCanvas::fill_rect(double x, double y, double width, double height, double grey) {
  impl_->work->fill_rect(x, y, width, height, grey);
}

PdfResult<std::vector<uint8_t>> PdfCanvas::finish() { return impl_->work->finish(); }

PdfResult<std::vector<uint8_t>> protect_pdf(std::span<const uint8_t> plain, const std::string& user_password,
                                            const std::string& owner_password) {
  auto module = pdf_module(PdfFailure::Kind::Encrypt);
  if (!module) return std::unexpected(module.error());
  return (*module)->protect_pdf(plain, user_password, owner_password);
}

PdfResult<int> pdf_page_count(std::span<const uint8_t> plain) {
  auto module = pdf_module(PdfFailure::Kind::Encrypt);
  if (!module) return std::unexpected(module.error());
  return (*module)->pdf_page_count(plain);
}

PdfResult<void> verify_saved_pdf(const std::filesystem::path& path, const std::string& password,
                                 int expected_pages) {
  auto module = pdf_module(PdfFailure::Kind::Encrypt);
  if (!module) return std::unexpected(module.error());
  return (*module)->verify_saved_pdf(path, password, expected_pages);
}

PdfResult<PdfReadBack> read_back_pdf(const std::filesystem::path& path, const std::string& password) {
  auto module = pdf_module(PdfFailure::Kind::Encrypt);
  if (!module) return std::unexpected(module.error());
  return (*module)->read_back_pdf(path, password);
}

// A bool has no room for a failure: false also means that the module could not be opened, so it
// does not prove that the file needs a password.
bool pdf_opens_without_password(const std::filesystem::path& path) {
  auto module = pdf_module(PdfFailure::Kind::Encrypt);
  return module && (*module)->pdf_opens_without_password(path);
}

}  // namespace orrimel
