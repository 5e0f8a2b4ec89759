#include "support/calendar_bus.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace orrimel::test {

namespace fs = std::filesystem;

namespace {

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) std::abort();
}

std::string bus_config(CalendarBus::Service service) {
  std::string config =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig>\n  <type>session</type>\n  <listen>unix:tmpdir=/tmp</listen>\n  <auth>EXTERNAL</auth>\n";
  if (service != CalendarBus::Service::Missing) config += "  <servicedir>/usr/share/dbus-1/services</servicedir>\n";
  config +=
      "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
      "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n";
  if (service == CalendarBus::Service::Denied) {
    config += "    <deny send_destination=\"org.gnome.evolution.dataserver.Sources5\"/>\n";
  }
  config += "  </policy>\n</busconfig>\n";
  return config;
}

}  // namespace

CalendarBus::CalendarBus(Service service) : service_(service) {
  char pattern[] = "/tmp/orrimel-calendar-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  root_ = pattern;
  for (const char* folder : {"home", "config", "data", "cache", "run"}) fs::create_directories(root_ / folder);
  fs::permissions(root_ / "run", fs::perms::owner_all);
}

CalendarBus::~CalendarBus() {
  bus_.reset();
  // The services notice the bus going and end; give them a moment before
  // their folders go.
  usleep(100 * 1000);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void CalendarBus::write_source(const std::string& uid, const std::string& key_file) {
  write_text(root_ / "config" / "evolution" / "sources" / (uid + ".source"), key_file);
}

void CalendarBus::write_calendar(const std::string& uid, const std::string& ics) {
  write_text(root_ / "data" / "evolution" / "calendar" / uid / "calendar.ics", ics);
}

void CalendarBus::start() {
  setenv("HOME", (root_ / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  unsetenv("DISPLAY");
  const fs::path config = root_ / "bus.conf";
  write_text(config, bus_config(service_));

  bus_ = std::make_unique<PrivateBus>(config.string());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) std::abort();
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  // Kept for the life of the process, as GLib keeps the session bus.
}

void use_no_session_bus() {
  unsetenv("DISPLAY");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orrimel-no-bus", 1);
}

}  // namespace orrimel::test

// The service's client library leaks a little of GLib's object-manager
// set-up in the registry's own thread each time a registry is made; that is
// not this program's to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:e_dbus_object_manager_client_new_for_bus_sync\n";
}

// Full stacks for the leak check, so the suppression above can see the
// library frame (the libraries are built without frame pointers).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
