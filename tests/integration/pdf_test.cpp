// The PDF layer on real files: drawn with cairo and pango, protected by qpdf,
// read back by poppler (and by qpdf for the security handler's revision).
#include <gtest/gtest.h>

#include <fstream>
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include "base/messages.h"
#include "pdf/pdf.h"
#include "pdf/pdf_module.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> two_page_document() {
  auto canvas = PdfCanvas::create("Contact list");
  EXPECT_TRUE(canvas);
  canvas->begin_page();
  canvas->draw_text("First page \xc3\xa9l\xc3\xa8ve", {true, 18, 0.1}, 56, 56, 483.28, 40, PdfFit::Wrap);
  canvas->end_page();
  canvas->begin_page();
  canvas->draw_text("Second page", {false, 11, 0.1}, 56, 56, 483.28, 40, PdfFit::Wrap);
  canvas->fill_rect(56, 100, 483.28, 0.6, 0.88);
  canvas->end_page();
  EXPECT_EQ(canvas->pages_begun(), 2);
  auto bytes = canvas->finish();
  EXPECT_TRUE(bytes);
  return *bytes;
}

TEST(Pdf, ProtectedFileOpensOnlyWithItsPassword) {
  test::TempDir dir;
  auto locked = protect_pdf(two_page_document(), "ABCD-EFGH-JKMN-PQRS", std::string(64, 'f'));
  ASSERT_TRUE(locked) << locked.error().detail;
  const fs::path path = dir.path() / "list.pdf";
  write_bytes(path, *locked);

  EXPECT_FALSE(pdf_opens_without_password(path));
  EXPECT_TRUE(verify_saved_pdf(path, "ABCD-EFGH-JKMN-PQRS", 2));
  EXPECT_EQ(verify_saved_pdf(path, "ABCD-EFGH-JKMN-PQRT", 2).error(),
            PdfFailure::encrypt("the saved file doesn't open with the password"));
  EXPECT_EQ(verify_saved_pdf(path, "ABCD-EFGH-JKMN-PQRS", 3).error(),
            PdfFailure::encrypt("the saved file is missing pages"));

  auto read = read_back_pdf(path, "ABCD-EFGH-JKMN-PQRS");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->encrypted);
  EXPECT_EQ(read->title, "Contact list");
  ASSERT_EQ(read->pages.size(), 2u);
  for (const auto& page : read->pages) {
    EXPECT_NEAR(page.width, 595.28, 0.01);
    EXPECT_NEAR(page.height, 841.89, 0.01);
  }
  EXPECT_NE(read->pages[0].text.find("First page \xc3\xa9l\xc3\xa8ve"), std::string::npos) << read->pages[0].text;
  EXPECT_NE(read->pages[1].text.find("Second page"), std::string::npos);

  // The standard security handler, revision 6 (AES-256).
  QPDF check;
  check.processFile(path.c_str(), "ABCD-EFGH-JKMN-PQRS");
  int revision = 0, permissions = 0;
  ASSERT_TRUE(check.isEncrypted(revision, permissions));
  EXPECT_EQ(revision, 6);
}

