/*
 * Plays a printer in two stages: print_page_to_pdf records the request and hands out a job, and
 * the job's wait() writes a real PDF when the scripted end is Finished, then returns that end.
 */
#include "support/fake_printer.h"

#include <sys/stat.h>

#include <fstream>

#include "pdf/pdf.h"

namespace orrimel {

class FakePrintJob final : public PrintJob {
 public:
  FakePrintJob(FakePrinter& printer, std::filesystem::path path) : printer_(printer), path_(std::move(path)) {}

  PrintEnd wait(std::chrono::milliseconds) override {
    // Runs before end and write_nothing are read, so the hook can still change the outcome.
    if (printer_.while_printing) printer_.while_printing();
    if (printer_.end.kind == PrintEnd::Kind::Finished && !printer_.write_nothing) write();
    return printer_.end;
  }

 private:
  void write() {
    auto canvas = PdfCanvas::create("Export");
    if (!canvas) return;
    for (const std::string& line : printer_.pages) {
      canvas->begin_page();
      canvas->draw_text(line, PdfTextStyle{}, 56, 56, 483.28, 700, PdfFit::Wrap);
      canvas->end_page();
    }
    auto bytes = canvas->finish();
    if (!bytes) return;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }

  // The job reads the printer's settings during wait(), so the printer must outlive it.
  FakePrinter& printer_;
  std::filesystem::path path_;
};

std::vector<std::filesystem::path> FakePrinter::printed() const {
  std::lock_guard lock(mutex_);
  return printed_;
}

std::vector<unsigned> FakePrinter::modes_at_start() const {
  std::lock_guard lock(mutex_);
  return modes_;
}

std::expected<std::unique_ptr<PrintJob>, std::string> FakePrinter::print_page_to_pdf(
    const std::filesystem::path& path) {
  struct stat info {};
  // Read before the job writes anything. The mask drops the file type, so 0100600 is recorded as
  // 0600; a missing file gives 0.
  unsigned mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
  {
    std::lock_guard lock(mutex_);
    printed_.push_back(path);
    modes_.push_back(mode);
  }
  // A refused start has already been recorded in both lists.
  if (start_failure) return std::unexpected(*start_failure);
  return std::make_unique<FakePrintJob>(*this, path);
}

}  // namespace orrimel
