// The lock notifications on Linux, over D-Bus:
//   system bus, logind's Manager.PrepareForSleep(true)           -> sleep
//   system bus, this login session's Lock signal                 -> screen_locked
//   system bus, this login session's Active property going false -> user_switched
//   session bus, org.freedesktop.ScreenSaver.ActiveChanged(true)  -> screen_locked
//   session bus, org.gnome.ScreenSaver.ActiveChanged(true)        -> screen_locked
// The login session is found through logind (GetSessionByPID, then
// GetSession with $XDG_SESSION_ID, then "auto"). Without logind or without a
// bus, what can be watched is watched; starting never fails.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/lock_signals.h"

namespace orrimel {

struct LockSignalBuses {
  // D-Bus addresses; nullopt means the standard system or session bus.
  std::optional<std::string> system_bus;
  std::optional<std::string> session_bus;
};

// Starts the watch on its own thread and returns once its subscriptions are
// in place. `on_signal` runs on that thread.
std::unique_ptr<LockSignalWatch> watch_lock_signals_dbus(const LockSignalBuses& buses, LockSignalHandler on_signal);

// The starter for SetupOptions: watch_lock_signals_dbus on these buses.
LockSignalStarter dbus_lock_signal_starter(LockSignalBuses buses = {});

}  // namespace orrimel
