// Quitting the real window while a session note is being typed steadily (a
// key every 90 to 120 ms, so the quiet time that starts a draft save never
// comes): by closing the window and by SIGTERM. The main loop goes on
// serving the page's last save while the lock waits for it; after an unlock
// the note holds every character the editor took.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "gui/shell_harness.h"

namespace orrimel {
namespace {

// Opens a new session of a new client in the page, starts typing into its
// note and answers the note's id. window.typing.seen is the editor's text
// after each key; keys sent while the editor takes no typing go nowhere.
const char* START_TYPING = R"(
  const bridge = window.__ORRIMEL_BRIDGE__;
  const client = await bridge.invoke('create_client', { firstName: 'Ann', lastName: 'Lee' });
  document.querySelector('nav [data-nav=clients]').click();
  (await until(() => document.querySelector('.client-row-main'))).click();
  (await until(() => [...document.querySelectorAll('.detail-pane button.primary')]
      .find((button) => button.textContent.trim() === 'New session'))).click();
  const note = () => document.querySelector('.ProseMirror[aria-label="Session note"]');
  const area = await until(note);
  const [session] = await bridge.invoke('client_sessions', { contactId: client });
  const noteId = (await bridge.invoke('session', { id: session.id })).note.id;
  area.editor.commands.focus('end');
  const sentence = 'The client spoke about the week at work and the plans for the holidays';
  window.typing = { typed: 0, seen: '' };
  const step = () => {
    const editor = note();
    if (!editor || window.typing.typed >= sentence.length) return;
    if (editor.isContentEditable) document.execCommand('insertText', false, sentence[window.typing.typed]);
    window.typing.typed += 1;
    window.typing.seen = editor.textContent;
    setTimeout(step, 90 + Math.floor(Math.random() * 31));
  };
  step();
  return noteId;
)";

class LockHandoverWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    harness_ = std::make_unique<ShellHarness>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(harness_->start()) << "the page never showed the version";
    ASSERT_TRUE(harness_->open_shell()) << harness_->last_error;
  }
  void TearDown() override { harness_.reset(); }

  // Types, quits with `quit` after 14 keys, and checks after an unlock that
  // the note holds what the editor showed last.
  void type_then(const std::function<void()>& quit) {
    auto note = harness_->run(std::string(UNTIL_IN_PAGE) + START_TYPING);
    ASSERT_TRUE(note) << harness_->last_error;
    ASSERT_TRUE(spin_until([&] { return harness_->run("return window.typing.typed >= 14;") == "true"; }));
    quit();
    ASSERT_TRUE(spin_until([&] { return harness_->shell().ended(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(harness_->unlocked());
    auto seen = harness_->run("return window.typing.seen;");
    ASSERT_TRUE(seen);
    EXPECT_GE(seen->size(), 16u) << *seen;  // 14 characters in the JSON text's quotes
    // The next start: unlock and read the note.
    ASSERT_EQ(harness_->run("return typeof await window.__ORRIMEL_BRIDGE__.invoke('unlock', {});"), "\"object\"")
        << harness_->last_error;
    auto body = harness_->run("const { body } = await window.__ORRIMEL_BRIDGE__.invoke('note', { id: " + *note +
                              " }); return body.trimEnd() === window.typing.seen.trimEnd() || [body, window.typing.seen];");
    EXPECT_EQ(body, "true");
  }

  std::unique_ptr<ShellHarness> harness_;
};

TEST_F(LockHandoverWindowTest, ClosingTheWindowWhileTypingKeepsEveryCharacter) {
  type_then([&] { gtk_window_close(harness_->shell().window()); });
}

TEST_F(LockHandoverWindowTest, SigtermWhileTypingKeepsEveryCharacter) {
  harness_->shell().quit_on_stop_signals();
  type_then([] { kill(getpid(), SIGTERM); });
}

}  // namespace
}  // namespace orrimel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
