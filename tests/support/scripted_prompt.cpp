/*
 * Feeds scripted answers to code that asks for the device owner. A caller may first ask for an
 * unavailable reason and then evaluate; both take from the front of one queue, so the order of the
 * queued answers decides which call sees which. One mutex guards the queue, the log and the
 * counters, and a condition variable keeps a held prompt open until another thread releases it.
 */
#include "support/scripted_prompt.h"

namespace orrimel {

std::optional<std::string> ScriptedPrompt::enqueue(const Json& answers) {
  if (!answers.is_array()) return "answers must be an array";
  std::vector<Answer> parsed;
  // Each entry must match one form exactly: an object with a second member beside "fail" is
  // refused, as is {"hold": false}.
  for (const auto& a : answers) {
    Answer answer;
    if (a.is_string() && a.get<std::string>() == "approve") {
      answer.kind = Answer::Kind::Approve;
    } else if (a.is_string() && a.get<std::string>() == "cancel") {
      answer.kind = Answer::Kind::Cancel;
    } else if (a.is_object() && a.size() == 1 && a.contains("fail") && a["fail"].is_string()) {
      answer.kind = Answer::Kind::Fail;
      answer.text = a["fail"].get<std::string>();
    } else if (a.is_object() && a.size() == 1 && a.contains("unavailable") &&
               a["unavailable"].is_string()) {
      answer.kind = Answer::Kind::Unavailable;
      answer.text = a["unavailable"].get<std::string>();
    } else if (a.is_object() && a.size() == 1 && a.contains("hold") && a["hold"] == true) {
      answer.kind = Answer::Kind::Hold;
    } else {
      return "unknown prompt answer: " + a.dump();
    }
    parsed.push_back(std::move(answer));
  }
  std::lock_guard lock(mutex_);
  for (auto& a : parsed) queue_.push_back(std::move(a));
  return std::nullopt;
}

std::vector<std::string> ScriptedPrompt::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

void ScriptedPrompt::release() {
  std::lock_guard lock(mutex_);
  // Releases are counted, not just signalled, so one given before the prompt opens is kept for the
  // next held prompt.
  ++releases_;
  released_.notify_all();
}

int ScriptedPrompt::open_prompts() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::optional<std::string> ScriptedPrompt::unavailable_reason() {
  std::lock_guard lock(mutex_);
  // Only an Unavailable answer at the front is consumed. Any other kind stays queued for evaluate,
  // so a check followed by a prompt uses up one answer, not two.
  if (!queue_.empty() && queue_.front().kind == Answer::Kind::Unavailable) {
    std::string text = queue_.front().text;
    queue_.pop_front();
    return text;
  }
  return std::nullopt;
}

PromptOutcome ScriptedPrompt::evaluate(const std::string& reason) {
  std::unique_lock lock(mutex_);
  // A fresh Answer has the kind Approve, which is what an empty queue gives.
  Answer answer;
  if (!queue_.empty()) {
    answer = queue_.front();
    queue_.pop_front();
  }
  // Logged before any wait, so a test can read the reason while the prompt is still held.
  asked_.push_back(reason);
  switch (answer.kind) {
    case Answer::Kind::Approve:
      return {PromptOutcome::Kind::Approved, ""};
    case Answer::Kind::Cancel:
      return {PromptOutcome::Kind::FailedNoError, ""};
    case Answer::Kind::Fail:
      return {PromptOutcome::Kind::FailedWithError, answer.text};
    case Answer::Kind::Unavailable:
      // Asked for without a capability check first: the check can't be made.
      return {PromptOutcome::Kind::FailedWithError, answer.text};
    case Answer::Kind::Hold:
      ++open_;
      // Waiting gives up the mutex, so release and open_prompts can run meanwhile. With two held
      // prompts and one release both wake, the first takes the count from 1 to 0, and the second
      // goes back to waiting.
      released_.wait(lock, [this] { return releases_ > 0; });
      --releases_;
      --open_;
      return {PromptOutcome::Kind::Approved, ""};
  }
  return {PromptOutcome::Kind::Interrupted, ""};
}

}  // namespace orrimel
