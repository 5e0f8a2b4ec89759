// The device-owner check: a prompt that asks the person at the computer to
// prove they own the account (password, or whatever the system's
// authentication stack offers).
#pragma once
#include <optional>
#include <string>

namespace orrimel {

struct PromptOutcome {
  enum class Kind {
    Approved,        // the owner proved themselves
    FailedWithError, // the prompt failed; `description` is the system's words
    FailedNoError,   // the prompt failed without a description
    Interrupted,     // the prompt ended without any answer
  };
  Kind kind = Kind::Interrupted;
  std::string description;
};

class DeviceOwnerPrompt {
 public:
  virtual ~DeviceOwnerPrompt() = default;
  // nullopt when the check can be made; otherwise the system's description
  // of why it can't.
  virtual std::optional<std::string> unavailable_reason() = 0;
  // Shows the prompt with the reason and blocks until it ends. Called from a
  // worker thread; never from the main thread.
  virtual PromptOutcome evaluate(const std::string& reason) = 0;
};

}  // namespace orrimel
