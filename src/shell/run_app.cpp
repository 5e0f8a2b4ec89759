#include "shell/run_app.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/setup.h"
#include "app/state.h"
#include "app/thread_pool.h"
#include "commands/table.h"
#include "platform/clock.h"
#include "platform/linux/calendar_eds.h"
#include "platform/linux/desktop_linux.h"
#include "platform/linux/gtk_owner_prompt.h"
#include "platform/linux/gtk_panels.h"
#include "platform/linux/lock_signals_dbus.h"
#include "platform/linux/pam_check.h"
#include "platform/linux/secret_store_libsecret.h"
#include "platform/random.h"
#include "shell/page_printer.h"
#include "shell/shell.h"

namespace orrimel {

namespace {

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

// Builds the configuration on a thread of its own with an 8 MiB stack and
// waits for it.
AppContext build_context_on_configuration_thread() {
  struct Work {
    std::expected<AppContext, std::string> result = std::unexpected(std::string());
  } work;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread;
  bool made = pthread_attr_setstacksize(&attributes, 8388608) == 0 &&
              pthread_create(
                  &thread, &attributes,
                  [](void* data) -> void* {
                    static_cast<Work*>(data)->result = build_app_context();
                    return nullptr;
                  },
                  &work) == 0;
  pthread_attr_destroy(&attributes);
  if (!made) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!work.result) {
    std::fprintf(stderr, "error while building the application configuration: %s\n", work.result.error().c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*work.result);
}

}  // namespace

void run_app() {
  gtk_init(nullptr, nullptr);

  // 1. The per-run invoke key.
  auto key = random_bytes(16);
  if (!key) fatal("the system random source failed: " + key.error());

  // The platform services of the application; they live as long as the
  // process.
  static ThreadPoolRuntime runtime;
  static LinuxDesktop desktop;
  static EdsCalendarSource calendar;
  static std::unique_ptr<AppState> app;
  static Shell* shell = nullptr;

  // 2. The builder: the opener, the set-up hook, the command handler.
  ShellOptions builder;
  builder.invoke_key = std::move(*key);
  builder.launch_url = launch_default_for_url;
  builder.setup = []() -> std::expected<void, std::string> {
    Services services;
    // The window exists when the set-up hook runs; the dialog is its child.
    static LibsecretStore secret_store(APP_IDENTIFIER);
    static GtkOwnerPrompt owner_prompt(shell->window(), PAM_SERVICE_NAME);
    static GtkPanels panels(shell->window());
    static WebViewPrinter printer(shell->view());
    services.secrets = &secret_store;
    services.prompt = &owner_prompt;
    services.panels = &panels;
    services.printer = &printer;
    services.events = &shell->events();
    services.desktop = &desktop;
    services.clock = &system_clock();
    services.runtime = &runtime;
    services.calendar = &calendar;
    SetupOptions options;
    options.start_lock_signals = dbus_lock_signal_starter();
    auto made = setup_app(services, options);
    if (!made) return std::unexpected(made.error());
    app = std::move(*made);
    return {};
  };
  builder.handle = [](Call call) { return dispatch_command(*app, std::move(call)); };
  // Quitting locks after the page's handover, on a lock thread, so the main
  // loop goes on serving the page's last saves meanwhile.
  builder.on_quit = [](std::function<void()> ended) {
    if (!app) return ended();
    start_lock_thread(*app, std::nullopt, std::move(ended));
  };

  // 3. The configuration, on its own thread.
  builder.context = build_context_on_configuration_thread();

  // 4. The application.
  static Shell built(std::move(builder));
  shell = &built;

  // Being asked to stop by the system ends the run as the Quit menu does.
  shell->quit_on_stop_signals();

  // 5. The event loop: the window, then the set-up hook, then the loop.
  if (auto started = shell->start(); !started) {
    fatal("Failed to setup app: error encountered during setup hook: " + started.error());
  }
  shell->run();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace orrimel
