// A monotonic clock the test moves by hand. sleep_for moves it forward by
// the time slept (after yielding a millisecond of real time), so a timer
// loop runs through its periods at once.
#pragma once
#include <atomic>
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

 private:
  std::mutex mutex_;
  MonoInstant now_{std::chrono::hours(1000)};
  std::atomic<bool> advance_on_sleep_{true};
};

}  // namespace orrimel::test
