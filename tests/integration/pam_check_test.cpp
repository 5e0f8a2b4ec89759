// The live PAM conversation against pam_matrix through pam_wrapper, with a
// stand-in fingerprint module that talks before the password is asked for.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/pam_check.h"
#include "support/pam_wrapper_env.h"

namespace orrimel {
namespace {

// Its first two words alone form the "prefix" case below, which has to fail.
constexpr const char* RIGHT_PASSWORD = "correct horse battery";

// Runs during static initialisation, before main starts the tests, so the wrapper is set up before
// a test talks to PAM. The value itself carries nothing.
const bool wrapped = [] {
  test::run_under_pam_wrapper(RIGHT_PASSWORD);
  return true;
}();

// What the transaction told the person, in order: each text with its
// error flag, and "wanted" whenever it asked for a password.
class Person {
 public:
  // Both callbacks keep a pointer to this Person, so it must outlive the conversation; the tests
  // declare it first.
  PamConversation::Listener listener() {
    PamConversation::Listener listener;
    listener.on_message = [this](const std::string& text, bool is_error) {
      record((is_error ? "error: " : "info: ") + text);
    };
    // Goes into the same list as the texts, so a test can check that a message came before the
    // prompt.
    listener.on_password_wanted = [this] { record("wanted"); };
    return listener;
  }

