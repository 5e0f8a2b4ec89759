// The PDF layer: drawing pages into memory (cairo and pango), protecting a
// document with a password (qpdf, in process: a password never reaches a
// command line) and reading a written file back (poppler).
//
// Nothing here takes a lock or keeps state between calls; every function may
// run on any thread except where a type says otherwise. Passwords are never
// put into a failure's detail.
//
// A document's life, as the contact lists and the export use it:
//
//   auto canvas = PdfCanvas::create("Contact list");      // A4, title metadata
//   canvas->begin_page();
//   canvas->draw_text("Hello", PdfTextStyle{true, 18, 0.1}, 56, 56, 483.28, 40, PdfFit::Wrap);
//   canvas->end_page();
//   auto plain = canvas->finish();                         // bytes, in memory only
//   auto locked = protect_pdf(*plain, password, owner_password);
//   ... write *locked to a file ...
//   auto checked = verify_saved_pdf(path, password, canvas->pages_begun());
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orrimel {

// A4 in PDF points.
inline constexpr double PDF_PAGE_WIDTH = 595.28;
inline constexpr double PDF_PAGE_HEIGHT = 841.89;

// A failure of making or protecting a PDF. Print: the document could not be
// made; Encrypt: it could not be protected, or the written file did not pass
// the read-back. The detail is English.
struct PdfFailure {
  enum class Kind { Print, Encrypt };
  Kind kind = Kind::Print;
  std::string detail;

  static PdfFailure print(std::string detail) { return {Kind::Print, std::move(detail)}; }
  static PdfFailure encrypt(std::string detail) { return {Kind::Encrypt, std::move(detail)}; }
  bool operator==(const PdfFailure&) const = default;
};

template <typename T>
using PdfResult = std::expected<T, PdfFailure>;

// Print: "pdf.printFailed", Encrypt: "pdf.encryptFailed", each with the
// detail as {{error}}, in the current locale.
std::string pdf_error_text(const PdfFailure& failure);

// The sans-serif face in a size (points) and a grey (0 black, 1 white), full
// opacity.
struct PdfTextStyle {
  bool bold = false;
  double size = 11;
  double grey = 0.1;
};

// How a text fills its box. Wrap: lines wrap at the box's width and nothing
// is cut (the text may run below the box). Ellipsise: lines wrap, only the
// lines that fit the box's height are drawn, and the last one drawn ends in
// an ellipsis when text was left out.
enum class PdfFit { Wrap, Ellipsise };

// One document drawn into memory, page by page; coordinates in points with
// the origin at the top left of the page and y growing downwards. One
// thread at a time.
class PdfCanvas {
 public:
  // An empty A4 document whose title metadata is `title`.
  static PdfResult<PdfCanvas> create(const std::string& title);

  PdfCanvas(PdfCanvas&&) noexcept;
  PdfCanvas& operator=(PdfCanvas&&) noexcept;
  ~PdfCanvas();

  // Starts a page (ending none); counts it.
  void begin_page();
  // Ends the current page.
  void end_page();
  int pages_begun() const;

  // The height of the text laid out at `width` with wrapping, rounded up to
  // a whole point.
  double measure(std::string_view text, const PdfTextStyle& style, double width) const;
  // The lines the text breaks into at `width`, in order (each without its
  // line feed), for text that goes on over several pages.
  std::vector<std::string> wrap_lines(std::string_view text, const PdfTextStyle& style, double width) const;
  // The text in the box, as `fit` says. The text is UTF-8; invalid bytes are
  // replaced.
  void draw_text(std::string_view text, const PdfTextStyle& style, double x, double y, double width,
                 double height, PdfFit fit);
  // A filled rectangle in a grey.
  void fill_rect(double x, double y, double width, double height, double grey);

  // Ends the document and answers its bytes. The canvas is spent after.
  PdfResult<std::vector<uint8_t>> finish();

  struct Impl;

 private:
  explicit PdfCanvas(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The document protected by the standard security handler with AES-256
// (revision 6): it opens only with `user_password` (or `owner_password`),
// and no permission is limited. The metadata and every stream are
// encrypted. A document that cannot be read or written is an Encrypt
// failure.
PdfResult<std::vector<uint8_t>> protect_pdf(std::span<const uint8_t> plain, const std::string& user_password,
                                            const std::string& owner_password);

// The pages of an unprotected document (an Encrypt failure when it can't be
// read); for callers that protect a document made elsewhere.
PdfResult<int> pdf_page_count(std::span<const uint8_t> plain);

// The read-back check of a written protected file, each failure an Encrypt
// failure with its detail:
//   the file does not open            "the saved file couldn't be read back"
//   it opens without a password       "the saved file isn't locked"
//   the password does not unlock it   "the saved file doesn't open with the password"
//   its page count differs            "the saved file is missing pages"
// Whether it is locked is asked before anything else about it.
PdfResult<void> verify_saved_pdf(const std::filesystem::path& path, const std::string& password,
                                 int expected_pages);

// What a reader sees of a file opened with a password: for tests and
// diagnostics. An Encrypt failure as verify_saved_pdf gives them.
struct PdfPageText {
  double width = 0;
  double height = 0;
  std::string text;  // the page's text in reading order, UTF-8
};
struct PdfReadBack {
  bool encrypted = false;
  std::string title;
  std::vector<PdfPageText> pages;
};
PdfResult<PdfReadBack> read_back_pdf(const std::filesystem::path& path, const std::string& password);
// true when the file opens with no password at all.
bool pdf_opens_without_password(const std::filesystem::path& path);

}  // namespace orrimel
