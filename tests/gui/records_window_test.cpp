// The clients view in the real window over the sample data: the list, a
// client's record and one of their sessions with its note in the editor.
// With ORRIMEL_RECORD_SNAPSHOTS naming a folder, each screen is saved there
// as a PNG file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/shell_harness.h"

namespace orrimel {
namespace {

// Waits in the page until `selector` matches; answers the element's text.
std::string wait_for(const std::string& selector) {
  return "const until = async (find) => {"
         "  for (let i = 0; i < 4000; i++) { const found = find(); if (found) return found;"
         "    await new Promise((done) => setTimeout(done, 5)); }"
         "  throw new Error('nothing matched " + selector + "'); };"
         "const found = await until(() => document.querySelector('" + selector + "'));";
}

TEST(RecordsWindow, ShowsTheListARecordAndASessionNote) {
  gtk_init(nullptr, nullptr);
  ShellHarness harness("records");
  ASSERT_TRUE(harness.start()) << "the page never showed the version";
  ASSERT_TRUE(harness.open_shell()) << harness.last_error;
  const char* folder = std::getenv("ORRIMEL_RECORD_SNAPSHOTS");
  auto snapshot = [&](const std::string& name) {
    if (folder) EXPECT_TRUE(harness.save_snapshot((std::filesystem::path(folder) / name).string()));
  };

  ASSERT_EQ(harness.run("return (await window.__ORRIMEL_BRIDGE__.invoke('load_sample_data', {})).clients;"), "18")
      << harness.last_error;
  // Sample clients in the bin are not listed.
  ASSERT_EQ(harness.run("document.querySelector('nav [data-nav=clients]').click();" + wait_for(".client-row") +
                        "const live = (await window.__ORRIMEL_BRIDGE__.invoke('clients', {})).length;"
                        "return live > 0 && document.querySelectorAll('.client-row').length === live;"),
            "true")
      << harness.last_error;
  snapshot("clients.png");

  auto heading = harness.run("document.querySelector('.client-row-main').click();" + wait_for(".record-item") +
                             "return document.querySelector('.record-header h1').firstChild.textContent;");
  ASSERT_TRUE(heading) << harness.last_error;
  EXPECT_NE(*heading, "\"\"");
  snapshot("record.png");

  auto note = harness.run("document.querySelector('.record-item').click();" + wait_for(".ProseMirror") +
                          "return found.getAttribute('aria-label') + ': ' + (found.textContent.length > 0);");
  ASSERT_TRUE(note) << harness.last_error;
  EXPECT_EQ(*note, "\"Session note: true\"");
  snapshot("session.png");
}

}  // namespace
}  // namespace orrimel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