  // Blocks until the transaction has asked for a password, or has ended
  // without asking.
  void wait_until_wanted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      // The whole list is searched, not just its last entry, so a text recorded after "wanted"
      // can't hide it.
      for (const auto& event : events_)
        if (event == "wanted") return true;
      // Without this, a transaction that ends before asking would leave the waiter blocked for
      // good, and the join in converse_with would not be reached.
      return ended_;
    });
  }

  void transaction_ended() {
    {
      // The flag changes under the mutex so that a waiter between testing its condition and going
      // to sleep can't miss the notification.
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void record(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    // Notifying after the mutex is released lets the woken thread take it at once.
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  bool ended_ = false;
};

// The person types `text` into the conversation.
void type(PamConversation& conversation, std::string text) { conversation.submit_password(text); }

PamCheckResult authenticate(PamConversation& conversation, const char* service = test::PAM_TEST_SERVICE,
                            const std::string& user = current_user_name()) {
  return pam_authenticate_user(service, user, conversation);
}

// Runs the transaction on its own thread, as the dialog's worker does, and
// lets `answer` play the person meanwhile.
PamCheckResult converse_with(const char* service, Person& person, PamConversation& conversation,
                             const std::function<void()>& answer) {
  // Written by the transaction's thread and read only after the join, so it needs no lock of its
  // own.
  PamCheckResult result;
  std::thread transaction([&] {
    result = authenticate(conversation, service);
    // Called once the result is in, whatever the outcome, to release an `answer` still waiting for
    // a prompt.
    person.transaction_ended();
  });
  answer();
  transaction.join();
  return result;
}

TEST(PamCheck, TheServiceCanBeStarted) {
  // An empty reason means the service can be used.
  EXPECT_EQ(pam_unavailable_reason(test::PAM_TEST_SERVICE), "");
}

struct PasswordCase {
  const char* name;
  std::string password;
  PamCheckResult::Kind expected;
};

class PamPassword : public ::testing::TestWithParam<PasswordCase> {};

// The person types the password once PAM asks for it.
TEST_P(PamPassword, AnswersAsThePasswordDeserves) {
  const auto& c = GetParam();
  Person person;
  PamConversation conversation(person.listener());
  auto result = converse_with(test::PAM_TEST_SERVICE, person, conversation, [&] {
    person.wait_until_wanted();
    EXPECT_TRUE(conversation.awaits_password());
    // A copy, because submit_password empties the string it is given and the case is const.
    std::string typed = c.password;
    conversation.submit_password(typed);
    EXPECT_EQ(typed, "");
    // The prompt counts as answered as soon as the password is handed over, even if PAM hasn't
    // judged it yet.
    EXPECT_FALSE(conversation.awaits_password());
  });
  EXPECT_EQ(result.kind, c.expected) << result.description;
  if (c.expected == PamCheckResult::Kind::Approved) {
    EXPECT_EQ(result.description, "");
  } else {
    EXPECT_NE(result.description, "");
  }
  // Exactly one prompt: a wrong password ends the transaction instead of being asked for again.
  EXPECT_EQ(person.events(), std::vector<std::string>{"wanted"});
}

// The empty password counts as an answer and fails; it is not taken as a cancel.
INSTANTIATE_TEST_SUITE_P(
    Cases, PamPassword,
    ::testing::Values(PasswordCase{"right", RIGHT_PASSWORD, PamCheckResult::Kind::Approved},
                      PasswordCase{"wrong", "wrong password", PamCheckResult::Kind::Failed},
                      PasswordCase{"empty", "", PamCheckResult::Kind::Failed},
                      PasswordCase{"prefix", "correct horse", PamCheckResult::Kind::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PamCheck, CancellingWhilePamWaitsForThePasswordEndsTheTransaction) {
  Person person;
  PamConversation conversation(person.listener());
  auto result = converse_with(test::PAM_TEST_SERVICE, person, conversation, [&] {
    person.wait_until_wanted();
    // The transaction's thread is blocked waiting for a password here, so the cancel has to wake
    // it or the join would hang.
    conversation.cancel();
  });
  EXPECT_EQ(result.kind, PamCheckResult::Kind::Cancelled) << result.description;
  // A cancelled check has no description, unlike a failed one.
  EXPECT_EQ(result.description, "");
  EXPECT_TRUE(conversation.cancelled());
}

// What the person did before PAM asked for anything: typed passwords, in
// order, then perhaps cancelled.
struct AheadCase {
  const char* name;
  std::vector<std::string> typed;
  bool cancel;
  PamCheckResult::Kind expected;
};

class PamTypedAhead : public ::testing::TestWithParam<AheadCase> {};

// Needs no second thread: the answer or the cancel is already there when PAM asks, so the call
// returns by itself. The empty event list shows that no password was requested.
TEST_P(PamTypedAhead, AnswersThePromptWithoutAsking) {
  const auto& c = GetParam();
  Person person;
  PamConversation conversation(person.listener());
  for (const auto& text : c.typed) type(conversation, text);
  if (c.cancel) conversation.cancel();
  auto result = authenticate(conversation);
  EXPECT_EQ(result.kind, c.expected) << result.description;
  EXPECT_EQ(person.events(), std::vector<std::string>{});
}

// Only the last typed text is kept: wrong then right is approved, right then wrong fails. A cancel
// beats even the right password.
INSTANTIATE_TEST_SUITE_P(
    Cases, PamTypedAhead,
    ::testing::Values(
        AheadCase{"right", {RIGHT_PASSWORD}, false, PamCheckResult::Kind::Approved},
        AheadCase{"later_replaces_earlier", {"wrong password", RIGHT_PASSWORD}, false,
                  PamCheckResult::Kind::Approved},
        AheadCase{"earlier_is_gone", {RIGHT_PASSWORD, "wrong password"}, false, PamCheckResult::Kind::Failed},
        AheadCase{"cancelled_wins_over_right", {RIGHT_PASSWORD}, true, PamCheckResult::Kind::Cancelled},
        AheadCase{"cancelled_before_typing", {}, true, PamCheckResult::Kind::Cancelled}),
    [](const auto& info) { return std::string(info.param.name); });

// The stand-in reader speaks first; its texts reach the person, in order,
// before the password is asked for.
TEST(PamCheck, TheStacksTextsReachThePersonBeforeThePrompt) {
  Person person;
  PamConversation conversation(person.listener());
  auto result = converse_with(test::PAM_TEST_MESSAGES_SERVICE, person, conversation, [&] {
    person.wait_until_wanted();
    type(conversation, RIGHT_PASSWORD);
  });
  EXPECT_EQ(result.kind, PamCheckResult::Kind::Approved) << result.description;
  EXPECT_EQ(person.events(), (std::vector<std::string>{std::string("info: ") + test::PAM_TEST_INFO_TEXT,
                                                       std::string("error: ") + test::PAM_TEST_ERROR_TEXT,
                                                       "wanted"}));
}

TEST(PamCheck, AModuleThatNeedsNoPasswordApprovesWithoutAsking) {
  Person person;
  PamConversation conversation(person.listener());
  // Runs on the test's own thread with nothing typed, so a prompt from this stack would block the
  // test.
  auto result = authenticate(conversation, test::PAM_TEST_FINGER_SERVICE);
  EXPECT_EQ(result.kind, PamCheckResult::Kind::Approved) << result.description;
  EXPECT_EQ(person.events(), (std::vector<std::string>{std::string("info: ") + test::PAM_TEST_INFO_TEXT,
                                                       std::string("error: ") + test::PAM_TEST_ERROR_TEXT}));
}

// The password is the right one and the service the usual one, so the user name is what causes the
// refusal. The conversation has no listener here.
TEST(PamCheck, AnotherUserIsRefused) {
  PamConversation conversation;
  type(conversation, RIGHT_PASSWORD);
  auto result = authenticate(conversation, test::PAM_TEST_SERVICE, "orrimel-nobody");
  EXPECT_EQ(result.kind, PamCheckResult::Kind::Failed);
}

// The missing service shows up both in the check made beforehand and in the transaction, where it
// is Unavailable and not Failed.
TEST(PamCheck, MissingServiceIsUnavailable) {
  EXPECT_NE(pam_unavailable_reason("orrimel-no-such-service"), "");
  PamConversation conversation;
  auto result = authenticate(conversation, "orrimel-no-such-service");
  EXPECT_EQ(result.kind, PamCheckResult::Kind::Unavailable) << result.description;
  EXPECT_NE(result.description, "");
}

}  // namespace
}  // namespace orrimel
