// The PDF module (pdf_module.h): drawing with cairo and pango, protecting
// with qpdf, reading back with poppler.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <exception>
#include <mutex>

#include "pdf/pdf_module.h"

namespace orrimel::pdf_module {

namespace {

// The text as pango accepts it: valid UTF-8 (invalid bytes replaced), with
// control characters other than line feed and tab left out.
std::string layout_text(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out;
  out.reserve(text.size());
  for (const char* p = valid; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 && c != '\n' && c != '\t') continue;
    if (c == 0x7f) continue;
    out.push_back(*p);
  }
  g_free(valid);
  return out;
}

PangoFontDescription* font_for(const PdfTextStyle& style) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "Sans");
  pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // The surface's unit is the point, so an absolute size is a size in points.
  pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
  return font;
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void ignore_poppler_message(const std::string&, void*) {}

// Poppler writes its complaints to standard error unless told otherwise.
void quiet_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(ignore_poppler_message, nullptr); });
}

std::string utf8(const poppler::ustring& text) {
  poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

// The document at `path` opened with no password (locked when it needs one);
// null when the file does not read as a PDF.
std::unique_ptr<poppler::document> open_document(const std::filesystem::path& path) {
  quiet_poppler();
  return std::unique_ptr<poppler::document>(poppler::document::load_from_file(path.string()));
}

// Opens the file, checks that it is locked, then unlocks it with the password.
PdfResult<std::unique_ptr<poppler::document>> open_locked(const std::filesystem::path& path,
                                                          const std::string& password) {
  auto document = open_document(path);
  if (!document) return std::unexpected(PdfFailure::encrypt("the saved file couldn't be read back"));
  // is_locked comes first: asking a locked document for its pages is unsafe.
  if (!document->is_locked()) return std::unexpected(PdfFailure::encrypt("the saved file isn't locked"));
  // unlock answers whether the document is still locked.
  if (document->unlock(password, password) || document->is_locked()) {
    return std::unexpected(PdfFailure::encrypt("the saved file doesn't open with the password"));
  }
  if (!document->is_encrypted()) return std::unexpected(PdfFailure::encrypt("the saved file isn't locked"));
  return document;
}

}  // namespace

// pdf.h's PdfCanvas as the module draws it.
class PdfCanvas final : public PdfCanvasWork {
 public:
  static PdfResult<PdfCanvas> create(const std::string& title);

  PdfCanvas(PdfCanvas&&) noexcept;
  PdfCanvas& operator=(PdfCanvas&&) noexcept;
  ~PdfCanvas() override;

  void begin_page() override;
  void end_page() override;
  int pages_begun() const override;
  double measure(std::string_view text, const PdfTextStyle& style, double width) const override;
  std::vector<std::string> wrap_lines(std::string_view text, const PdfTextStyle& style, double width) const override;
  void draw_text(std::string_view text, const PdfTextStyle& style, double x, double y, double width, double height,
                 PdfFit fit) override;
  void fill_rect(double x, double y, double width, double height, double grey) override;
  PdfResult<std::vector<uint8_t>> finish() override;

  struct Impl;

 private:
  explicit PdfCanvas(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct PdfCanvas::Impl {
  std::vector<uint8_t> bytes;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;  // reused for every text; its settings are set per call
  int pages = 0;
  bool page_open = false;
  bool finished = false;

  ~Impl() {
    if (layout) g_object_unref(layout);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  void prepare(std::string_view text, const PdfTextStyle& style, double width, double height, PdfFit fit) {
    PangoFontDescription* font = font_for(style);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, static_cast<int>(std::floor(width * PANGO_SCALE)));
    if (fit == PdfFit::Ellipsise) {
      pango_layout_set_height(layout, static_cast<int>(std::floor(height * PANGO_SCALE)));
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else {
      pango_layout_set_height(layout, -1);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    }
    text_ = layout_text(text);
    pango_layout_set_text(layout, text_.data(), static_cast<int>(text_.size()));
  }
  std::string text_;  // the text the layout holds
};

PdfCanvas::PdfCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfCanvas::PdfCanvas(PdfCanvas&&) noexcept = default;
PdfCanvas& PdfCanvas::operator=(PdfCanvas&&) noexcept = default;
PdfCanvas::~PdfCanvas() = default;

PdfResult<PdfCanvas> PdfCanvas::create(const std::string& title) {
  auto impl = std::make_unique<Impl>();
  impl->surface = cairo_pdf_surface_create_for_stream(append_bytes, &impl->bytes, PDF_PAGE_WIDTH, PDF_PAGE_HEIGHT);
  if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(PdfFailure::print("the file couldn't be created"));
  }
  const std::string valid_title = layout_text(title);
  cairo_pdf_surface_set_metadata(impl->surface, CAIRO_PDF_METADATA_TITLE, valid_title.c_str());
  impl->cr = cairo_create(impl->surface);
  if (cairo_status(impl->cr) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(PdfFailure::print("the file couldn't be created"));
  }
  impl->layout = pango_cairo_create_layout(impl->cr);
  return PdfCanvas(std::move(impl));
}

void PdfCanvas::begin_page() {
  if (impl_->page_open) end_page();
  impl_->page_open = true;
  impl_->pages += 1;
}

void PdfCanvas::end_page() {
  if (!impl_->page_open) return;
  cairo_show_page(impl_->cr);
  impl_->page_open = false;
}

int PdfCanvas::pages_begun() const { return impl_->pages; }

double PdfCanvas::measure(std::string_view text, const PdfTextStyle& style, double width) const {
  impl_->prepare(text, style, width, 0, PdfFit::Wrap);
  PangoRectangle logical;
  pango_layout_get_extents(impl_->layout, nullptr, &logical);
  return std::ceil(static_cast<double>(logical.height) / PANGO_SCALE);
}

std::vector<std::string> PdfCanvas::wrap_lines(std::string_view text, const PdfTextStyle& style,
                                               double width) const {
  impl_->prepare(text, style, width, 0, PdfFit::Wrap);
  std::vector<std::string> lines;
  const int count = pango_layout_get_line_count(impl_->layout);
  for (int i = 0; i < count; ++i) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(impl_->layout, i);
    std::string piece = impl_->text_.substr(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length));
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
    lines.push_back(std::move(piece));
  }
  return lines;
}

