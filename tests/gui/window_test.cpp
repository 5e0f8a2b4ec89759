// The real window and page under a virtual display: size, the page's
// policy, the command bridge, the "locked" event and the opener.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/router.h"
#include "app/setup.h"
#include "app/state.h"
#include "app/thread_pool.h"
#include "db/db.h"
#include "shell/shell.h"
#include "support/file_secret_store.h"
#include "support/scripted_prompt.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// Runs the main loop until `done` holds; fails the test after a generous
// bound so a broken page cannot hang the run.
template <typename Done>
bool spin_until(Done done, std::chrono::seconds bound = std::chrono::seconds(60)) {
  auto give_up = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

struct ScriptResult {
  bool finished = false;
  std::optional<std::string> json;  // the value as JSON, or nullopt on an exception
  std::string error;
};

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
  }

  void SetUp() override {
    home_ = fs::temp_directory_path() / ("orrimel-gui-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    secrets_ = std::make_unique<FileSecretStore>(home_ / ".test-secret-store.json");

    ShellOptions options;
    auto context = build_app_context();
    ASSERT_TRUE(context);
    options.context = *context;
    options.invoke_key = std::vector<uint8_t>(16, 0x5a);
    options.ephemeral = true;
    options.console_to_stdout = true;
    options.launch_url = [this](const std::string& url) -> std::optional<std::string> {
      launched_.push_back(url);
      return std::nullopt;
    };
    options.setup = [this]() -> std::expected<void, std::string> {
      Services services;
      services.secrets = secrets_.get();
      services.prompt = &prompt_;
      services.events = &shell_->events();
      services.runtime = &runtime_;
      SetupOptions setup;
      setup.home = home_;
      setup.start_timers = false;
      auto made = setup_app(services, setup);
      if (!made) return std::unexpected(made.error());
      app_ = std::move(*made);
      return {};
    };
    options.handle = [this](Call call) {
      ++handled_;
      return dispatch_command(*app_, std::move(call));
    };
    options.on_run_event = [this](RunEvent event) {
      if (event == RunEvent::Exit) lock_app(*app_, std::nullopt);
    };
    shell_ = std::make_unique<Shell>(std::move(options));
    ASSERT_TRUE(shell_->start());
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(shell_->view()); }));
    ASSERT_TRUE(spin_until([&] {
      auto ready = run("return document.querySelector('[data-testid=version]') !== null;");
      return ready == "true";
    })) << "the page never showed the version";
  }

  void TearDown() override {
    shell_.reset();
    app_.reset();
    fs::remove_all(home_);
  }

  // Runs an async function body in the page and answers its value as JSON
  // (nullopt when it threw; the message is in last_error_).
  std::optional<std::string> run(const std::string& body) {
    ScriptResult result;
    webkit_web_view_call_async_javascript_function(
        shell_->view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* async, gpointer data) {
          auto* out = static_cast<ScriptResult*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), async, &error);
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
        &result);
    EXPECT_TRUE(spin_until([&] { return result.finished; }));
    last_error_ = result.error;
    return result.json;
  }

  fs::path home_;
  std::unique_ptr<FileSecretStore> secrets_;
  ScriptedPrompt prompt_;
  ThreadPoolRuntime runtime_;
  std::unique_ptr<AppState> app_;
  std::unique_ptr<Shell> shell_;
  std::vector<std::string> launched_;
  int handled_ = 0;
  std::string last_error_;

  // Puts an open database into the slot, as an unlock would.
  void open_database() {
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &connection), SQLITE_OK);
    std::lock_guard lock(app_->db.mutex);
    app_->db.db = std::make_unique<Db>(connection, DatabaseKey{});
  }

  bool unlocked() {
    std::lock_guard lock(app_->db.mutex);
    return app_->db.db != nullptr;
  }
};

TEST_F(WindowTest, ShowsThePageWithTheVersion) {
  EXPECT_EQ(run("return document.querySelector('[data-testid=version]').textContent;"), "\"0.1.56\"");
  EXPECT_EQ(run("return document.title;"), "\"Orrimel\"");
}

TEST_F(WindowTest, OpensAt1200By800AndKeepsItsMinimumSize) {
  GtkWindow* window = shell_->window();
  EXPECT_STREQ(gtk_window_get_title(window), "Orrimel");
  EXPECT_STREQ(gtk_window_get_role(window), "main");
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_deletable(window));
  EXPECT_FALSE(gtk_window_is_maximized(window));
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1200);
  EXPECT_EQ(height, 800);

  gtk_window_resize(window, 400, 300);
  spin_until([&] {
    gtk_window_get_size(window, &width, &height);
    return width != 1200;
  }, std::chrono::seconds(5));
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 600);

  gtk_window_resize(window, 1500, 1000);
  spin_until([&] {
    gtk_window_get_size(window, &width, &height);
    return width == 1500;
  }, std::chrono::seconds(5));
  EXPECT_EQ(width, 1500);
  EXPECT_EQ(height, 1000);
}

