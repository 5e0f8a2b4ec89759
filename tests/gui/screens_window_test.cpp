// The main screens in the real window over the sample data, in English (UK)
// and German, at the window's opening size and at its smallest: Today, a
// client's record, the export dialog and the recovery key. The checks are
// the browser test's own (tests/e2e/support/layout.mjs, read as text and run
// in this web view), so both engines are held to the same rules. With
// ORRIMEL_SCREEN_SNAPSHOTS naming a folder, each screen is saved there as a
// PNG file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gui/shell_harness.h"

namespace orrimel {
namespace {

// The page's checks, as script that defines layoutProblems and keyLines.
std::string layout_checks() {
  std::ifstream in(ORRIMEL_LAYOUT_CHECKS);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  const std::string word = "export ";
  for (auto at = script.find(word); at != std::string::npos; at = script.find(word, at)) script.erase(at, word.size());
  return script;
}

// Waits in the page until `find` (an expression) is true or an element.
std::string until(const std::string& find) {
  return "for (let i = 0; i < 4000 && !(" + find + "); i++) await new Promise((done) => setTimeout(done, 5));"
         "if (!(" + find + ")) throw new Error(" + "'never: ' + " + "`" + find + "`" + ");";
}

// Today at `hour` local time, as the backend's UTC text.
std::string today_at(int hour) {
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);
  local.tm_hour = hour;
  local.tm_min = 0;
  local.tm_sec = 0;
  std::time_t then = std::mktime(&local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&then));
  return text;
}

class ScreensWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_init(nullptr, nullptr);
    harness_ = std::make_unique<ShellHarness>("screens");
    ASSERT_TRUE(harness_->start()) << "the page never showed the version";
    ASSERT_TRUE(harness_->open_shell()) << harness_->last_error;
    checks_ = layout_checks();
    ASSERT_FALSE(checks_.empty()) << "no layout checks at " << ORRIMEL_LAYOUT_CHECKS;
  }

  // Runs `body` in the page and answers its JSON, failing the test when it
  // threw.
  std::string run(const std::string& body) {
    auto answer = harness_->run(body);
    EXPECT_TRUE(answer) << harness_->last_error;
    return answer.value_or("");
  }

  // Every layout problem on screen, as a JSON list ("[]" when none).
  std::string problems() { return run(checks_ + "return layoutProblems();"); }

  void snapshot(const std::string& name) {
    if (const char* folder = std::getenv("ORRIMEL_SCREEN_SNAPSHOTS")) {
      std::filesystem::create_directories(folder);
      EXPECT_TRUE(harness_->save_snapshot((std::filesystem::path(folder) / (name + ".png")).string()));
    }
  }

  // The window at `width` by `height`; the page has that width and that
  // height less the window's own title bar.
  void resize(int width, int height) {
    gtk_window_resize(harness_->shell().window(), width, height);
    const std::string fits = "return innerWidth === " + std::to_string(width) + " && innerHeight <= " +
                             std::to_string(height) + " && innerHeight > " + std::to_string(height - 60) + ";";
    ASSERT_TRUE(spin_until([&] { return harness_->run(fits) == "true"; }, std::chrono::seconds(20)))
        << "the page measures " << harness_->run("return [innerWidth, innerHeight];").value_or("?");
  }

  // Chooses `tag` as the page's language and starts the page again in it.
  void in_language(const std::string& tag) {
    run("localStorage.setItem('orrimel.locale', '" + tag + "'); setTimeout(() => location.reload(), 0); return true;");
    ASSERT_TRUE(spin_until([&] {
      return harness_->run("return document.documentElement.lang === '" + tag +
                           "' && document.querySelector('.lock-card button.primary') !== null;") == "true";
    })) << "the page did not start again in " << tag;
    run("document.querySelector('.lock-card button.primary').click();" + until("document.querySelector('.today-view')") +
        "return true;");
  }

  std::unique_ptr<ShellHarness> harness_;
  std::string checks_;
};

