// Printing the window's web view to a PDF file: a WebKitPrintOperation with
// GTK's print-to-file printer, started as a main-thread job.
#pragma once
#include <webkit2/webkit2.h>

#include "platform/page_printer.h"

namespace orrimel {

class WebViewPrinter final : public PagePrinter {
 public:
  // `view` is the window's web view; it must outlive the printer.
  explicit WebViewPrinter(WebKitWebView* view);

  // On the main thread: finds GTK's file printer by enumerating the printers
  // (its name is translated, so it is told by its backend, never by name),
  // then prints the view with the settings of a PDF file at `path` (output
  // format pdf, output URI the file), the default paper size, a page set-up
  // with all four margins 0, and no dialog. The job answers once the print
  // has started. The wait ends on the operation's "finished" or "failed"
  // signal; a job dropped before then removes the file when the print ends.
  std::expected<std::unique_ptr<PrintJob>, std::string> print_page_to_pdf(
      const std::filesystem::path& path) override;

 private:
  WebKitWebView* view_;
};

}  // namespace orrimel
