// An event sink that records every event and lets a test wait for them.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/events.h"

namespace orrimel::test {

class RecordingEventSink final : public EventSink {
 public:
  // Plays the page: runs after each event is recorded, on the emitting
  // thread, with no lock of the sink held. Set before any event is sent.
  std::function<void(const std::string& event, const Json& payload)> page;

  void emit(const std::string& event, const Json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(event, payload);
      changed_.notify_all();
    }
    if (page) page(event, payload);
  }

  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The payloads of the events of one name, in order.
  std::vector<Json> payloads(const std::string& event) {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& [name, payload] : events_) {
      if (name == event) out.push_back(payload);
    }
    return out;
  }

  // Waits until at least `n` events arrived (or a minute passed, so a
  // failing test ends); answers whether they did.
  bool wait_for(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return events_.size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace orrimel::test
