// The desktop shell over GTK 3 and WebKitGTK: the window "main" showing the
// embedded page from the page scheme, the IPC scheme through which the page
// calls commands, events to the page, the opener, the application menu and
// the run events. Everything here runs on the GTK main thread unless a
// function says otherwise.
#pragma once
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/router.h"
#include "platform/events.h"
#include "shell/app_context.h"

namespace orrimel {

enum class RunEvent { Ready, Exit };

// Opens a URL in the default program; nullopt on success, else the failure.
using LaunchUrl = std::function<std::optional<std::string>(const std::string& url)>;

// g_app_info_launch_default_for_uri, never a shell.
std::optional<std::string> launch_default_for_url(const std::string& url);

// Whether `dri_folder` holds a GPU render node this process may open. With
// none, the web view's GL would run on a software rasteriser, far slower
// than its own drawing on the CPU, so the window's web view draws on the CPU.
bool has_gpu_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

struct ShellOptions {
  AppContext context;
  std::vector<uint8_t> invoke_key;
  // The set-up hook: runs once, after the window exists and before any call
  // from the page reaches `handle`.
  std::function<std::expected<void, std::string>()> setup;
  // The one handler of application commands (dispatch_command). Answers
  // false for an unknown name; otherwise the call is answered through its
  // `respond`, now or later, from any thread.
  std::function<bool(Call)> handle;
  std::function<void(RunEvent)> on_run_event;
  // Asked to end (the Quit menu, closing the window, a stop signal): runs on
  // the main thread and must return at once; it calls `ended`, from any
  // thread, once the application may end (after its lock). The main loop
  // goes on serving the page until then. Without it the run ends at once.
  std::function<void(std::function<void()> ended)> on_quit;
  // The opener's launch call.
  LaunchUrl launch_url = launch_default_for_url;
  // Keep no web storage on disk (tests).
  bool ephemeral = false;
  // Write the page's console messages to standard output (tests).
  bool console_to_stdout = false;
};

class Shell {
 public:
  // gtk_init must have run.
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the window "main", starts loading the page and runs the set-up
  // hook; answers the hook's failure. Calls from the page that arrive
  // before the hook has finished wait for it.
  std::expected<void, std::string> start();

  // Runs the main loop until quit().
  void run();

  // Asks on_quit to finish, then delivers the exit event and ends run().
  // Used by the menu's Quit, by closing the window and by the stop signals.
  // Only the first call counts.
  void quit();

  // SIGTERM, SIGINT and SIGHUP end the run as the Quit menu does (taken in
  // the main loop, once each).
  void quit_on_stop_signals();

  // The run has ended, or quit() found nothing to wait for.
  bool ended() const;

  GtkWindow* window() const;
  WebKitWebView* view() const;

  // Sends events to the page; any thread. Outlives nothing: events sent
  // after the shell is gone are dropped.
  EventSink& events();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace orrimel
