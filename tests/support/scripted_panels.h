// Panels that answer from a queue: a path (chosen) or none (cancelled); an
// empty queue cancels. Every request is kept for the test to read.
#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/panels.h"

namespace orrimel {

class ScriptedPanels final : public Panels {
 public:
  std::expected<std::optional<std::string>, std::string> choose_folder(const FolderPanelRequest& request) override {
    std::lock_guard lock(mutex_);
    asked_.push_back(request);
    if (answers_.empty()) return std::optional<std::string>();
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  void enqueue(std::optional<std::string> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  std::vector<FolderPanelRequest> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<FolderPanelRequest> asked_;
};

}  // namespace orrimel
