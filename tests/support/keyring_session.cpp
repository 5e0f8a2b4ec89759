/*
 * Brings up a D-Bus session bus and a keyring daemon on it, both as child processes working under
 * one temporary folder. The order in start() matters: the environment is set first because the
 * children inherit it, the bus comes next because its printed address is what the keyring connects
 * to, and a short-lived connection then polls until the keyring has its name. A start that fails
 * partway leaves the pids and folder in the members, and the destructor clears up whatever was
 * reached.
 */
#include "support/keyring_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace orrimel::test {

namespace {

// Runs `argv` with stdin connected to a pipe, and stdout to a pipe when
// `out_fd` is given (else to /dev/null, like stderr); answers the pid, or -1.
// `in_fd` and `out_fd` receive the parent's ends.
pid_t spawn(const std::vector<std::string>& argv, int* in_fd, int* out_fd) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the pipe ends out of the started program, and out of daemons started
  // later. The dup2 copies on 0 and 1 don't carry the flag, so those stay open.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
  if (out_fd == nullptr) {
    out_pipe[0] = -1;
    out_pipe[1] = open("/dev/null", O_WRONLY | O_CLOEXEC);
  } else if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    execvp(args[0], args.data());
    // A program that can't be executed ends here, after spawn has already answered a valid pid.
    // For the bus it shows up in start() as an empty address.
    _exit(127);
  }
  // The parent drops the child's ends. If it kept the write end of the output pipe, read_line
  // would wait forever on a child that died without printing.
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (pid < 0) {
    close(in_pipe[1]);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    return -1;
  }
  *in_fd = in_pipe[1];
  if (out_fd != nullptr) *out_fd = out_pipe[0];
  return pid;
}

// Stops at a newline, end of file or a read error, so an empty answer can mean that the child
// ended.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

bool name_has_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return false;
  // GLib writes a gboolean, which is as wide as an int, so a C++ bool would be too small here.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Waits for the process to end, then sets the caller's pid to -1 so that a second call does
// nothing.
void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

std::string KeyringSession::start() {
  char templ[] = "/tmp/orrimel-keyring-XXXXXX";
  if (mkdtemp(templ) == nullptr) return "mkdtemp failed";
  root_ = templ;
  home_ = root_ / "home";
  auto runtime = root_ / "run";
  std::filesystem::create_directories(home_);
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  setenv("HOME", home_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");

  int bus_in = -1, bus_out = -1;
  bus_pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, &bus_in, &bus_out);
  if (bus_pid_ < 0) return "dbus-daemon could not be started";
  close(bus_in);
  std::string address = read_line(bus_out);
  close(bus_out);
  if (address.empty()) return "dbus-daemon printed no address";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  int keyring_in = -1;
  keyring_pid_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                       &keyring_in, nullptr);
  if (keyring_pid_ < 0) return "gnome-keyring-daemon could not be started";
  const char password[] = "test-keyring-password";
  ssize_t written = write(keyring_in, password, std::strlen(password));
  // The daemon reads the password up to end of file, so the pipe has to be closed before it can
  // unlock.
  close(keyring_in);
  if (written < 0) return "the keyring password could not be written";

  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    return "no connection to the test bus: " + message;
  }
  bool ready = false;
  // Up to 200 tries with 50 ms between them, so about 10 seconds before giving up.
  for (int i = 0; i < 200 && !ready; ++i) {
    ready = name_has_owner(bus, "org.freedesktop.secrets");
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return ready ? "" : "gnome-keyring-daemon never took its bus name";
}

KeyringSession::~KeyringSession() {
  // The keyring goes before the bus it is connected to, and the folder goes last, when neither
  // daemon can still write into it.
  stop(keyring_pid_);
  stop(bus_pid_);
  if (!root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

}  // namespace orrimel::test
