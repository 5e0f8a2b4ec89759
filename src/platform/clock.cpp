/*
 * Provides the default wall-clock reading and one shared clock that really sleeps.
 */
#include "platform/clock.h"

#include <thread>

namespace orrimel {

int64_t Clock::unix_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Floor rounds down before 1970 too: half a second before the epoch gives -1, where a plain cast
  // would give 0.
  return std::chrono::floor<std::chrono::seconds>(since).count();
}

namespace {
class SystemClock final : public Clock {
 public:
  MonoInstant now() override { return MonoClock::now(); }
  void sleep_for(std::chrono::milliseconds d) override {
    // std::this_thread::sleep_for resumes after a signal for the remainder.
    std::this_thread::sleep_for(d);
  }
};
}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace orrimel