void PdfCanvas::draw_text(std::string_view text, const PdfTextStyle& style, double x, double y, double width,
                          double height, PdfFit fit) {
  impl_->prepare(text, style, width, height, fit);
  cairo_set_source_rgb(impl_->cr, style.grey, style.grey, style.grey);
  cairo_move_to(impl_->cr, x, y);
  pango_cairo_show_layout(impl_->cr, impl_->layout);
}

void PdfCanvas::fill_rect(double x, double y, double width, double height, double grey) {
  cairo_set_source_rgb(impl_->cr, grey, grey, grey);
  cairo_rectangle(impl_->cr, x, y, width, height);
  cairo_fill(impl_->cr);
}

PdfResult<std::vector<uint8_t>> PdfCanvas::finish() {
  if (impl_->finished) return std::unexpected(PdfFailure::print("the file couldn't be created"));
  end_page();
  impl_->finished = true;
  g_object_unref(impl_->layout);
  impl_->layout = nullptr;
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  cairo_surface_finish(impl_->surface);
  const cairo_status_t status = cairo_surface_status(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  impl_->surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) return std::unexpected(PdfFailure::print(cairo_status_to_string(status)));
  return std::move(impl_->bytes);
}

PdfResult<std::vector<uint8_t>> protect_pdf(std::span<const uint8_t> plain, const std::string& user_password,
                                            const std::string& owner_password) {
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("document", reinterpret_cast<const char*>(plain.data()), plain.size());
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // No permission is limited; metadata are encrypted too.
    writer.setR6EncryptionParameters(user_password.c_str(), owner_password.c_str(), true, true, true, true, true,
                                     true, qpdf_r3p_full, true);
    writer.write();
    std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    const uint8_t* begin = written->getBuffer();
    return std::vector<uint8_t>(begin, begin + written->getSize());
  } catch (const std::exception& e) {
    // qpdf's texts name the document and the problem, never a password.
    return std::unexpected(PdfFailure::encrypt(e.what()));
  }
}

PdfResult<int> pdf_page_count(std::span<const uint8_t> plain) {
  quiet_poppler();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(plain.data()), static_cast<int>(plain.size())));
  if (!document || document->is_locked()) {
    return std::unexpected(PdfFailure::encrypt("the printed file couldn't be read"));
  }
  return document->pages();
}

PdfResult<void> verify_saved_pdf(const std::filesystem::path& path, const std::string& password,
                                 int expected_pages) {
  auto document = open_locked(path, password);
  if (!document) return std::unexpected(document.error());
  if ((*document)->pages() != expected_pages) {
    return std::unexpected(PdfFailure::encrypt("the saved file is missing pages"));
  }
  return {};
}

PdfResult<PdfReadBack> read_back_pdf(const std::filesystem::path& path, const std::string& password) {
  auto document = open_locked(path, password);
  if (!document) return std::unexpected(document.error());
  PdfReadBack read;
  read.encrypted = (*document)->is_encrypted();
  read.title = utf8((*document)->get_title());
  for (int i = 0; i < (*document)->pages(); ++i) {
    std::unique_ptr<poppler::page> page((*document)->create_page(i));
    if (!page) return std::unexpected(PdfFailure::encrypt("the saved file is missing pages"));
    const poppler::rectf box = page->page_rect(poppler::media_box);
    read.pages.push_back({box.width(), box.height(), utf8(page->text())});
  }
  return read;
}

bool pdf_opens_without_password(const std::filesystem::path& path) {
  auto document = open_document(path);
  return document && !document->is_locked();
}

PdfResult<std::unique_ptr<PdfCanvasWork>> create_canvas(const std::string& title) {
  auto made = PdfCanvas::create(title);
  if (!made) return std::unexpected(made.error());
  return std::make_unique<PdfCanvas>(std::move(*made));
}

}  // namespace orrimel::pdf_module

extern "C" __attribute__((visibility("default"))) const orrimel::PdfModule* orrimel_pdf_module() {
  using namespace orrimel::pdf_module;
  static const orrimel::PdfModule table{create_canvas,    protect_pdf,   pdf_page_count,
                                        verify_saved_pdf, read_back_pdf, pdf_opens_without_password};
  return &table;
}
