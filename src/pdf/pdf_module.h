// The PDF module: what pdf.h's calls do, built with the libraries they need
// (cairo, pango, qpdf, poppler) into a library of its own that is opened on
// the first call (platform/module.h). pdf.cpp is the module; pdf_calls.cpp,
// in the program, opens it and hands each call of pdf.h to it. When the
// module cannot be opened, every call fails as a PDF failure whose detail
// says so: making a document as a Print failure, everything else as an
// Encrypt failure.
#pragma once
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf.h"

namespace orrimel {

// The module's file and the name of the function that answers its table.
inline constexpr const char* PDF_MODULE_FILE = "liborrimel-pdf.so";
inline constexpr const char* PDF_MODULE_ENTRY = "orrimel_pdf_module";

// One document being drawn in the module: PdfCanvas's work, call for call.
class PdfCanvasWork {
 public:
  virtual ~PdfCanvasWork() = default;
  virtual void begin_page() = 0;
  virtual void end_page() = 0;
  virtual int pages_begun() const = 0;
  virtual double measure(std::string_view text, const PdfTextStyle& style, double width) const = 0;
  virtual std::vector<std::string> wrap_lines(std::string_view text, const PdfTextStyle& style,
                                              double width) const = 0;
  virtual void draw_text(std::string_view text, const PdfTextStyle& style, double x, double y, double width,
                         double height, PdfFit fit) = 0;
  virtual void fill_rect(double x, double y, double width, double height, double grey) = 0;
  virtual PdfResult<std::vector<uint8_t>> finish() = 0;
};

// The module's table: pdf.h's functions as it implements them.
struct PdfModule {
  PdfResult<std::unique_ptr<PdfCanvasWork>> (*create_canvas)(const std::string& title);
  PdfResult<std::vector<uint8_t>> (*protect_pdf)(std::span<const uint8_t> plain, const std::string& user_password,
                                                 const std::string& owner_password);
  PdfResult<int> (*pdf_page_count)(std::span<const uint8_t> plain);
  PdfResult<void> (*verify_saved_pdf)(const std::filesystem::path& path, const std::string& password,
                                      int expected_pages);
  PdfResult<PdfReadBack> (*read_back_pdf)(const std::filesystem::path& path, const std::string& password);
  bool (*pdf_opens_without_password)(const std::filesystem::path& path);
};

// For tests: the module file that the next call opens, in place of
// PDF_MODULE_FILE; a module opened before is no longer used.
void use_pdf_module_file(const std::string& file);

}  // namespace orrimel

// The module's one exported function.
extern "C" const orrimel::PdfModule* orrimel_pdf_module();
