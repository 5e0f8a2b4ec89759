// save_export in the real window under a virtual display, for a client with
// 100 sessions whose notes are about 2.5 KB each, rendered into the page as
// one document. Target: under 3 s from the page's call to its answer. Apart:
// the print alone (WebKit to a PDF file), protecting the printed bytes, and
// reading the protected file back. Medians of five runs.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "gui/shell_harness.h"
#include "pdf/pdf.h"
#include "support/core_fixture.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int run_bench() {
  gtk_init(nullptr, nullptr);
  ShellHarness harness("export-bench");
  if (!harness.start()) return 1;
  harness.place_database(test::open_test_db(harness.home() / "records.db"));
  Db& db = *harness.app().db.db;
  test::exec(db, R"(
INSERT INTO contacts (id, first_name, last_name, default_fee, source) VALUES (1, 'Ann', 'Smith', '80', 'typed');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
INSERT INTO sessions (id, starts_at, duration_minutes, attendance)
  SELECT i, strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || (i * 7) || ' days'), 60, 'attended' FROM n;
INSERT INTO session_attendees (session_id, contact_id) SELECT id, 1 FROM sessions;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
INSERT INTO notes (session_id, body) SELECT i, replace(printf('%.500c', 'x'), 'x', 'word ') FROM n;
)");
  // The document as one article of the sessions' notes.
  auto shown = harness.run(
      "const r = await window.__ORRIMEL_BRIDGE__.invoke('client_export', {id: 1});"
      "document.body.innerHTML = '';"
      // The page's screen layout fixes the body to the window; the document
      // flows over as many pages as it needs.
      "for (const e of [document.documentElement, document.body]) e.style.cssText = 'height:auto;overflow:visible';"
      "const a = document.createElement('article'); a.className = 'print-doc';"
      "const h = document.createElement('h1'); h.textContent = 'Ann Smith'; a.append(h);"
      "for (const s of r.sessions) { const p = document.createElement('p'); p.textContent = s.starts_at + ' ' + s.note;"
      "  a.append(p); }"
      "document.body.append(a); return a.outerHTML.length;");
  if (!shown) return 1;

  std::vector<double> totals, prints, protects, reads;
  for (int round = 0; round < 5; ++round) {
    const auto chosen = harness.home() / ("saved-" + std::to_string(round) + ".pdf");
    harness.panels.enqueue(chosen.string());
    Json form = {{"reason", "Referral"}, {"requestedBy", "GP"}, {"recipient", "GP"}, {"includeNotes", true},
                 {"showNames", true}, {"sessions", 100}, {"document", "<article></article>"},
                 {"password", "a long passphrase"}, {"fileName", "record.pdf"}};
    const auto started = Clock::now();
    auto answer = harness.run("return await window.__ORRIMEL_BRIDGE__.invoke('save_export', " +
                              Json{{"id", 1}, {"form", form}}.dump() + ");");
    totals.push_back(ms(Clock::now() - started));
    if (!answer || answer->find("\"id\"") == std::string::npos) {
      std::fprintf(stderr, "save_export failed: %s\n", answer ? answer->c_str() : harness.last_error.c_str());
      return 1;
    }

    // The print alone, from a worker as save_export does it.
    const auto printed = harness.home() / ("printed-" + std::to_string(round) + ".pdf");
    { std::ofstream(printed).flush(); }
    WebViewPrinter printer(harness.shell().view());
    bool done = false;
    double print_ms = 0;
    std::thread worker([&] {
      const auto begun = Clock::now();
      auto job = printer.print_page_to_pdf(printed);
      if (job) (*job)->wait(std::chrono::seconds(90));
      print_ms = ms(Clock::now() - begun);
      done = true;
    });
    spin_until([&] { return done; });
    worker.join();
    prints.push_back(print_ms);

    std::ifstream in(printed, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto pages = pdf_page_count(bytes);
    auto begun = Clock::now();
    auto locked = protect_pdf(bytes, "a long passphrase", std::string(64, 'a'));
    protects.push_back(ms(Clock::now() - begun));
    if (!locked || !pages) return 1;
    const auto copy = harness.home() / "protected.pdf";
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(locked->data()),
                                                static_cast<std::streamsize>(locked->size()));
    begun = Clock::now();
    auto checked = verify_saved_pdf(copy, "a long passphrase", *pages);
    reads.push_back(ms(Clock::now() - begun));
    if (!checked) return 1;
    if (round == 0) std::printf("printed pages: %d, printed bytes: %zu\n", *pages, bytes.size());
  }
  std::printf("save_export from the page: median %.1f ms (target 3000 ms, ratio %.3f)\n", median(totals),
              median(totals) / 3000.0);
  std::printf("  print alone: median %.1f ms\n", median(prints));
  std::printf("  protection: median %.1f ms\n", median(protects));
  std::printf("  read-back: median %.1f ms\n", median(reads));
  return 0;
}

}  // namespace
}  // namespace orrimel

int main() { return orrimel::run_bench(); }
