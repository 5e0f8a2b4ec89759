// Revealing a file: the file manager's ShowItems over the session bus (a
// private bus here, with a file manager of the test's own on it), and the
// failure text when neither it nor a default program for the folder exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/desktop_linux.h"
#include "platform/linux/glib_loop_thread.h"
#include "support/private_bus.h"

namespace orrimel {
namespace {

const char* FILE_MANAGER_XML =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// A file manager on the bus that records what it was asked to show.
class RecordingFileManager {
 public:
  explicit RecordingFileManager(const std::string& address)
      : loop_(
            [this, address] {
              connection_ = g_dbus_connection_new_for_address_sync(
                  address.c_str(),
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr);
              static const GDBusInterfaceVTable vtable = {record, nullptr, nullptr, {nullptr}};
              GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(FILE_MANAGER_XML, nullptr);
              registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                                node->interfaces[0], &vtable, this, nullptr, nullptr);
              g_dbus_node_info_unref(node);
              GVariant* owned = g_dbus_connection_call_sync(
                  connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                  g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                  nullptr, nullptr);
              if (owned) g_variant_unref(owned);
            },
            [this] {
              if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
              if (connection_) g_object_unref(connection_);
            }) {}

  std::vector<std::vector<std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static void record(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer self) {
    auto* manager = static_cast<RecordingFileManager*>(self);
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    std::vector<std::string> call;
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) call.emplace_back(uri);
    call.emplace_back(startup);
    g_variant_iter_free(uris);
    {
      std::lock_guard lock(manager->mutex_);
      manager->calls_.push_back(std::move(call));
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::mutex mutex_;
  std::vector<std::vector<std::string>> calls_;
  GlibLoopThread loop_;  // last: stopped first
};

TEST(DesktopReveal, AsksTheFileManagerThenReportsWhenNothingCanShowIt) {
  test::PrivateBus bus;
  // The process's session bus is this private one; no program is registered
  // for folders, so the fallback has nothing to open.
  auto apps = std::filesystem::temp_directory_path() / ("orrimel-no-apps-" + std::to_string(getpid()));
  std::filesystem::create_directories(apps);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  setenv("XDG_DATA_HOME", apps.c_str(), 1);
  setenv("XDG_DATA_DIRS", apps.c_str(), 1);
  setenv("XDG_CONFIG_HOME", apps.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", apps.c_str(), 1);
  LinuxDesktop desktop;

  {
    RecordingFileManager manager(bus.address());
    EXPECT_EQ(desktop.reveal_file("/tmp/Orrimel Backups/Orrimel 2026.ombackup"), std::nullopt);
    auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"file:///tmp/Orrimel%20Backups/Orrimel%202026.ombackup", ""}));
  }

  // The file manager has gone: the folder would be opened instead, and with
  // no program for it the failure is the system's text.
  auto failure = desktop.reveal_file((apps / "missing.txt").string());
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->empty());
  std::filesystem::remove_all(apps);
}

}  // namespace
}  // namespace orrimel
