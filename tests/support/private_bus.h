// A private D-Bus daemon for one test, and a connection to it that can own
// names, export objects and emit signals. Used in the roles of the system
// and the session bus.
#pragma once
#include <gio/gio.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/linux/glib_loop_thread.h"

namespace orrimel::test {

class PrivateBus {
 public:
  PrivateBus();  // starts dbus-daemon --session and reads its address
  // The same with a bus configuration file of the test's own.
  explicit PrivateBus(const std::string& config_file);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// A connection with its own main loop thread, so objects it exports answer
// calls while the test runs.
class BusPeer {
 public:
  explicit BusPeer(const std::string& address);
  ~BusPeer();
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  // Takes a well-known name; answers whether this peer now owns it.
  bool own_name(const char* name);
  // Emits a broadcast signal and flushes it out; `parameters` is consumed.
  void emit(const char* path, const char* interface, const char* member, GVariant* parameters);
  // Exports a Manager object answering GetSessionByPID and GetSession with
  // `session_path`, as logind does.
  void export_login_manager(const std::string& session_path);

  GDBusConnection* connection() const { return connection_; }

 private:
  GDBusConnection* connection_ = nullptr;
  std::string session_path_;
  guint registration_ = 0;
  std::unique_ptr<GlibLoopThread> loop_;
};

}  // namespace orrimel::test
