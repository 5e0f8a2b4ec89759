/*
 * Both choosers go through one private function that logs what the panel proposed, runs the test's
 * hook, then takes the front of the queue. The queue and the log share one mutex, so a test thread
 * can feed and read them while a command waits in a panel.
 */
#include "support/queued_panels.h"

namespace orrimel {

std::optional<std::string> QueuedPanels::enqueue(const Json& answers) {
  if (!answers.is_array()) return "answers must be a list";
  // Answers are parsed into a local list first, so a bad third entry doesn't leave the first two
  // in the queue.
  std::deque<std::optional<std::string>> parsed;
  for (const Json& answer : answers) {
    if (answer.is_null()) {
      parsed.emplace_back();
    } else if (answer.is_string()) {
      parsed.emplace_back(answer.get<std::string>());
    } else {
      return "each answer is a path text or null";
    }
  }
  std::lock_guard lock(mutex_);
  for (auto& answer : parsed) queue_.push_back(std::move(answer));
  return std::nullopt;
}

void QueuedPanels::enqueue_path(std::string path) {
  std::lock_guard lock(mutex_);
  queue_.emplace_back(std::move(path));
}

std::vector<std::string> QueuedPanels::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

PanelAnswer QueuedPanels::answer(std::string shown) {
  {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(shown));
  }
  // The mutex is free here, so the hook may itself call enqueue_path or shown. An answer it adds
  // to an empty queue is the one this panel returns.
  if (while_open) while_open();
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::optional<std::string>();
  std::optional<std::string> next = std::move(queue_.front());
  queue_.pop_front();
  return next;
}

PanelAnswer QueuedPanels::choose_save_path(const std::string& proposed_name) { return answer(proposed_name); }

PanelAnswer QueuedPanels::choose_folder(const FolderPanelRequest& request) { return answer(request.start_folder); }

}  // namespace orrimel
