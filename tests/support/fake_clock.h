// A monotonic clock the test moves by hand. sleep_for moves it forward by
// the time slept (after yielding a millisecond of real time), so a timer
// loop runs through its periods at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace orrimel::test {

class FakeClock final : public Clock {
 public:
  MonoInstant now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleep_for(std::chrono::milliseconds d) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (advance_on_sleep_) advance(d);
  }
  void advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
  }
  // With false, sleeping leaves the time alone (the test moves it).
  void set_advance_on_sleep(bool on) { advance_on_sleep_ = on; }
  // The wall clock: the system's until a test sets it.
  int64_t unix_seconds() override {
    int64_t set = wall_.load();
    return set == SYSTEM_WALL ? Clock::unix_seconds() : set;
  }
  void set_unix_seconds(int64_t seconds) { wall_ = seconds; }

 private:
  std::mutex mutex_;
  MonoInstant now_{std::chrono::hours(1000)};
  std::atomic<bool> advance_on_sleep_{true};
  static constexpr int64_t SYSTEM_WALL = INT64_MIN;
  std::atomic<int64_t> wall_{SYSTEM_WALL};
};

}  // namespace orrimel::test
