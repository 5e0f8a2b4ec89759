/*
 * Turns a path into a file URI and tries two routes in turn, blocking the caller meanwhile. An
 * empty optional means one route reported success; text comes back only when both failed, and
 * describes the second failure.
 */
#include "platform/linux/desktop_linux.h"

#include <gio/gio.h>

#include <filesystem>

namespace orrimel {

namespace {

// Asks the session's file manager to show the item selected; false when no
// file manager answers on the session bus.
bool show_items(const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // The closing null is required: "^as" reads the array up to it.
  const gchar* uris[] = {uri.c_str(), nullptr};
  // Waits at most 5000 ms. The call consumes the floating parameters, so only the reply needs
  // freeing.
  GVariant* result = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!result) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(result);
  return true;
}

}  // namespace

std::optional<std::string> LinuxDesktop::reveal_file(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string file_uri = uri;
  g_free(uri);
  g_object_unref(file);
  if (show_items(file_uri)) return std::nullopt;

  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  GFile* parent = g_file_new_for_path(folder.c_str());
  gchar* parent_uri = g_file_get_uri(parent);
  g_object_unref(parent);
  GError* error = nullptr;
  gboolean opened = g_app_info_launch_default_for_uri(parent_uri, nullptr, &error);
  g_free(parent_uri);
  if (opened) return std::nullopt;
  // The message belongs to error, so it is copied before the clear.
  std::string text = error ? error->message : "the folder could not be opened";
  g_clear_error(&error);
  return text;
}

}  // namespace orrimel
