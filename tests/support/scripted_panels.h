// Open and save panels that answer from a queue, for test programs and the
// test host (POST /test/panel): a path (chosen) or none (cancelled); an
// empty queue cancels. Every request is kept for the test to read. Never
// part of the application.
#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/panels.h"

namespace orrimel {

class ScriptedPanels final : public Panels {
 public:
  PanelAnswer choose_folder(const FolderPanelRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      asked_.push_back(request);
    }
    return next();
  }
  PanelAnswer choose_save_path(const std::string& proposed_name, const std::string& start_folder) override {
    {
      std::lock_guard lock(mutex_);
      proposed_.push_back(proposed_name);
      save_folders_.push_back(start_folder);
    }
    return next();
  }
  void enqueue(std::optional<std::string> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  // The folder panels shown so far.
  std::vector<FolderPanelRequest> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // The names the save panels shown so far proposed.
  std::vector<std::string> proposed() {
    std::lock_guard lock(mutex_);
    return proposed_;
  }

  // The folders the save panels shown so far started in ("" for the
  // panel's own choice).
  std::vector<std::string> save_folders() {
    std::lock_guard lock(mutex_);
    return save_folders_;
  }

  // Runs while a panel is open, before it answers (on the calling thread).
  std::function<void()> while_open;

 private:
  PanelAnswer next() {
    if (while_open) while_open();
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return std::optional<std::string>();
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  std::mutex mutex_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<FolderPanelRequest> asked_;
  std::vector<std::string> proposed_;
  std::vector<std::string> save_folders_;
};

}  // namespace orrimel