TEST_F(ScreensWindow, NothingRunsOffTheWindowInEnglishAndGerman) {
  ASSERT_EQ(run("return (await window.__ORRIMEL_BRIDGE__.invoke('load_sample_data', {})).clients;"), "18");
  // A client with a long name and a session today, first in the list.
  run("const invoke = window.__ORRIMEL_BRIDGE__.invoke;"
      "const id = await invoke('create_client', {});"
      "await invoke('update_client_field', { id, field: 'first_name', value: 'Eleanor' });"
      "await invoke('update_client_field', { id, field: 'last_name', value: 'Brightwater-Nuñez' });"
      "const session = await invoke('create_session', { contactId: id });"
      "await invoke('update_session_field', { id: session, field: 'starts_at', value: '" + today_at(8) + "' });"
      "const note = await invoke('create_general_note', { client: id });"
      "await invoke('save_note_draft', { id: note, body: Array.from({ length: 12 }, (_, k) => `Line ${k + 1}.`).join('\\n\\n') });"
      "await invoke('commit_note', { id: note });"
      "return true;");

  for (const std::string tag : {"en-GB", "de"}) {
    in_language(tag);
    for (auto [width, height] : {std::pair{1200, 800}, std::pair{900, 600}}) {
      resize(width, height);
      const std::string where = tag + " " + std::to_string(width) + "x" + std::to_string(height);
      const std::string name = tag + "-" + std::to_string(width) + "-window-";

      run("document.querySelectorAll('.sidebar .nav-button')[0].click();" +
          until("document.querySelector('.today-view .today-section')") + "return true;");
      EXPECT_EQ(problems(), "[]") << where << " today";
      snapshot(name + "today");

      run("document.querySelectorAll('.sidebar .nav-button')[1].click();" +
          until("document.querySelector('.client-row-main')") +
          "document.querySelector('.client-row-main').click();" +
          until("document.querySelector('.record-title h1') && document.querySelector('.record-item')") +
          "return true;");
      EXPECT_EQ(problems(), "[]") << where << " clients";
      // A preview cut at its height fades out at the cut; a whole one does not.
      // (The fade follows the preview's scroll timeline, which a new layout
      // brings up to date at a later frame.)
      EXPECT_EQ(run("const state = () => {"
                    "  const previews = [...document.querySelectorAll('.record-item .note-preview')].map((element) => {"
                    "    const style = getComputedStyle(element);"
                    "    const faded = (style.maskImage ?? style.webkitMaskImage) !== 'none';"
                    "    return [element.scrollHeight > element.clientHeight, faded]; });"
                    "  return [previews.some(([cut]) => cut), previews.every(([cut, faded]) => cut === faded)]; };"
                    "for (let i = 0; i < 100 && !state()[1]; i++) await new Promise((done) => setTimeout(done, 10));"
                    "return state();"),
                "[true,true]")
          << where;
      snapshot(name + "clients");

      run("document.querySelector('.record-actions .more-menu > button').click();" +
          until("document.querySelectorAll('.more-menu [role=menuitem]').length > 1") +
          "document.querySelectorAll('.more-menu [role=menuitem]')[1].click();" +
          until("document.querySelector('.export-overlay .print-doc')") + "return true;");
      EXPECT_EQ(problems(), "[]") << where << " export dialog";
      snapshot(name + "export");
      run("document.querySelector('.export-actions button').click();" +
          until("!document.querySelector('.export-overlay')") + "return true;");

      // Settings, Security, then the keys' card: its first button shows the key.
      run("document.querySelectorAll('.sidebar-foot .nav-button')[1].click();" +
          until("document.querySelectorAll('.settings-nav-button').length > 8") +
          "document.querySelectorAll('.settings-nav-button')[8].click();" +
          until("document.querySelectorAll('.settings-card').length > 2") +
          "document.querySelectorAll('.settings-card')[2].querySelector('.setting-control button').click();" +
          until("document.querySelector('[data-testid=recovery-key]')") + "return true;");
      EXPECT_EQ(run(checks_ + "const lines = keyLines(); return [lines.split, lines.overflows, lines.groups.join('') === lines.text];"),
                "[[],false,true]")
          << where << " recovery key";
      EXPECT_EQ(problems(), "[]") << where << " recovery key";
      snapshot(name + "recovery-key");
      run("document.querySelector('.recovery-screen button.primary').click();" +
          until("document.querySelector('.today-view')") + "return true;");
    }
  }
}

}  // namespace
}  // namespace orrimel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
