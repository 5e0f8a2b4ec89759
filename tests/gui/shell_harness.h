// The real shell with the real core behind it, for the window tests and the
// shell benchmarks: a temporary HOME, the file secret store, the scripted
// prompt, an opener double that records what it was asked to open, and a
// way to run script in the page and wait for its answer.
#pragma once
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "app/state.h"
#include "app/thread_pool.h"
#include "commands/table.h"
#include "db/db.h"
#include "shell/page_printer.h"
#include "shell/shell.h"
#include "support/file_secret_store.h"
#include "support/scripted_panels.h"
#include "support/scripted_prompt.h"

namespace orrimel {

// Runs the main loop until `done` holds; false after a generous bound, so a
// broken page cannot hang the run.
inline bool spin_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(60)) {
  auto give_up = std::chrono::steady_clock::now() + bound;
  // The loop blocks for its next event as the application's main loop does,
  // and a timer wakes it every millisecond for conditions no event reports.
  guint tick = g_timeout_add(1, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool reached = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) {
      reached = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return reached;
}

// Script for run(): `until(find)` waits in the page until find() answers
// something, and throws when it never does.
inline constexpr const char* UNTIL_IN_PAGE = R"(
  const until = async (find) => {
    for (let i = 0; i < 4000; i++) {
      const found = find();
      if (found) return found;
      await new Promise((done) => setTimeout(done, 5));
    }
    throw new Error('the page did not get there');
  };
)";

class ShellHarness {
 public:
  // gtk_init must have run. `name` makes the temporary HOME unique.
  explicit ShellHarness(const std::string& name, std::function<void(const Call&)> on_call = {})
      : on_call_(std::move(on_call)) {
    home_ = std::filesystem::temp_directory_path() / ("orrimel-shell-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    secrets_ = std::make_unique<FileSecretStore>(home_ / ".test-secret-store.json");

    ShellOptions options;
    options.context = *build_app_context();
    options.invoke_key = std::vector<uint8_t>(16, 0x5a);
    options.ephemeral = true;
    options.console_to_stdout = true;
    options.launch_url = [this](const std::string& url) -> std::optional<std::string> {
      launched.push_back(url);
      return std::nullopt;
    };
    options.setup = [this]() -> std::expected<void, std::string> {
      if (during_setup) during_setup();
      Services services;
      services.secrets = secrets_.get();
      services.prompt = &prompt;
      services.events = &shell_->events();
      services.runtime = &runtime_;
      printer_ = std::make_unique<WebViewPrinter>(shell_->view());
      services.panels = &panels;
      services.printer = printer_.get();
      SetupOptions setup;
      setup.home = home_;
      setup.start_timers = false;
      auto made = setup_app(services, setup);
      if (!made) return std::unexpected(made.error());
      app_ = std::move(*made);
      return {};
    };
    options.handle = [this](Call call) {
      ++handled;
      if (on_call_) on_call_(call);
      return dispatch_command(*app_, std::move(call));
    };
    // As the application quits: the lock after the page's handover, on a
    // lock thread, while the main loop goes on serving the page.
    options.on_quit = [this](std::function<void()> ended) { start_lock_thread(*app_, std::nullopt, std::move(ended)); };
    shell_ = std::make_unique<Shell>(std::move(options));
  }

  ~ShellHarness() {
    shell_.reset();
    app_.reset();
    std::filesystem::remove_all(home_);
  }

  // Creates the window, runs the set-up hook and waits until the page shows
  // the version it asked app_info for.
  bool start() {
    if (!shell_->start()) return false;
    return spin_until([&] { return !webkit_web_view_is_loading(shell_->view()); }) &&
           spin_until([&] { return run("return document.querySelector('[data-testid=version]') !== null;") == "true"; });
  }

  // Runs an async function body in the page; its value as JSON, or nullopt
  // when it threw (the message is then in last_error).
  std::optional<std::string> run(const std::string& body) {
    struct Outcome {
      bool finished = false;
      std::optional<std::string> json;
      std::string error;
    } outcome;
    webkit_web_view_call_async_javascript_function(
        shell_->view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* async, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), async, &error);
          if (value) {
            char* json = jsc_value_to_json(value, 0);
            out->json = json ? json : "null";
            g_free(json);
            g_object_unref(value);
          } else {
            out->error = error ? error->message : "unknown failure";
            g_clear_error(&error);
          }
          out->finished = true;
        },
        &outcome);
    if (!spin_until([&] { return outcome.finished; })) return std::nullopt;
    last_error = outcome.error;
    return outcome.json;
  }

  // Goes from the lock screen of a first run to the application shell as a
  // person would: the set-up button (the scripted prompt approves), then the
  // last characters of the recovery key shown. False when the page did not
  // get there (the reason is in last_error).
  bool open_shell() {
    return run(std::string(UNTIL_IN_PAGE) + R"(
      (await until(() => document.querySelector('button.primary'))).click();
      const key = (await until(() => document.querySelector('[data-testid=recovery-key]'))).textContent;
      const field = document.querySelector('form input');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, key.slice(-3));
      field.dispatchEvent(new Event('input', { bubbles: true }));
      (await until(() => document.querySelector('form button.primary:not(:disabled)'))).click();
      await until(() => document.querySelector('.app-shell'));
      return true;
    )") == "true";
  }

  // Saves what the window shows as a PNG file; false when it could not.
  bool save_snapshot(const std::string& path) {
    struct Outcome {
      bool finished = false;
      bool saved = false;
      std::string path;
    } outcome{false, false, path};
    webkit_web_view_get_snapshot(
        shell_->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* async, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
          if (surface) {
            out->saved = cairo_surface_write_to_png(surface, out->path.c_str()) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(surface);
          }
          out->finished = true;
        },
        &outcome);
    return spin_until([&] { return outcome.finished; }) && outcome.saved;
  }

  // Puts an open database into the slot, as an unlock would.
  void open_database() {
    sqlite3* connection = nullptr;
    sqlite3_open(":memory:", &connection);
    std::lock_guard lock(app_->db.mutex);
    app_->db.db = std::make_unique<Db>(connection, DatabaseKey{});
  }

  // Puts an open database into the slot, replacing any there.
  void place_database(Db db) {
    std::lock_guard lock(app_->db.mutex);
    app_->db.db = std::make_unique<Db>(std::move(db));
  }

  const std::filesystem::path& home() const { return home_; }

  bool unlocked() {
    std::lock_guard lock(app_->db.mutex);
    return app_->db.db != nullptr;
  }

  Shell& shell() { return *shell_; }
  AppState& app() { return *app_; }

  // Runs at the start of the set-up hook (the window exists by then).
  std::function<void()> during_setup;
  ScriptedPrompt prompt;
  // The save and open panels' answers (an empty queue cancels).
  ScriptedPanels panels;
  std::vector<std::string> launched;
  int handled = 0;
  std::string last_error;

 private:
  std::function<void(const Call&)> on_call_;
  std::filesystem::path home_;
  std::unique_ptr<FileSecretStore> secrets_;
  ThreadPoolRuntime runtime_;
  std::unique_ptr<WebViewPrinter> printer_;
  std::unique_ptr<AppState> app_;
  std::unique_ptr<Shell> shell_;
};

}  // namespace orrimel
