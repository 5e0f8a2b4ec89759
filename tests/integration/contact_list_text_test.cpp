// Pasted texts of any size in a contact list: a registration number and an
// executor's name of 200 KB and 1 MB, one word without a space, are drawn
// (broken between characters where a word is longer than the line), and
// the list still opens with its password, its client on the next page.
#include <gtest/gtest.h>

#include "executor/contact_list.h"
#include "pdf/pdf.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

// The page's text without its line breaks and spaces.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\n' && c != ' ' && c != '\r') out.push_back(c);
  }
  return out;
}

std::string digits(size_t size) {
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

TEST(ContactListText, LongRegistrationAndExecutorNameAreDrawn) {
  struct Case {
    const char* field;
    size_t size;
  };
  const Case cases[] = {{"registration", 200 * 1024}, {"registration", 1024 * 1024},
                        {"executor", 200 * 1024},     {"executor", 1024 * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.size));
    const std::string text = digits(c.size);
    ContactListContent content;
    content.therapist_name = "Dr Ann Lee";
    content.labels = "\u201cCurrent\u201d";
    content.registration = c.field == std::string("registration") ? text : "R-1";
    content.clients = {{"Ada Lovell", "07700 900123", "ada@example.com"}};
    const std::vector<Executor> executors = {{1, c.field == std::string("executor") ? text : "Bo"}};

    auto drawn = draw_contact_list(content, executors);
    ASSERT_TRUE(drawn) << drawn.error().detail;
    // Text blocks are never split: the block runs past the first page and
    // the client's row goes on to a second one with the header.
    EXPECT_EQ(drawn->pages, 2);

    test::TempDir dir;
    auto locked = protect_pdf(drawn->bytes, "ABCD-EFGH-JKMN-PQRS", std::string(64, 'a'));
    ASSERT_TRUE(locked) << locked.error().detail;
    test::write_bytes(dir.file("list.pdf"), *locked);
    auto read = read_back_pdf(dir.file("list.pdf"), "ABCD-EFGH-JKMN-PQRS");
    ASSERT_TRUE(read) << read.error().detail;
    ASSERT_EQ(read->pages.size(), 2u);
    EXPECT_NE(read->pages[1].text.find("Ada Lovell"), std::string::npos) << read->pages[1].text;
    const std::string page = squeezed(read->pages[0].text);
    // The lines on the page carry the text's characters in order, none lost
    // at a break.
    const std::string shown = c.field == std::string("registration") ? "Registrationnumber:" : "Preparedfor";
    EXPECT_NE(page.find(shown + text.substr(0, 2000)), std::string::npos) << page.substr(0, 400);
    EXPECT_NE(page.find("Clientcontactlist"), std::string::npos);
  }
}

}  // namespace
}  // namespace orrimel
