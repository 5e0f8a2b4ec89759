// Open and save panels that answer from a queue, for test programs and the
// test host (POST /test/panel). Never part of the application.
#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/json.h"
#include "platform/panels.h"

namespace orrimel {

class QueuedPanels final : public Panels {
 public:
  // Queues answers, each a path text (chosen) or null (cancelled). Answers
  // an error text and queues nothing when any answer is of another kind.
  std::optional<std::string> enqueue(const Json& answers);
  void enqueue_path(std::string path);

  // What each panel shown so far proposed: the save panels' names, the
  // folder panels' start folders, in order.
  std::vector<std::string> shown() const;

  // Runs while a panel is open, before it answers (on the calling thread).
  std::function<void()> while_open;

  // The next queued answer; an empty queue cancels.
  PanelAnswer choose_save_path(const std::string& proposed_name) override;
  PanelAnswer choose_folder(const FolderPanelRequest& request) override;

 private:
  PanelAnswer answer(std::string shown);
  mutable std::mutex mutex_;
  std::deque<std::optional<std::string>> queue_;
  std::vector<std::string> shown_;
};

}  // namespace orrimel