// Each check answers true when the policy behaved as it should.
TEST_F(WindowTest, ThePolicyAllowsInlineStylesAndDataImagesOnly) {
  struct Check {
    const char* name;
    const char* body;
  } checks[] = {
      {"a style attribute is honoured",
       "const d = document.createElement('div'); d.setAttribute('style', 'width: 123px; height: 7px');"
       "document.body.appendChild(d); const w = getComputedStyle(d).width; d.remove(); return w === '123px';"},
      {"an inline script is not run",
       "window.inlineRan = false; const s = document.createElement('script');"
       "s.textContent = 'window.inlineRan = true;'; document.body.appendChild(s);"
       "await new Promise(r => setTimeout(r, 50)); return window.inlineRan === false;"},
      {"a data: image is shown",
       "const img = new Image(); const loaded = new Promise((ok, no) => { img.onload = ok; img.onerror = no; });"
       "img.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAYAAAC56t6BAAAAEElEQVR4nGP4z8DwH4QZYAwAR8oH+Tq2xZQAAAAASUVORK5CYII=';"
       "await loaded; return img.naturalWidth === 2 && img.naturalHeight === 3;"},
      {"a fetch to another origin is blocked by the policy",
       "const seen = new Promise(r => document.addEventListener('securitypolicyviolation',"
       "  e => r(e.effectiveDirective), { once: true }));"
       "let failed = false; try { await fetch('https://example.org/'); } catch (e) { failed = true; }"
       "return failed && (await seen) === 'connect-src';"},
      {"an image from another origin is blocked by the policy",
       "const img = new Image(); const loaded = new Promise(r => { img.onload = () => r(true); img.onerror = () => r(false); });"
       "img.src = 'https://example.org/x.png'; return (await loaded) === false;"},
  };
  for (const Check& check : checks) {
    EXPECT_EQ(run(check.body), "true") << check.name << " " << last_error_;
  }
}

TEST_F(WindowTest, InvokeAnswersThroughTheBridge) {
  EXPECT_EQ(run("return (await window.__ORRIMEL_BRIDGE__.invoke('app_info', {})).version;"), "\"0.1.56\"");
  // A raw body of bytes with headers reaches the router too.
  EXPECT_EQ(run("return (await window.__ORRIMEL_BRIDGE__.invoke('app_info', new Uint8Array([1, 2, 3]),"
                " { 'x-file-name': 'a%20b' })).version;"),
            "\"0.1.56\"");
  EXPECT_EQ(run("try { await window.__ORRIMEL_BRIDGE__.invoke('no_such_command', {}); return 'answered'; }"
                " catch (e) { return e; }"),
            "\"Command no_such_command not found\"");
  EXPECT_EQ(run("try { await window.__ORRIMEL_BRIDGE__.invoke('app_info', [1]); return 'answered'; }"
                " catch (e) { return e; }"),
            "\"The arguments of app_info must be a JSON object.\"");
}

TEST_F(WindowTest, RefusesACallWithoutTheKeyBeforeTheRouter) {
  int before = handled_;
  struct Case {
    const char* name;
    const char* headers;
  } cases[] = {
      {"no key", "{'content-type': 'application/json'}"},
      {"a wrong key", "{'content-type': 'application/json', 'x-invoke-key': '5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5b'}"},
      {"a short key", "{'content-type': 'application/json', 'x-invoke-key': '5a5a'}"},
      {"the key with more after it",
       "{'content-type': 'application/json', 'x-invoke-key': '5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a00'}"},
  };
  for (const Case& c : cases) {
    std::string body = std::string("const r = await fetch('ipc://localhost/lock', { method: 'POST', headers: ") +
                       c.headers + ", body: '{}' }); return r.status;";
    EXPECT_EQ(run(body), "403") << c.name;
  }
  EXPECT_EQ(handled_, before);
  // The right key goes through.
  EXPECT_EQ(run("const r = await fetch('ipc://localhost/app_info', { method: 'POST', headers:"
                " {'content-type': 'application/json', 'x-invoke-key': '5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a'},"
                " body: '{}' }); return r.status;"),
            "200");
  EXPECT_EQ(handled_, before + 1);
}

