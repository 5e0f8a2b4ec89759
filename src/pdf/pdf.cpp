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

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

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

// Pango shapes what is left of a paragraph again for every line it breaks
// off, and walks the whole text of a layout again for every paragraph: a
// layout of n bytes costs about n * n / (line length), minutes for a pasted
// text of a few hundred kilobytes. A text with a paragraph longer than this
// is broken into its lines first (a window of about a line at a time, a word
// longer than a line from one shaping of it), and the lines are laid out as
// they stand, a piece of about LINE_WINDOW bytes per layout.
constexpr size_t LONG_PARAGRAPH = 2048;
constexpr size_t LINE_WINDOW = 1024;

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether a line ends with a forced break of its own (U+2028, U+2029).
bool ends_in_separator(std::string_view line) {
  return line.ends_with("\u2028") || line.ends_with("\u2029");
}

// The lines of the layout, each as its bytes of `source` (the layout's
// text) up to where the next line starts.
void append_layout_lines(PangoLayout* layout, std::string_view source, std::vector<std::string_view>& lines) {
  const int count = pango_layout_get_line_count(layout);
  size_t line_start = 0;
  for (int i = 0; i < count; ++i) {
    const size_t next =
        i + 1 < count ? static_cast<size_t>(pango_layout_get_line_readonly(layout, i + 1)->start_index) : source.size();
    lines.push_back(source.substr(line_start, next - line_start));
    line_start = next;
  }
}

// A line of a long text: its bytes and its height (pango units).
struct TextLine {
  std::string_view text;
  int height = 0;
};

// The scratch layouts a long text is broken with: `wrapped` has the font,
// the width and word-then-character wrapping; `flat` the font and no
// wrapping; `hyphen` is the width of the hyphen pango draws at a break
// inside a word.
struct LineBreaker {
  PangoLayout* wrapped = nullptr;
  PangoLayout* flat = nullptr;
  int width = 0;
  int hyphen = 0;
};

// The text shaped at once to break lines from (see append_shaped_lines).
constexpr size_t WORD_CHUNK = 4096;

// Appends lines of `text` (which starts a line) broken from one shaping of
// it, as pango breaks them: at the last place to break between words where
// the characters' widths (shaped from the line's start, the one white space
// character before the break not counted) fit the width; in a word longer
// than the line, after as many characters as fit with the width of the
// hyphen pango draws there. Answers the bytes of `text` that went into
// lines; it stops before the end of `text`, and makes none for text with a
// tab, a forced break or text that runs right to left.
size_t append_shaped_lines(const LineBreaker& breaker, std::string_view text, std::vector<TextLine>& out) {
  // A tab's width depends on where its line starts.
  if (text.find('\t') != std::string_view::npos) return 0;
  pango_layout_set_text(breaker.flat, text.data(), static_cast<int>(text.size()));
  if (pango_layout_get_line_count(breaker.flat) != 1) return 0;
  PangoLayoutLine* line = pango_layout_get_line_readonly(breaker.flat, 0);
  int attr_count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(breaker.flat, &attr_count);
  const int chars = attr_count - 1;
  // x[i]: where character i starts; bytes[i]: its offset in the text.
  std::vector<int> x(static_cast<size_t>(chars) + 1, 0);
  std::vector<size_t> bytes(static_cast<size_t>(chars) + 1, text.size());
  std::vector<int> widths;
  int next_char = 0;
  for (GSList* run = line->runs; run != nullptr; run = run->next) {
    auto* glyphs = static_cast<PangoGlyphItem*>(run->data);
    if (glyphs->item->analysis.level % 2 != 0) return 0;
    widths.assign(static_cast<size_t>(glyphs->item->num_chars), 0);
    pango_glyph_item_get_logical_widths(glyphs, text.data(), widths.data());
    for (int i = 0; i < glyphs->item->num_chars && next_char < chars; ++i, ++next_char) {
      x[static_cast<size_t>(next_char) + 1] = x[static_cast<size_t>(next_char)] + widths[static_cast<size_t>(i)];
    }
  }
  if (next_char != chars) return 0;
  {
    size_t at = 0;
    for (int i = 0; i < chars; ++i) {
      bytes[static_cast<size_t>(i)] = at;
      at = static_cast<size_t>(g_utf8_next_char(text.data() + at) - text.data());
    }
  }
  PangoRectangle logical;
  pango_layout_line_get_extents(line, nullptr, &logical);
  int start = 0;
  for (;;) {
    // c: the first character that does not fit after `start`.
    int c = start;
    while (c < chars && x[static_cast<size_t>(c) + 1] - x[static_cast<size_t>(start)] <= breaker.width) ++c;
    // White space hangs past the width: the line may end after it.
    int after = c;
    while (after < chars && attrs[after].is_white) ++after;
    if (after + 1 >= chars) break;  // the widths that decide are not known here yet
    auto width_to = [&](int e) { return x[static_cast<size_t>(e)] - x[static_cast<size_t>(start)]; };
    // The last place to break between words whose line fits, the one white
    // space character before it not counted (as pango counts it).
    int end = after;
    for (; end > start; --end) {
      if (!attrs[end].is_line_break) continue;
      const int ink = attrs[end - 1].is_white ? end - 1 : end;
      if (width_to(ink) <= breaker.width) break;
    }
    if (end == start) {
      // None: as many characters as fit, a hyphen's width included where
      // one is drawn.
      end = c;
      while (end > start && !(attrs[end].is_char_break &&
                              width_to(end) + (attrs[end].break_inserts_hyphen ? breaker.hyphen : 0) <= breaker.width)) {
        --end;
      }
      if (end == start) return bytes[static_cast<size_t>(start)];  // not even one character fits: pango's own rule
    }
    out.push_back({text.substr(bytes[static_cast<size_t>(start)], bytes[static_cast<size_t>(end)] - bytes[static_cast<size_t>(start)]),
                   logical.height});
    start = end;
  }
  return bytes[static_cast<size_t>(start)];
}

