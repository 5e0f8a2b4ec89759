// The application's fixed configuration: its identity, the one window, the
// page's origin and policy. Built once at start-up, immutable afterwards.
#pragma once
#include <expected>
#include <string>

namespace orrimel {

struct WindowConfig {
  std::string label = "main";
  std::string start_page = "index.html";
  std::string title = "Orrimel";
  int width = 1200;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
};

struct AppContext {
  std::string product_name = "Orrimel";
  std::string version;
  std::string identifier;
  std::string description = "Orrimel: local, encrypted client notes";
  WindowConfig window;
  // Where the page is served and where it calls the backend.
  std::string page_origin = "orrimel://localhost";
  std::string ipc_origin = "ipc://localhost";
};

// Builds the configuration. Fails with a one-line text.
std::expected<AppContext, std::string> build_app_context();

}  // namespace orrimel
