// The operating system's lock triggers: sleep, a switch of user, screen lock.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace orrimel {

enum class LockReason { Sleep, ScreenLocked, UserSwitched, Idle };

// Starts watching; `on_signal` runs on the watcher's own thread each time a
// trigger arrives. The returned object stops watching when destroyed.
class LockSignalWatch {
 public:
  virtual ~LockSignalWatch() = default;
};

}  // namespace orrimel