TEST(Pdf, ReadBackRefusesWhatIsNotALockedPdf) {
  test::TempDir dir;
  const fs::path plain = dir.path() / "plain.pdf";
  write_bytes(plain, two_page_document());
  const fs::path junk = dir.path() / "junk.pdf";
  write_bytes(junk, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
  struct Row {
    fs::path path;
    const char* detail;
  };
  const Row rows[] = {
      {plain, "the saved file isn't locked"},
      {junk, "the saved file couldn't be read back"},
      {dir.path() / "missing.pdf", "the saved file couldn't be read back"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.string());
    EXPECT_EQ(verify_saved_pdf(row.path, "pw", 2).error(), PdfFailure::encrypt(row.detail));
  }
  EXPECT_TRUE(pdf_opens_without_password(plain));
  EXPECT_EQ(pdf_page_count(two_page_document()).value(), 2);
  EXPECT_FALSE(protect_pdf(std::vector<uint8_t>{'x'}, "a", "b"));
}

TEST(Pdf, MeasuredTextWrapsAndAFixedBoxKeepsWhatFits) {
  auto canvas = PdfCanvas::create("t");
  ASSERT_TRUE(canvas);
  canvas->begin_page();
  const PdfTextStyle cell{false, 10.5, 0.1};
  const double one = canvas->measure("Ann", cell, 150);
  EXPECT_GT(one, 10);
  EXPECT_EQ(one, std::ceil(one));
  EXPECT_GT(canvas->measure("07700 900123\n020 7946 0000", cell, 150), one + 8);
  EXPECT_GT(canvas->measure(std::string(200, 'w'), cell, 150), 4 * one);
  // Bad bytes and control characters are drawn without complaint.
  canvas->draw_text(std::string("a\xff\x01z", 4), cell, 56, 56, 150, 18, PdfFit::Ellipsise);
  auto bytes = canvas->finish();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(pdf_page_count(*bytes).value(), 1);
}

// A long paragraph is broken into lines a window at a time, and a word
// longer than a line from one shaping of it; its lines are those of the same
// text laid out whole. The short text is laid out whole (below the length
// where breaking starts), the long one begins with it and goes on with its
// long word: of letters (where a hyphen is drawn at a break) or of digits;
// or goes on with more of a text with tabs and right-to-left words.
TEST(Pdf, ALongParagraphBreaksAsTheWholeTextDoes) {
  auto canvas = PdfCanvas::create("t");
  ASSERT_TRUE(canvas);
  std::string words;
  for (int i = 0; words.size() < 1400; ++i) {
    words += (i % 7 == 0 ? "a\u00e9roport " : "word") + std::to_string(i) + (i % 5 == 0 ? "   " : " ");
  }
  std::string digits;
  for (int i = 0; i < 9000; ++i) digits.push_back(static_cast<char>('0' + i * 7 % 10));
  const PdfTextStyle cell{false, 10.5, 0.1};
  struct Case {
    std::string short_text;
    std::string long_text;
  };
  // Tabs and words that run right to left: broken with the wrapping layout.
  std::string mixed;
  for (int i = 0; mixed.size() < 1400; ++i) mixed += (i % 9 == 0 ? "\u05e9\u05dc\u05d5\u05dd\t" : "word ") + std::to_string(i) + " ";
  const Case cases[] = {
      {words + std::string(600, 'x'), words + std::string(600, 'x') + std::string(9000, 'y') + " " + words + words},
      {words + digits.substr(0, 600), words + digits + " " + words + words},
      {mixed, mixed + mixed + mixed + mixed},
  };
  for (const Case& c : cases) {
    for (const double width : {483.28, 146.65}) {
      SCOPED_TRACE(width);
      const std::vector<std::string> whole = canvas->wrap_lines(c.short_text, cell, width);
      const std::vector<std::string> broken = canvas->wrap_lines(c.long_text, cell, width);
      ASSERT_GT(whole.size(), 5u);
      ASSERT_GT(broken.size(), whole.size());
      // Every line of the short text but its last (cut where the long one goes on).
      for (size_t i = 0; i + 1 < whole.size(); ++i) EXPECT_EQ(broken[i], whole[i]) << i;
      std::string joined;
      for (const std::string& line : broken) joined += line;
      EXPECT_EQ(joined, c.long_text);
      const double one_line = canvas->measure("x", cell, width);
      for (const std::string& line : broken) EXPECT_LE(canvas->measure(line, cell, width), one_line) << line;
    }
  }
}

TEST(Pdf, ErrorTextsNameTheKind) {
  EXPECT_EQ(pdf_error_text(PdfFailure::print("x")), "The PDF couldn't be made: x");
  EXPECT_EQ(pdf_error_text(PdfFailure::encrypt("y")), "The PDF couldn't be password protected: y");
}

// The PDF libraries live in a module opened on the first call; when it can't
// be opened, every call answers the PDF's own failure, none crashes, and the
// module is opened again once it can be.
TEST(Pdf, AModuleThatCannotBeOpenedFailsEveryCallWithThePdfText) {
  test::TempDir dir;
  const fs::path written = dir.path() / "written.pdf";
  const std::vector<uint8_t> document = two_page_document();
  write_bytes(written, *protect_pdf(document, "secret", "owner"));

  use_pdf_module_file("liborrimel-missing.so");
  // The detail ends the text: the loader's own words, which name the file.
  const std::string reason = "the PDF libraries couldn't be loaded (";
  auto made = PdfCanvas::create("Contact list");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind, PdfFailure::Kind::Print);
  EXPECT_TRUE(pdf_error_text(made.error()).starts_with(translate_with("pdf.printFailed", {{"error", reason}})))
      << pdf_error_text(made.error());
  EXPECT_NE(made.error().detail.find("liborrimel-missing.so"), std::string::npos) << made.error().detail;
  const PdfFailure failures[] = {
      protect_pdf(document, "secret", "owner").error(),
      pdf_page_count(document).error(),
      verify_saved_pdf(written, "secret", 2).error(),
      read_back_pdf(written, "secret").error(),
  };
  for (const PdfFailure& failure : failures) {
    EXPECT_EQ(failure.kind, PdfFailure::Kind::Encrypt);
    EXPECT_TRUE(pdf_error_text(failure).starts_with(translate_with("pdf.encryptFailed", {{"error", reason}})))
        << pdf_error_text(failure);
  }
  EXPECT_FALSE(pdf_opens_without_password(written));

  use_pdf_module_file(PDF_MODULE_FILE);
  EXPECT_TRUE(verify_saved_pdf(written, "secret", 2));
  EXPECT_TRUE(PdfCanvas::create("Contact list"));
}

}  // namespace
}  // namespace orrimel
