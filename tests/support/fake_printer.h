// A page printer for test programs: it "prints" by drawing a real PDF of the
// given lines (one page each) to the file, through the PDF layer. Test
// programs set how it starts and ends. Never part of the application.
#pragma once
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/page_printer.h"

namespace orrimel {

class FakePrinter final : public PagePrinter {
 public:
  // One line of text per page.
  std::vector<std::string> pages{"A printed page"};
  // The print does not start; this is the failure text.
  std::optional<std::string> start_failure;
  // How the wait ends (Finished: the file is written first).
  PrintEnd end{PrintEnd::Kind::Finished, {}};
  // Leave the file as the caller made it (empty) though the print finishes.
  bool write_nothing = false;
  // Runs on the waiting thread while the print is under way, before the
  // file is written.
  std::function<void()> while_printing;

  // The files printed to, in order, and the mode each had when the print
  // began writing it.
  std::vector<std::filesystem::path> printed() const;
  std::vector<unsigned> modes_at_start() const;

  std::expected<std::unique_ptr<PrintJob>, std::string> print_page_to_pdf(
      const std::filesystem::path& path) override;

 private:
  friend class FakePrintJob;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> printed_;
  std::vector<unsigned> modes_;
};

}  // namespace orrimel
