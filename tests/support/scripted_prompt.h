// A device-owner prompt that answers from a queue, for test programs and the
// test host. Never part of the application.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/device_owner.h"

namespace orrimel {

class ScriptedPrompt final : public DeviceOwnerPrompt {
 public:
  // Queues answers, each one of: "approve", "cancel" (fails with no
  // description), {"fail": text}, {"unavailable": text}, {"hold": true}
  // (stays open until release(), then approves). An empty queue approves.
  // Answers an error text and queues nothing when any answer is malformed.
  std::optional<std::string> enqueue(const Json& answers);

  // The reasons of every prompt shown so far, in order.
  std::vector<std::string> asked() const;

  // Lets one held prompt (now or the next one) end with approval.
  void release();

  // How many prompts are open right now.
  int open_prompts() const;

  std::optional<std::string> unavailable_reason() override;
  PromptOutcome evaluate(const std::string& reason) override;

 private:
  struct Answer {
    enum class Kind { Approve, Cancel, Fail, Unavailable, Hold } kind = Kind::Approve;
    std::string text;
  };
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::deque<Answer> queue_;
  std::vector<std::string> asked_;
  int releases_ = 0;
  int open_ = 0;
};

}  // namespace orrimel
