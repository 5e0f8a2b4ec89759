// The texts of the vault's failures and the outcomes of the device-owner
// prompt.
#include <gtest/gtest.h>

#include "vault/touch_id.h"
#include "vault/vault_error.h"

namespace orrimel {
namespace {

// The message kind passes its text through as it is, while the kinds for an unavailable prompt,
// the keyring and a bad recovery key put a fixed sentence before the detail.
TEST(VaultError, EveryKindHasItsText) {
  const std::vector<std::pair<VaultError, std::string>> cases = {
      {VaultError::unavailable("No display."),
       "Unlocking with your password isn't available on this computer: No display."},
      {VaultError::message("Authentication failure"), "Authentication failure"},
      {VaultError::keychain("error code -5"), "The keyring couldn't be read: error code -5"},
      {VaultError::key_missing(),
       "The database key is missing from the keyring. Restore it with the recovery key."},
      {VaultError::key_damaged(), "The database key in the keyring is damaged."},
      {VaultError::bad_recovery_key("one or more characters are wrong"),
       "That recovery key isn't right: one or more characters are wrong"},
  };
  for (const auto& [error, text] : cases) {
    // Both functions must give the same text for every kind, so a change to one has to be made in
    // the other.
    EXPECT_EQ(vault_error_message(error), text);
    EXPECT_EQ(vault_error_string(error), text);
  }
}

// A prompt that answers one fixed outcome.
class FixedPrompt : public DeviceOwnerPrompt {
 public:
  explicit FixedPrompt(PromptOutcome outcome) : outcome_(std::move(outcome)) {}
  // The prompt always counts as available, so the result depends on the outcome of evaluate.
  std::optional<std::string> unavailable_reason() override { return std::nullopt; }
  PromptOutcome evaluate(const std::string& reason) override {
    reasons.push_back(reason);
    return outcome_;
  }
  // Keeps the reason of each call, which shows both what was asked and how often.
  std::vector<std::string> reasons;

 private:
  PromptOutcome outcome_;
};

TEST(AskTouchId, OutcomesBecomeResults) {
  using Kind = PromptOutcome::Kind;
  // An empty text stands for success. Only FailedWithError passes on its own description;
  // FailedNoError and Interrupted have none here and get a fixed sentence.
  const std::vector<std::pair<PromptOutcome, std::string>> cases = {
      {{Kind::Approved, ""}, ""},
      {{Kind::FailedWithError, "Authentication was cancelled by the user."},
       "Authentication was cancelled by the user."},
      {{Kind::FailedNoError, ""}, "Unlock was cancelled."},
      {{Kind::Interrupted, ""}, "Unlock was interrupted."},
  };
  for (const auto& [outcome, text] : cases) {
    // A new prompt for each case starts with no recorded reasons.
    FixedPrompt prompt(outcome);
    auto result = ask_touch_id(prompt, "unlock your client records");
    // Comparing with a list of one also proves that the owner was asked exactly once, with the
    // reason unchanged.
    EXPECT_EQ(prompt.reasons, std::vector<std::string>{"unlock your client records"});
    if (text.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      // Each failure is of the message kind, so its text reaches the user without a prefix.
      EXPECT_EQ(result.error(), VaultError::message(text));
    }
  }
}

}  // namespace
}  // namespace orrimel
