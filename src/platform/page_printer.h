// Printing the window's page, as it shows now, to a PDF file. The print is
// started as a job on the main thread; the calling thread then waits for it
// to end.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace orrimel {

struct PrintEnd {
  enum class Kind {
    Finished,  // the print system reports the whole file written
    Failed,    // the print system reports a failure; `detail` says what
    TimedOut,  // neither before the limit
  };
  Kind kind = Kind::TimedOut;
  std::string detail;  // English
};

class PrintJob {
 public:
  // A job dropped before its print ended leaves the file to the printer,
  // which removes it as soon as the print ends.
  virtual ~PrintJob() = default;
  // Blocks until the print has finished or failed, or until `limit` has
  // passed since the print started. Call at most once.
  virtual PrintEnd wait(std::chrono::milliseconds limit) = 0;
};

class PagePrinter {
 public:
  virtual ~PagePrinter() = default;
  // Starts printing the page to a PDF file at `path` (which the caller has
  // created empty, mode 0600): the default paper size, all four margins 0,
  // no dialog. Answers once the print has started, or the failure text of a
  // print that could not start (the shell's own text, or "receiving on a
  // closed channel" when the job ended without answering). Call from a
  // worker thread, never the main thread.
  virtual std::expected<std::unique_ptr<PrintJob>, std::string> print_page_to_pdf(
      const std::filesystem::path& path) = 0;
};

}  // namespace orrimel