TEST_F(WindowTest, ListenHearsLockedWithNullAfterLock) {
  open_database();
  ASSERT_EQ(run("window.heard = []; window.unlisten = await window.__ORRIMEL_BRIDGE__.listen('locked',"
                " e => window.heard.push(e.payload)); return true;"),
            "true");
  EXPECT_EQ(run("return await window.__ORRIMEL_BRIDGE__.invoke('lock', {});"), "null");
  EXPECT_FALSE(unlocked());
  ASSERT_TRUE(spin_until([&] { return run("return window.heard.length;") == "1"; }, std::chrono::seconds(10)));
  EXPECT_EQ(run("return window.heard;"), "[null]");
  // A lock while locked sends nothing; a lock with a reason sends the reason.
  EXPECT_EQ(run("return await window.__ORRIMEL_BRIDGE__.invoke('lock', {});"), "null");
  open_database();
  lock_app(*app_, LockReason::Sleep);
  ASSERT_TRUE(spin_until([&] { return run("return window.heard.length;") == "2"; }, std::chrono::seconds(10)));
  EXPECT_EQ(run("return window.heard;"), "[null,\"sleep\"]");
  // After unlisten nothing more arrives.
  run("window.unlisten(); return true;");
  open_database();
  lock_app(*app_, LockReason::Idle);
  EXPECT_EQ(run("await new Promise(r => setTimeout(r, 100)); return window.heard.length;"), "2");
}

TEST_F(WindowTest, QuitLocksWithNoReason) {
  open_database();
  run("window.heard = []; await window.__ORRIMEL_BRIDGE__.listen('locked', e => window.heard.push(e.payload));"
      " return true;");
  shell_->quit();
  EXPECT_FALSE(unlocked());
  ASSERT_TRUE(spin_until([&] { return run("return window.heard.length;") == "1"; }, std::chrono::seconds(10)));
  EXPECT_EQ(run("return window.heard;"), "[null]");
}

TEST_F(WindowTest, ANewWindowLinkGoesToTheOpenerAndThePageStays) {
  const std::string before = webkit_web_view_get_uri(shell_->view());
  run("const a = document.createElement('a'); a.id = 'out'; a.href = 'https://example.org/help?x=1';"
      " a.target = '_blank'; a.textContent = 'help'; document.body.appendChild(a); a.click(); return true;");
  spin_until([&] { return !launched_.empty(); }, std::chrono::seconds(10));
  EXPECT_EQ(launched_, (std::vector<std::string>{"https://example.org/help?x=1"}));
  EXPECT_EQ(webkit_web_view_get_uri(shell_->view()), before);

  // With Command (meta) held the click is left to the page; a link of another
  // scheme is not handed over.
  launched_.clear();
  run("const a = document.getElementById('out'); let prevented = false;"
      " document.addEventListener('click', e => { prevented = e.defaultPrevented; e.preventDefault(); }, { once: true });"
      " a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, metaKey: true }));"
      " return prevented;");
  run("const a = document.getElementById('out'); a.href = 'ftp://example.org/'; a.click(); return true;");
  run("await new Promise(r => setTimeout(r, 100)); return true;");
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(webkit_web_view_get_uri(shell_->view()), before);
}

TEST_F(WindowTest, TheOpenerRefusesURLsOutsideItsScope) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://example.org/a", true}, {"HTTP://example.org/", true}, {"mailto:a@example.org", true},
      {"tel:+441234", true},           {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"ftp://example.org/", false},   {"https://exa mple.org/", false}, {"", false},
  };
  for (const Case& c : cases) {
    launched_.clear();
    auto answer = run(std::string("try { await window.__ORRIMEL_BRIDGE__.openUrl(") + Json(c.url).dump() +
                      "); return 'opened'; } catch (e) { return e; }");
    if (c.opened) {
      EXPECT_EQ(answer, "\"opened\"") << c.url;
      EXPECT_EQ(launched_, (std::vector<std::string>{c.url})) << c.url;
    } else {
      EXPECT_EQ(answer, "\"Not allowed to open this URL: only mailto, tel, http and https links can be opened.\"")
          << c.url;
      EXPECT_TRUE(launched_.empty()) << c.url;
    }
  }
}

TEST_F(WindowTest, NavigationOffTheAppOriginIsRefused) {
  const std::string before = webkit_web_view_get_uri(shell_->view());
  run("location.href = 'https://example.org/'; return true;");
  run("await new Promise(r => setTimeout(r, 200)); return true;");
  EXPECT_EQ(webkit_web_view_get_uri(shell_->view()), before);
  EXPECT_EQ(run("return location.origin;"), "\"orrimel://localhost\"");
  EXPECT_TRUE(launched_.empty());
}

}  // namespace
}  // namespace orrimel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
