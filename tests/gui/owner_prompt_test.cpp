// The device-owner dialog under a virtual display, against pam_matrix
// through pam_wrapper: the dialog opens as the PAM transaction starts,
// shows what the stack says, takes the password typed into its entry and
// closes with PAM's answer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui/shell_harness.h"
#include "platform/linux/gtk_owner_prompt.h"
#include "platform/linux/pam_check.h"
#include "support/pam_wrapper_env.h"

namespace orrimel {
namespace {

constexpr const char* RIGHT_PASSWORD = "correct horse battery";
constexpr const char* REASON = "unlock your client records";
constexpr const char* CANCELLED_TEXT = "Authentication was cancelled by the user.";

const bool wrapped = [] {
  test::run_under_pam_wrapper(RIGHT_PASSWORD);
  return true;
}();

GtkWidget* find_named(GtkWidget* widget, const char* name) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  struct Search {
    const char* name;
    GtkWidget* found = nullptr;
  } search{name};
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (s->found == nullptr) s->found = find_named(child, s->name);
      },
      &search);
  return search.found;
}

class OwnerPromptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window_);
  }
  void TearDown() override {
    if (worker_.joinable()) {
      ASSERT_TRUE(spin_until([&] { return done_.load(); })) << "the prompt never ended";
      worker_.join();
    }
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

  // Starts evaluate on a worker thread, as a command task calls it.
  void start(const char* service) {
    prompt_ = std::make_unique<GtkOwnerPrompt>(GTK_WINDOW(window_), service);
    worker_ = std::thread([this] {
      outcome_ = prompt_->evaluate(REASON);
      done_ = true;
    });
  }

  // The open dialog of the window, or null.
  GtkWidget* dialog() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      auto* candidate = GTK_WIDGET(item->data);
      if (GTK_IS_DIALOG(candidate) && gtk_widget_get_visible(candidate) &&
          gtk_window_get_transient_for(GTK_WINDOW(candidate)) == GTK_WINDOW(window_))
        found = candidate;
    }
    g_list_free(windows);
    return found;
  }

  GtkWidget* wait_for_dialog() {
    EXPECT_TRUE(spin_until([&] { return dialog() != nullptr; })) << "no dialog opened";
    return dialog();
  }

  void type_and_press_enter(GtkWidget* shown, const char* password) {
    GtkWidget* entry = find_named(shown, "password");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(gtk_widget_get_sensitive(entry));
    gtk_entry_set_text(GTK_ENTRY(entry), password);
    // Enter presses the default button, which answers a moment later. The
    // password then leaves the entry, which waits until PAM asks again; the
    // dialog can only close in a later iteration of the loop, so the entry
    // is still there when the wait below sees it change.
    gtk_widget_activate(entry);
    ASSERT_TRUE(spin_until([&] { return !gtk_widget_get_sensitive(entry); })) << "OK never answered";
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");
  }

  // The dialog's text line, once the stack has put something in it.
  GtkWidget* wait_for_message(GtkWidget* shown) {
    GtkWidget* message = find_named(shown, "pam-message");
    EXPECT_NE(message, nullptr);
    if (message == nullptr) return nullptr;
    EXPECT_TRUE(spin_until([&] { return gtk_widget_get_visible(message); })) << "the stack's text never showed";
    return message;
  }

  PromptOutcome finish() {
    EXPECT_TRUE(spin_until([&] { return done_.load(); })) << "the prompt never ended";
    worker_.join();
    EXPECT_EQ(dialog(), nullptr) << "the dialog outlived the prompt";
    return outcome_;
  }

  GtkWidget* window_ = nullptr;
  std::unique_ptr<GtkOwnerPrompt> prompt_;
  std::thread worker_;
  std::atomic<bool> done_ = false;
  PromptOutcome outcome_;
};

TEST_F(OwnerPromptTest, TheRightPasswordTypedIntoTheDialogApproves) {
  start(test::PAM_TEST_SERVICE);
  GtkWidget* shown = wait_for_dialog();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(shown)));
  gchar* text = nullptr;
  g_object_get(shown, "text", &text, nullptr);
  EXPECT_STREQ(text, REASON);
  g_free(text);
  type_and_press_enter(shown, RIGHT_PASSWORD);
  auto outcome = finish();
  EXPECT_EQ(outcome.kind, PromptOutcome::Kind::Approved) << outcome.description;
}

TEST_F(OwnerPromptTest, AWrongPasswordAnswersPamsRefusal) {
  start(test::PAM_TEST_SERVICE);
  GtkWidget* shown = wait_for_dialog();
  ASSERT_NE(shown, nullptr);
  type_and_press_enter(shown, "wrong password");
  auto outcome = finish();
  EXPECT_EQ(outcome.kind, PromptOutcome::Kind::FailedWithError);
  EXPECT_NE(outcome.description, "");
  EXPECT_NE(outcome.description, CANCELLED_TEXT);
}

// Ways the dialog can go while the stack waits for the password: each ends
// the conversation, and the prompt answers as cancelled.
struct Ending {
  const char* name;
  void (*end)(GtkWidget*& window, GtkWidget* dialog);
};

class OwnerPromptEnding : public OwnerPromptTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(OwnerPromptEnding, EndsThePromptAsCancelled) {
  start(test::PAM_TEST_MESSAGES_SERVICE);
  GtkWidget* shown = wait_for_dialog();
  ASSERT_NE(shown, nullptr);
  // The stack has spoken and goes on to ask for the password.
  ASSERT_NE(wait_for_message(shown), nullptr);
  GetParam().end(window_, shown);
  auto outcome = finish();
  EXPECT_EQ(outcome.kind, PromptOutcome::Kind::FailedWithError);
  EXPECT_EQ(outcome.description, CANCELLED_TEXT);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OwnerPromptEnding,
    ::testing::Values(
        Ending{"cancel_button",
               [](GtkWidget*&, GtkWidget* dialog) {
                 gtk_button_clicked(
                     GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)));
               }},
        // Escape and the window's close button both end in this response.
        Ending{"closing_the_dialog",
               [](GtkWidget*&, GtkWidget* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT); }},
        // The main window going (the application quitting) takes the
        // dialog along.
        Ending{"the_window_going",
               [](GtkWidget*& window, GtkWidget*) {
                 gtk_widget_destroy(window);
                 window = nullptr;
               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnerPromptTest, TheStacksTextIsShownWhileThePasswordIsAwaited) {
  start(test::PAM_TEST_MESSAGES_SERVICE);
  GtkWidget* shown = wait_for_dialog();
  ASSERT_NE(shown, nullptr);
  GtkWidget* message = wait_for_message(shown);
  ASSERT_NE(message, nullptr);
  // The latest text of the stack stands in the dialog.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(message)), test::PAM_TEST_ERROR_TEXT);
  type_and_press_enter(shown, RIGHT_PASSWORD);
  auto outcome = finish();
  EXPECT_EQ(outcome.kind, PromptOutcome::Kind::Approved) << outcome.description;
}

TEST_F(OwnerPromptTest, AModuleThatNeedsNoPasswordClosesTheDialogWithSuccess) {
  start(test::PAM_TEST_FINGER_SERVICE);
  auto outcome = finish();
  EXPECT_EQ(outcome.kind, PromptOutcome::Kind::Approved) << outcome.description;
}

}  // namespace
}  // namespace orrimel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
