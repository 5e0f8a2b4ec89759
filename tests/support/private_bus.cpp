/*
 * Runs a dbus-daemon as a child process and gives tests a peer connected to it. The daemon's
 * address, read from its output, is what a BusPeer is built with. The peer opens its connection on
 * its loop thread, while own_name and emit use that connection from the calling thread. Set-up
 * steps that fail abort the program, so a test never goes on with half a bus.
 */
#include "support/private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orrimel::test {

PrivateBus::PrivateBus() : PrivateBus(std::string()) {}

PrivateBus::PrivateBus(const std::string& config_file) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_ = fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::string config = config_file.empty() ? std::string("--session") : "--config-file=" + config_file;
    execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--print-address", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a daemon that fails to start gives end of file, and fgets
  // returns null instead of blocking.
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char line[1024] = {0};
  if (out == nullptr || fgets(line, sizeof line, out) == nullptr) std::abort();
  fclose(out);
  address_ = line;
  while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

BusPeer::BusPeer(const std::string& address) {
  // The first callback must be done before this constructor returns: it holds address by
  // reference, and the other methods use connection_ without checking it.
  loop_ = std::make_unique<GlibLoopThread>(
      [this, &address] {
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection_ == nullptr) std::abort();
        // Losing the bus must not end the test program, as GDBus would do with this switched on.
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
      },
      [this] {
        // Zero means that no object was exported. The object is withdrawn while the connection is
        // still open.
        if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
      });
}

// The loop goes first, while connection_ and session_path_, which its callbacks use, still exist.
BusPeer::~BusPeer() { loop_.reset(); }

bool BusPeer::own_name(const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", name, 4u /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // Because of the no-queue flag, a name held by another peer is refused and gives false, instead
  // of a place in line.
  return result == 1;  // primary owner
}

void BusPeer::emit(const char* path, const char* interface, const char* member, GVariant* parameters) {
  if (!g_dbus_connection_emit_signal(connection_, nullptr, path, interface, member, parameters, nullptr)) {
    std::abort();
  }
  // Emitting only queues the message; the flush blocks until it has been written to the bus.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

namespace {

const char* MANAGER_XML =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='GetSession'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface></node>";

// Serves both methods without looking at the method name or arguments, so any pid or session id
// gets the same path.
void answer_session(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                    GDBusMethodInvocation* invocation, gpointer path) {
  g_dbus_method_invocation_return_value(invocation,
                                        g_variant_new("(o)", static_cast<std::string*>(path)->c_str()));
}

}  // namespace

void BusPeer::export_login_manager(const std::string& session_path) {
  // Stored in the member before registering, because the handler is given a pointer to it and
  // reads it on every call. The caller's string may be gone by then.
  session_path_ = session_path;
  // Registered on the peer's own thread, so its calls are served there.
  loop_->run_and_wait([this] {
    static const GDBusInterfaceVTable vtable = {answer_session, nullptr, nullptr, {nullptr}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(MANAGER_XML, nullptr);
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/login1", node->interfaces[0],
                                                      &vtable, &session_path_, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can be released here.
    g_dbus_node_info_unref(node);
  });
  // The id is set on the loop thread and read here after the wait; zero means the registration
  // failed.
  if (registration_ == 0) std::abort();
}

}  // namespace orrimel::test
