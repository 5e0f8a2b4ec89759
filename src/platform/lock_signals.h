// The operating system's lock triggers: sleep, a switch of user, screen lock.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace orrimel {

enum class LockReason { Sleep, ScreenLocked, UserSwitched, Idle };

// Called on the watcher's own thread each time a trigger arrives; it must
// return quickly (the application starts a thread of its own per trigger).
using LockSignalHandler = std::function<void(LockReason)>;

// A running watch. Destroying it stops watching; no handler call is running
// or starts after the destructor returns.
class LockSignalWatch {
 public:
  virtual ~LockSignalWatch() = default;
};

// Starts watching and hands each trigger to the handler. Never fails: what
// cannot be watched (no system bus, no login session) is left out.
using LockSignalStarter = std::function<std::unique_ptr<LockSignalWatch>(LockSignalHandler)>;

}  // namespace orrimel
