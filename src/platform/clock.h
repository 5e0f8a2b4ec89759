// The monotonic clock of the activity clock. It does not advance while the
// system sleeps. Tests inject their own.
#pragma once
#include <chrono>
#include <cstdint>

namespace orrimel {

using MonoClock = std::chrono::steady_clock;
using MonoInstant = MonoClock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual MonoInstant now() = 0;
  // Sleeps for `d` (a sleep cut short goes on for the time that remains).
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
  // The wall clock in whole seconds since 1970-01-01 00:00:00 UTC (negative
  // before it). Backups name and thin their files by it; tests override it.
  virtual int64_t unix_seconds();
};

// CLOCK_MONOTONIC and a real sleep.
Clock& system_clock();

}  // namespace orrimel
