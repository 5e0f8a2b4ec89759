/*
 * Turns D-Bus signals about sleep, locking and session switching into calls of one handler. The
 * watch owns a loop thread: start() opens both connections there, finds the login session and
 * subscribes, and the static callbacks then check each signal's arguments and call the handler on
 * that same thread. When the watch is destroyed, stop() unsubscribes and closes the connections on
 * the thread after its loop has ended. A bus or session that can't be reached just leaves out its
 * subscriptions.
 */
#include "platform/linux/lock_signals_dbus.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/linux/glib_loop_thread.h"

namespace orrimel {

namespace {

constexpr const char* LOGIN1_NAME = "org.freedesktop.login1";
constexpr const char* LOGIN1_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIN1_MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* LOGIN1_SESSION = "org.freedesktop.login1.Session";
// The screen savers' interfaces: the desktop-neutral one, and the one the
// GNOME desktop (Debian's default) emits instead.
constexpr const char* SCREEN_SAVERS[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};
// Applies to each logind call. The three lookups of find_session_path run one after another, so
// they can hold up start() for about 3 x 2000 ms = 6 seconds.
constexpr int CALL_TIMEOUT_MS = 2000;

// A private connection to the bus at `address` (or the standard bus of
// `type`); nullptr when there is none.
GDBusConnection* connect(const std::optional<std::string>& address, GBusType type) {
  gchar* standard = nullptr;
  if (!address) {
    // Looks up the standard address instead of using g_bus_get_sync, which would return a
    // connection shared with the rest of the process; stop() closes its connections, so they have
    // to be its own.
    standard = g_dbus_address_get_for_bus_sync(type, nullptr, nullptr);
    if (standard == nullptr) return nullptr;
  }
  // The message-bus flag makes GLib send the Hello call that a bus expects before it routes
  // anything to this client.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address ? address->c_str() : standard,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(standard);
  // With exit-on-close set, losing the bus would end the whole process.
  if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

// The object path of one logind Manager call answering (o); empty on failure.
std::string call_for_path(GDBusConnection* system, const char* method, GVariant* parameters) {
  // The call takes over the floating `parameters`, so callers don't unref them. Without
  // auto-start, a system that isn't running logind gives an error here rather than launching it.
  // The reply type is checked by GLib, so a reply of another shape also comes back as null.
  GVariant* reply = g_dbus_connection_call_sync(system, LOGIN1_NAME, LOGIN1_PATH, LOGIN1_MANAGER, method, parameters,
                                                G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                CALL_TIMEOUT_MS, nullptr, nullptr);
  if (reply == nullptr) return {};
  const gchar* path = nullptr;
  // The & borrows the string from the reply, so it must be copied before the unref.
  g_variant_get(reply, "(&o)", &path);
  std::string out = path != nullptr ? path : "";
  g_variant_unref(reply);
  return out;
}

// Tries the most specific lookup first. A process may belong to no session itself, for example
// when a user service manager started it, and then the environment's session id or logind's own
// choice is used. Empty when all of them fail.
std::string find_session_path(GDBusConnection* system) {
  std::string path = call_for_path(system, "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())));
  if (!path.empty()) return path;
  const char* id = std::getenv("XDG_SESSION_ID");
  if (id != nullptr && *id != '\0') {
    path = call_for_path(system, "GetSession", g_variant_new("(s)", id));
    if (!path.empty()) return path;
  }
  return call_for_path(system, "GetSession", g_variant_new("(s)", "auto"));
}

// Signals carry whatever their sender put in them, so the type is checked before unpacking; a body
// that isn't a single boolean counts as false.
bool first_boolean(GVariant* parameters) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return false;
  gboolean value = FALSE;
  g_variant_get(parameters, "(b)", &value);
  return value != FALSE;
}

// PropertiesChanged of the session: true when Active changed to false.
bool active_went_false(GVariant* parameters) {
  // The body is the interface name, a dictionary of changed values and a list of invalidated
  // names. {"Active": false} gives true; {"Active": true}, or a change that doesn't mention
  // Active, gives false. A name that is only in the invalidated list isn't looked at.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return false;
  GVariant* changed = g_variant_get_child_value(parameters, 1);
  // Null when the key is missing or its value isn't a boolean; otherwise a new reference that has
  // to be released.
  GVariant* active = g_variant_lookup_value(changed, "Active", G_VARIANT_TYPE_BOOLEAN);
  bool went_false = active != nullptr && !g_variant_get_boolean(active);
  if (active != nullptr) g_variant_unref(active);
  g_variant_unref(changed);
  return went_false;
}

class DbusLockSignalWatch final : public LockSignalWatch {
 public:
  // start() runs while loop_ is still being constructed, so it may use only the members declared
  // before loop_.
  DbusLockSignalWatch(LockSignalBuses buses, LockSignalHandler on_signal)
      : buses_(std::move(buses)), on_signal_(std::move(on_signal)), loop_([this] { start(); }, [this] { stop(); }) {}

 private:
  struct Subscription {
    GDBusConnection* connection;
    guint id;
  };

  // On the loop's thread: connects and subscribes.
  void start() {
    // GLib delivers a signal on the context that was the thread's default when the subscription
    // was made, so subscribing on the loop's thread is what brings the callbacks there.
    system_ = connect(buses_.system_bus, G_BUS_TYPE_SYSTEM);
    session_ = connect(buses_.session_bus, G_BUS_TYPE_SESSION);
    if (system_ != nullptr) {
      subscribe(system_, LOGIN1_NAME, LOGIN1_MANAGER, "PrepareForSleep", LOGIN1_PATH, nullptr, &on_prepare_for_sleep);
      std::string session_path = find_session_path(system_);
      if (!session_path.empty()) {
        subscribe(system_, LOGIN1_NAME, LOGIN1_SESSION, "Lock", session_path.c_str(), nullptr, &on_session_lock);
        // PropertiesChanged names the changed interface as its first argument; matching on it
        // leaves out changes to the object's other interfaces.
        subscribe(system_, LOGIN1_NAME, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                  session_path.c_str(), LOGIN1_SESSION, &on_session_properties);
      }
    }
    if (session_ != nullptr) {
      for (const char* interface : SCREEN_SAVERS) {
        // No sender or path is given, so the signal matches from whichever connection and object
        // emits it.
        subscribe(session_, nullptr, interface, "ActiveChanged", nullptr, nullptr, &on_screen_saver);
      }
    }
  }

  // On the loop's thread, after its loop ended: no callback runs after this.
  void stop() {
    // An id is valid only on the connection that issued it, so each is stored with its connection.
    // This has to come before the connections are closed and released below.
    for (const auto& s : subscriptions_) g_dbus_connection_signal_unsubscribe(s.connection, s.id);
    subscriptions_.clear();
    for (GDBusConnection* c : {system_, session_}) {
      if (c == nullptr) continue;
      g_dbus_connection_close_sync(c, nullptr, nullptr);
      g_object_unref(c);
    }
  }

  void subscribe(GDBusConnection* connection, const char* sender, const char* interface, const char* member,
                 const char* path, const char* arg0, GDBusSignalCallback callback) {
    // `this` is passed without a reference or release function; stop() removes the subscriptions
    // before the watch's members go.
    guint id = g_dbus_connection_signal_subscribe(connection, sender, interface, member, path, arg0,
                                                  G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
    subscriptions_.push_back({connection, id});
  }

  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer self) {
    // logind sends true before sleeping and false after waking; only the first is reported.
    if (first_boolean(parameters)) static_cast<DbusLockSignalWatch*>(self)->on_signal_(LockReason::Sleep);
  }

  static void on_session_lock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                              gpointer self) {
    static_cast<DbusLockSignalWatch*>(self)->on_signal_(LockReason::ScreenLocked);
  }

  static void on_session_properties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* parameters, gpointer self) {
    if (active_went_false(parameters)) static_cast<DbusLockSignalWatch*>(self)->on_signal_(LockReason::UserSwitched);
  }

  static void on_screen_saver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer self) {
    if (first_boolean(parameters)) static_cast<DbusLockSignalWatch*>(self)->on_signal_(LockReason::ScreenLocked);
  }

  const LockSignalBuses buses_;
  const LockSignalHandler on_signal_;
  GDBusConnection* system_ = nullptr;
  GDBusConnection* session_ = nullptr;
  std::vector<Subscription> subscriptions_;
  GlibLoopThread loop_;  // last: started after, and stopped before, the rest
};

}  // namespace

std::unique_ptr<LockSignalWatch> watch_lock_signals_dbus(const LockSignalBuses& buses, LockSignalHandler on_signal) {
  return std::make_unique<DbusLockSignalWatch>(buses, std::move(on_signal));
}

LockSignalStarter dbus_lock_signal_starter(LockSignalBuses buses) {
  // The starter keeps its own copy of the addresses, so it can be called more than once and after
  // the caller's have gone.
  return [buses = std::move(buses)](LockSignalHandler on_signal) {
    return watch_lock_signals_dbus(buses, std::move(on_signal));
  };
}

}  // namespace orrimel