// Appends the lines the paragraph (no line feed in it) breaks into: from
// one shaping of a chunk where it can, else with the wrapping layout a
// window at a time. Every line but the last of a window is kept; the last may have been cut by the window's end, so the
// next window starts with it. The lines are those pango makes of the whole
// paragraph: a break depends only on the text of its line and what follows
// up to the next place it may break.
void append_broken_paragraph(const LineBreaker& breaker, std::string_view paragraph, std::vector<TextLine>& out) {
  PangoLayout* scratch = breaker.wrapped;
  size_t at = 0;
  size_t window = LINE_WINDOW;
  size_t try_shaped_at = 0;
  std::vector<std::string_view> lines;
  for (;;) {
    // Lines are broken from one shaping of a chunk, not a layout per line;
    // after a try that breaks nothing (text that runs right to left), not
    // again within the chunk.
    if (paragraph.size() - at > WORD_CHUNK && at >= try_shaped_at) {
      size_t end = at + WORD_CHUNK;
      while (end > at && continuation_byte(paragraph[end])) --end;
      const size_t broken = append_shaped_lines(breaker, paragraph.substr(at, end - at), out);
      if (broken == 0) try_shaped_at = at + WORD_CHUNK;
      at += broken;
    }
    const bool last_window = paragraph.size() - at <= window;
    size_t end = last_window ? paragraph.size() : at + window;
    while (!last_window && end > at && continuation_byte(paragraph[end])) --end;
    const std::string_view piece = paragraph.substr(at, end - at);
    pango_layout_set_text(scratch, piece.data(), static_cast<int>(piece.size()));
    lines.clear();
    append_layout_lines(scratch, piece, lines);
    if (!last_window && lines.size() < 2) {
      // One line holds the whole window: a wider one.
      window *= 2;
      continue;
    }
    const size_t kept = last_window ? lines.size() : lines.size() - 1;
    for (size_t i = 0; i < kept; ++i) {
      PangoRectangle logical;
      pango_layout_line_get_extents(pango_layout_get_line_readonly(scratch, static_cast<int>(i)), nullptr, &logical);
      out.push_back({lines[i], logical.height});
    }
    if (last_window) return;
    const size_t kept_bytes = static_cast<size_t>(lines.back().data() - piece.data());
    at += kept_bytes;
    // A little more than a line: pango shapes what is left again after
    // every line it breaks off, so the fewer lines a window holds past the
    // first, the less is shaped twice.
    window = std::max<size_t>(32, kept_bytes / kept + kept_bytes / kept / 16 + 4);
  }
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

  // A long text as the lines it breaks into at a width, in pieces of about
  // LINE_WINDOW bytes (lines joined by line feeds), each to be laid out on
  // its own without wrapping. The last few are kept: a text is measured
  // before it is drawn, and a row's cells are measured together.
  struct LongText {
    std::string text;
    bool bold;
    double size;
    int width;
    std::vector<std::string> pieces;
    std::vector<int> heights;  // of each piece, in pango units
  };
  std::deque<LongText> long_texts;

  // The pieces of the text at the width (pango units) when it has a long
  // paragraph; null otherwise.
  const LongText* long_text_pieces(const std::string& text, PangoFontDescription* font, const PdfTextStyle& style,
                                   int width) {
    bool long_one = false;
    for (size_t start = 0; start < text.size() && !long_one;) {
      const size_t end = std::min(text.find('\n', start), text.size());
      long_one = end - start > LONG_PARAGRAPH;
      start = end + 1;
    }
    if (!long_one || width <= 0) return nullptr;
    for (const LongText& known : long_texts) {
      if (known.bold == style.bold && known.size == style.size && known.width == width && known.text == text) {
        return &known;
      }
    }
    LineBreaker breaker;
    breaker.width = width;
    breaker.wrapped = pango_layout_new(pango_layout_get_context(layout));
    pango_layout_set_font_description(breaker.wrapped, font);
    pango_layout_set_wrap(breaker.wrapped, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(breaker.wrapped, width);
    breaker.flat = pango_layout_new(pango_layout_get_context(layout));
    pango_layout_set_font_description(breaker.flat, font);
    pango_layout_set_text(breaker.flat, "\u2010", -1);
    PangoRectangle hyphen;
    pango_layout_get_extents(breaker.flat, nullptr, &hyphen);
    breaker.hyphen = hyphen.width;
    std::vector<TextLine> lines;
    for (size_t start = 0; start <= text.size();) {
      const size_t end = std::min(text.find('\n', start), text.size());
      append_broken_paragraph(breaker, std::string_view(text).substr(start, end - start), lines);
      start = end + 1;
    }
    g_object_unref(breaker.wrapped);
    g_object_unref(breaker.flat);
    LongText made{text, style.bold, style.size, width, {std::string()}, {0}};
    for (size_t i = 0; i < lines.size(); ++i) {
      made.pieces.back().append(lines[i].text);
      made.heights.back() += lines[i].height;
      if (i + 1 == lines.size()) break;
      if (made.pieces.back().size() >= LINE_WINDOW) {
        made.pieces.emplace_back();
        made.heights.push_back(0);
      } else if (!ends_in_separator(lines[i].text)) {
        made.pieces.back().push_back('\n');
      }
    }
    if (long_texts.size() == 4) long_texts.pop_front();
    long_texts.push_back(std::move(made));
    return &long_texts.back();
  }

  // Sets the layout up for the text; for a long text, pieces_ is then set
  // and the layout holds no text yet (see lay_out_piece).
  void prepare(std::string_view text, const PdfTextStyle& style, double width, double height, PdfFit fit) {
    PangoFontDescription* font = font_for(style);
    const int pango_width = static_cast<int>(std::floor(width * PANGO_SCALE));
    pango_layout_set_font_description(layout, font);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, pango_width);
    if (fit == PdfFit::Ellipsise) {
      pango_layout_set_height(layout, static_cast<int>(std::floor(height * PANGO_SCALE)));
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else {
      pango_layout_set_height(layout, -1);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    }
    text_ = layout_text(text);
    long_text_ = long_text_pieces(text_, font, style, pango_width);
    pieces_ = long_text_ ? &long_text_->pieces : nullptr;
    pango_font_description_free(font);
    if (pieces_ == nullptr) {
      pango_layout_set_text(layout, text_.data(), static_cast<int>(text_.size()));
    } else if (fit == PdfFit::Ellipsise) {
      // A box that keeps only what fits: the first piece is more than enough.
      lay_out_piece(0);
      pieces_ = nullptr;
    } else {
      // Every line is one already: laid out as it stands, never wrapped again.
      pango_layout_set_width(layout, -1);
    }
  }
  // Puts the piece of the long text into the layout.
  void lay_out_piece(size_t i) {
    const std::string& piece = (*pieces_)[i];
    pango_layout_set_text(layout, piece.data(), static_cast<int>(piece.size()));
  }
  const LongText* long_text_ = nullptr;               // the long text prepared
  const std::vector<std::string>* pieces_ = nullptr;  // its pieces (null for Ellipsise)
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
  int64_t height = 0;
  if (impl_->pieces_ != nullptr) {
    for (int piece : impl_->long_text_->heights) height += piece;
  } else {
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    height = logical.height;
  }
  return std::ceil(static_cast<double>(height) / PANGO_SCALE);
}

std::vector<std::string> PdfCanvas::wrap_lines(std::string_view text, const PdfTextStyle& style,
                                               double width) const {
  impl_->prepare(text, style, width, 0, PdfFit::Wrap);
  std::vector<std::string> lines;
  // The lines of the layout holding `source`, each without its line feed.
  auto add_lines = [&](std::string_view source) {
    const int count = pango_layout_get_line_count(impl_->layout);
    for (int i = 0; i < count; ++i) {
      PangoLayoutLine* line = pango_layout_get_line_readonly(impl_->layout, i);
      std::string_view piece = source.substr(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length));
      while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
      lines.emplace_back(piece);
    }
  };
  if (impl_->pieces_ == nullptr) {
    add_lines(impl_->text_);
    return lines;
  }
  for (size_t i = 0; i < impl_->pieces_->size(); ++i) {
    impl_->lay_out_piece(i);
    add_lines((*impl_->pieces_)[i]);
  }
  return lines;
}

void PdfCanvas::draw_text(std::string_view text, const PdfTextStyle& style, double x, double y, double width,
                          double height, PdfFit fit) {
  impl_->prepare(text, style, width, height, fit);
  cairo_set_source_rgb(impl_->cr, style.grey, style.grey, style.grey);
  if (impl_->pieces_ == nullptr) {
    cairo_move_to(impl_->cr, x, y);
    pango_cairo_show_layout(impl_->cr, impl_->layout);
    return;
  }
  // Pieces that start below the page would show nothing.
  double top = y;
  for (size_t i = 0; i < impl_->pieces_->size() && top < PDF_PAGE_HEIGHT; ++i) {
    impl_->lay_out_piece(i);
    cairo_move_to(impl_->cr, x, top);
    pango_cairo_show_layout(impl_->cr, impl_->layout);
    top += static_cast<double>(impl_->long_text_->heights[i]) / PANGO_SCALE;
  }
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
