// The real window and page under a virtual display: size, the page's
// policy, the command bridge, the "locked" event and the opener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "gui/shell_harness.h"

namespace orrimel {
namespace {

// Drives the real window and page through ShellHarness and checks them from both sides: from C++
// with GTK and WebKit calls, and from inside the page with scripts whose results come back as JSON
// text. Every fixture case builds its own harness, so the page, the database slot and the
// temporary home start fresh. Within a case the order of statements matters, because the handled
// count, the launched list and values stored on the page's window object carry over from one
// script to the next. The two plain tests stand apart: one needs only a folder on disk, the other
// must install a set-up hook before the shell starts.
class WindowTest : public ::testing::Test {
 protected:
  // Runs once before the first fixture test, because the harness constructor needs GTK to be
  // initialised already.
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    // The test's own name goes into the temporary home's path beside the process id, so cases in
    // one run do not share a folder.
    harness_ = std::make_unique<ShellHarness>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A fatal failure here makes GoogleTest skip the test body, so no case runs against a page
    // that did not load; TearDown still runs.
    ASSERT_TRUE(harness_->start()) << "the page never showed the version";
  }
  void TearDown() override { harness_.reset(); }

  // Passes the script to the harness and copies its error text, so an assertion can stream
  // last_error_ after the call it describes. A string result keeps its JSON quotes, which is why
  // expected values look like "\"text\"", while a script that threw gives nullopt and equals no
  // expected text.
  std::optional<std::string> run(const std::string& body) {
    auto answer = harness_->run(body);
    last_error_ = harness_->last_error;
    return answer;
  }
  Shell& shell() { return harness_->shell(); }

  std::unique_ptr<ShellHarness> harness_;
  std::string last_error_;
};

TEST_F(WindowTest, ShowsThePageWithTheVersion) {
  // The lock screen's version line: "Version <version> (<build>)".
  EXPECT_EQ(run("const text = document.querySelector('[data-testid=version]').textContent;"
                "return /^Version (.+) \\(\\w+\\)$/.exec(text)?.[1] === '" + std::string(APP_VERSION) + "';"),
            "true");
  EXPECT_EQ(run("return document.querySelector('h1').textContent;"), "\"Orrimel\"");
  EXPECT_EQ(run("return document.title;"), "\"Orrimel\"");
  // A first run, in this build's own words.
  EXPECT_EQ(run("return document.querySelector('button.primary')?.textContent;"), "\"Set up with your password\"");
}

// Without a GPU the web view draws on the CPU; with one it keeps WebKit's GL.
TEST_F(WindowTest, TheWebViewDrawsOnTheCpuExactlyWhenThereIsNoGpu) {
  auto policy = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(shell().view()));
  // Comparing two booleans checks both directions on whatever machine runs the test: without a
  // render node the policy must be NEVER (true == true), and with one it must be something else
  // (false == false).
  EXPECT_EQ(policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, !has_gpu_render_node());
}

TEST(GpuRenderNode, CountsOnlyARenderNode) {
  // The process id keeps two runs at the same time from working in one folder.
  auto folder = std::filesystem::temp_directory_path() / ("orrimel-dri-" + std::to_string(getpid()));
  struct Case {
    std::vector<std::string> entries;
    bool expected;
  };
  const Case cases[] = {
      {{}, false},                                 // an empty folder
      {{"card0"}, false},                          // a display device only
      {{"card0", "by-path"}, false},               // and a folder of links
      {{"card0", "renderD128"}, true},             // a render node
      {{"renderD129"}, true},
  };
  // Must come before the loop, which is what creates the folder.
  EXPECT_FALSE(has_gpu_render_node(folder)) << "a missing folder";
  for (const auto& one : cases) {
    // Each case starts from an empty folder. Otherwise the last case would still hold renderD128
    // from the one before and would pass without renderD129 being recognised.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& name : one.entries) {
      // Only by-path is made as a directory; the others are ordinary one-byte files. A true answer
      // for renderD128 therefore cannot depend on the entry being a real device.
      if (name == "by-path") std::filesystem::create_directory(folder / name);
      else std::ofstream(folder / name).put('\0');
    }
    EXPECT_EQ(has_gpu_render_node(folder), one.expected) << ::testing::PrintToString(one.entries);
  }
  std::filesystem::remove_all(folder);
}

TEST_F(WindowTest, OpensAt1200By800AndKeepsItsMinimumSize) {
  GtkWindow* window = shell().window();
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

  // Asks for less than the minimum in both directions; the window is expected to stop at 900 by
  // 600 instead of 400 by 300.
  gtk_window_resize(window, 400, 300);
  // Resizing takes effect through the main loop, so the size is polled until the width leaves
  // 1200. The wait's result is not checked: if nothing changes within five seconds, the size
  // comparisons below fail and show the actual numbers.
  spin_until([&] {
    gtk_window_get_size(window, &width, &height);
    return width != 1200;
  }, std::chrono::seconds(5));
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 600);

  // Above the minimum the request must be met exactly. The lambda writes width and height by
  // reference, so the checks after the wait use the values of its last poll.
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
  // Each body runs as an async function, so it may await. The fetch check registers its listener
  // before fetching, so the violation event cannot be missed, and it needs both the failed fetch
  // and the directive connect-src: a mere network error would not satisfy it. The data image must
  // decode to 2 by 3 pixels, not just fire its load event.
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
  EXPECT_EQ(run("return (await window.__ORRIMEL_BRIDGE__.invoke('app_info', {})).version;"), "\"" + std::string(APP_VERSION) + "\"");
  // A raw body of bytes with headers reaches the router too.
  EXPECT_EQ(run("return (await window.__ORRIMEL_BRIDGE__.invoke('app_info', new Uint8Array([1, 2, 3]),"
                " { 'x-file-name': 'a%20b' })).version;"),
            "\"" + std::string(APP_VERSION) + "\"");
  // The script catches the rejection and returns it as its value, so the refusal text can be
  // compared directly; 'answered' would show that the call had wrongly succeeded.
  EXPECT_EQ(run("try { await window.__ORRIMEL_BRIDGE__.invoke('no_such_command', {}); return 'answered'; }"
                " catch (e) { return e; }"),
            "\"Command no_such_command not found\"");
  // An array is valid JSON but carries no named arguments, so it is refused with a message naming
  // the command.
  EXPECT_EQ(run("try { await window.__ORRIMEL_BRIDGE__.invoke('app_info', [1]); return 'answered'; }"
                " catch (e) { return e; }"),
            "\"The arguments of app_info must be a JSON object.\"");
}

TEST_F(WindowTest, RefusesACallWithoutTheKeyBeforeTheRouter) {
  // The page has already made calls of its own while starting, so the test compares against this
  // count and not against zero.
  int before = harness_->handled;
  // The harness sets the key to sixteen bytes of 0x5a, which is 32 hex digits in the header. The
  // wrong key differs only in its last digit, the short one is two bytes, and the long one is the
  // full key plus one byte, so a comparison of only the beginning or only the shared length would
  // be caught.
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
  // The harness counts a call before dispatching it, so an unchanged count shows that none of the
  // refused requests got as far as the router.
  EXPECT_EQ(harness_->handled, before);
  // The right key goes through.
  EXPECT_EQ(run("const r = await fetch('ipc://localhost/app_info', { method: 'POST', headers:"
                " {'content-type': 'application/json', 'x-invoke-key': '5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a'},"
                " body: '{}' }); return r.status;"),
            "200");
  EXPECT_EQ(harness_->handled, before + 1);
}

// JSON calls go over the script-message channel, which holds the scheme's
// checks: the per-run key and a plain command name, else refused before the
// router.
TEST_F(WindowTest, TheMessageChannelRefusesACallWithoutTheKeyBeforeTheRouter) {
  int before = harness_->handled;
  // A message is one text of three parts separated by newlines: the key, the command name and the
  // JSON arguments. The doubled backslash leaves \n for the page's script to turn into a newline.
  // In the escaped case %63 stands for "c", so the name would read lock if it were decoded; it has
  // to be refused as written.
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"no key", "'\\nlock\\n{}'"},
      {"a wrong key", "'5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5b\\nlock\\n{}'"},
      {"the key with more after it", "'5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a00\\nlock\\n{}'"},
      {"no arguments line", "'5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a\\nlock'"},
      {"an escaped name", "'5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a\\nlo%63k\\n{}'"},
      {"a name with a slash", "'5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a\\nlock/x\\n{}'"},
      {"not a text", "{ key: '5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a', name: 'lock' }"},
  };
  for (const Case& c : cases) {
    std::string body = std::string("return await window.webkit.messageHandlers.orrimel.postMessage(") + c.message + ");";
    // A refusal arrives as a resolved string with "0" in front of the message, not as a rejected
    // promise, so no try block is needed.
    EXPECT_EQ(run(body), "\"0This call is not allowed.\"") << c.name;
  }
  EXPECT_EQ(harness_->handled, before);
  // With the right key an unknown command does reach the router. The answer also starts with "0",
  // but its text is the router's own, and the handled count rises by one.
  EXPECT_EQ(run("return await window.webkit.messageHandlers.orrimel.postMessage("
                "'5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a\\nno_such_command\\n{}');"),
            "\"0Command no_such_command not found\"");
  EXPECT_EQ(harness_->handled, before + 1);
}

TEST_F(WindowTest, ListenHearsLockedWithNullAfterLock) {
  // A real unlock: the scripted prompt approves, the key goes into the file
  // secret store, the database is created under the temporary HOME. unlock
  // runs as an asynchronous task and answers back on the main thread.
  const char* unlock = "const o = await window.__ORRIMEL_BRIDGE__.invoke('unlock', {}); return typeof o;";
  ASSERT_EQ(run(unlock), "\"object\"") << last_error_;
  EXPECT_TRUE(harness_->unlocked());
  // The list and the unlisten function are stored on window because each run() is a separate
  // function whose local variables are gone when it ends.
  ASSERT_EQ(run("window.heard = []; window.unlisten = await window.__ORRIMEL_BRIDGE__.listen('locked',"
                " e => window.heard.push(e.payload)); return true;"),
            "true");
  EXPECT_EQ(run("return await window.__ORRIMEL_BRIDGE__.invoke('lock', {});"), "null");
  EXPECT_FALSE(harness_->unlocked());
  // The event may reach the page after the lock command's own answer, so the list is polled
  // instead of read once.
  ASSERT_TRUE(spin_until([&] { return run("return window.heard.length;") == "1"; }, std::chrono::seconds(10)));
  EXPECT_EQ(run("return window.heard;"), "[null]");
  // A lock while locked sends nothing; a lock with a reason sends the reason.
  EXPECT_EQ(run("return await window.__ORRIMEL_BRIDGE__.invoke('lock', {});"), "null");
  ASSERT_EQ(run(unlock), "\"object\"") << last_error_;
  // Locks from C++ without going through the bridge, which lets the test give a reason; it arrives
  // in the page as the text "sleep".
  lock_app(harness_->app(), LockReason::Sleep);
  ASSERT_TRUE(spin_until([&] { return run("return window.heard.length;") == "2"; }, std::chrono::seconds(10)));
  // The exact list also covers the repeated lock above: had it sent an event, a second null would
  // stand before "sleep".
  EXPECT_EQ(run("return window.heard;"), "[null,\"sleep\"]");
  // After unlisten nothing more arrives.
  run("window.unlisten(); return true;");
  // A lock with nothing open sends no event in any case, so a database must be in the slot for the
  // silence after unlisten to prove something.
  harness_->open_database();
  lock_app(harness_->app(), LockReason::Idle);
  // An event that should not come cannot be waited for, so the page gets 100 ms in which a late
  // one would raise the count to 3.
  EXPECT_EQ(run("await new Promise(r => setTimeout(r, 100)); return window.heard.length;"), "2");
}

TEST_F(WindowTest, QuitLocksWithNoReason) {
  ASSERT_EQ(run("const o = await window.__ORRIMEL_BRIDGE__.invoke('unlock', {}); return typeof o;"), "\"object\"");
  run("window.heard = []; await window.__ORRIMEL_BRIDGE__.listen('locked', e => window.heard.push(e.payload));"
      " return true;");
  // The harness's quit hook starts the lock on another thread and the run ends only when that
  // thread reports back, so the main loop has to be kept turning here until ended() holds.
  shell().quit();
  // The lock comes after the page's handover; the main loop serves the page
  // meanwhile, and the run ends after the lock.
  ASSERT_TRUE(spin_until([&] { return shell().ended(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(harness_->unlocked());
  // The web view lives until the harness is destroyed, so the page can still be asked what it
  // heard after the run has ended.
  ASSERT_TRUE(spin_until([&] { return run("return window.heard.length;") == "1"; }, std::chrono::seconds(10)));
  EXPECT_EQ(run("return window.heard;"), "[null]");
}

TEST_F(WindowTest, ANewWindowLinkGoesToTheOpenerAndThePageStays) {
  // Copied into a string because the returned pointer belongs to the web view and need not outlive
  // a change of address.
  const std::string before = webkit_web_view_get_uri(shell().view());
  run("const a = document.createElement('a'); a.id = 'out'; a.href = 'https://example.org/help?x=1';"
      " a.target = '_blank'; a.textContent = 'help'; document.body.appendChild(a); a.click(); return true;");
  spin_until([&] { return !harness_->launched.empty(); }, std::chrono::seconds(10));
  // Compares the whole list, so a link handed over twice fails as well, and so does one that lost
  // its query.
  EXPECT_EQ(harness_->launched, (std::vector<std::string>{"https://example.org/help?x=1"}));
  EXPECT_EQ(webkit_web_view_get_uri(shell().view()), before);

  // With Command (meta) held the click is left to the page; a link of another
  // scheme is not handed over.
  harness_->launched.clear();
  // The listener prevents the default action itself once it has run, so the dispatched click does
  // not go on to open the link in the web view.
  run("const a = document.getElementById('out'); let prevented = false;"
      " document.addEventListener('click', e => { prevented = e.defaultPrevented; e.preventDefault(); }, { once: true });"
      " a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, metaKey: true }));"
      " return prevented;");
  run("const a = document.getElementById('out'); a.href = 'ftp://example.org/'; a.click(); return true;");
  // Gives a wrongly handed-over link 100 ms to show up before the list is checked to be empty.
  run("await new Promise(r => setTimeout(r, 100)); return true;");
  EXPECT_TRUE(harness_->launched.empty());
  EXPECT_EQ(webkit_web_view_get_uri(shell().view()), before);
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
    // Emptied for each address, so the list can be compared with exactly one entry or with none.
    harness_->launched.clear();
    // Json(...).dump() turns the address into a quoted and escaped literal that is also valid in
    // the script; the empty address becomes "".
    auto answer = run(std::string("try { await window.__ORRIMEL_BRIDGE__.openUrl(") + Json(c.url).dump() +
                      "); return 'opened'; } catch (e) { return e; }");
    if (c.opened) {
      EXPECT_EQ(answer, "\"opened\"") << c.url;
      EXPECT_EQ(harness_->launched, (std::vector<std::string>{c.url})) << c.url;
    } else {
      EXPECT_EQ(answer, "\"Not allowed to open this URL: only mailto, tel, http and https links can be opened.\"")
          << c.url;
      EXPECT_TRUE(harness_->launched.empty()) << c.url;
    }
  }
}

TEST_F(WindowTest, NavigationOffTheAppOriginIsRefused) {
  const std::string before = webkit_web_view_get_uri(shell().view());
  // Setting location.href only starts the navigation and the script returns at once, so the next
  // line waits before the address is compared.
  run("location.href = 'https://example.org/'; return true;");
  run("await new Promise(r => setTimeout(r, 200)); return true;");
  EXPECT_EQ(webkit_web_view_get_uri(shell().view()), before);
  EXPECT_EQ(run("return location.origin;"), "\"orrimel://localhost\"");
  // A refused navigation is dropped, not passed to the opener as a new-window link would be.
  EXPECT_TRUE(harness_->launched.empty());
}

// The page loads and calls while the set-up hook is still running; its calls
// wait and reach the router only after the hook has finished.
// After the first unlock and the recovery key's confirmation the window shows
// the shell; Ctrl+K pressed in the window opens the search, Super+K does not.
TEST_F(WindowTest, ShowsTheShellAfterUnlockAndTakesCtrlK) {
  // open_shell() runs its script on the harness directly, past the fixture's run(), so the reason
  // for a failure is in the harness's own last_error.
  ASSERT_TRUE(harness_->open_shell()) << last_error_ << harness_->last_error;
  EXPECT_EQ(run("return Array.from(document.querySelectorAll('nav [data-nav]')).map((b) => b.dataset.nav);"),
            "[\"today\",\"clients\",\"search\",\"review\",\"settings\",\"bin\"]");
  auto current = [&] { return run("return document.querySelector('nav [aria-current=page]').dataset.nav;"); };
  EXPECT_EQ(current(), "\"today\"");

  // Builds a press and a release of K by hand and feeds them to GTK, so the key takes the window's
  // route into the page and is not a script-made DOM event.
  auto press = [&](guint modifiers) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      // gdk_event_free releases the event's window, so the event needs a reference of its own;
      // without it the view's window would lose one on each call.
      event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(shell().view()))));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.state = modifiers;
      event->key.keyval = GDK_KEY_k;
      GdkKeymapKey* keys = nullptr;
      gint count = 0;
      // The hardware key code depends on the keyboard layout, so it is looked up for K; when the
      // layout has no such key the field keeps the zero it was created with. GDK allocates the
      // array and the caller frees it.
      if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_k, &keys,
                                            &count) &&
          count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      }
      g_free(keys);
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
      // GTK delivers key events to the focused widget, so the web view must have the focus before
      // the event is dispatched.
      gtk_widget_grab_focus(GTK_WIDGET(shell().view()));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The page handles the key in its own time. A fixed 300 ms is used instead of a condition,
    // because the Super case expects no change that could be waited for.
    spin_until([&] { return std::chrono::steady_clock::now() > until; });
  };
  // Comes before Ctrl+K on purpose: once the search is open, a Super+K that wrongly opened it
  // could not be noticed.
  press(GDK_SUPER_MASK | GDK_MOD4_MASK);
  EXPECT_EQ(current(), "\"today\"");
  press(GDK_CONTROL_MASK);
  EXPECT_EQ(current(), "\"search\"");

  // The picture is taken only when the variable names a file. The page is on the search by now, so
  // it is first taken back to today.
  if (const char* path = std::getenv("ORRIMEL_WINDOW_SNAPSHOT")) {
    EXPECT_EQ(run("document.querySelector('nav [data-nav=today]').click(); return null;"), "null");
    EXPECT_TRUE(harness_->save_snapshot(path));
  }
}

TEST_F(WindowTest, ShowsTheSettingsTheActivityListAndTheBin) {
  ASSERT_TRUE(harness_->open_shell()) << last_error_ << harness_->last_error;
  // Boolean(...) turns a found element into true and a missing one into false, so a bare
  // querySelector call can serve as the condition.
  auto wait_for = [&](const std::string& test) {
    return spin_until([&] { return run("return Boolean(" + test + ");") == "true"; });
  };
  // Does nothing unless the variable names a folder, so a normal run skips the 400 ms pause as
  // well. The main loop keeps running during the pause, so the page can go on drawing.
  auto snapshot = [&](const char* name) {
    if (const char* folder = std::getenv("ORRIMEL_WINDOW_SNAPSHOTS")) {
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
      spin_until([&] { return std::chrono::steady_clock::now() > until; });
      EXPECT_TRUE(harness_->save_snapshot(std::string(folder) + "/" + name + ".png"));
    }
  };
  // A missing button makes click() throw, which gives nullopt and not "null", so the comparison
  // also proves that the button was there.
  EXPECT_EQ(run("document.querySelector('nav [data-nav=settings]').click(); return null;"), "null");
  ASSERT_TRUE(wait_for("document.querySelector('.settings-heading')?.textContent === 'Language and region'"));
  // Counts every section button, so adding or removing a settings section means changing this
  // number.
  EXPECT_EQ(run("return document.querySelectorAll('.settings-nav-button').length;"), "13");
  snapshot("window-settings");
  EXPECT_EQ(run("document.querySelector('.settings-nav-button[data-section=history]').click(); return null;"), "null");
  // Waits for an actual entry, not just the view, so an empty activity list fails here.
  ASSERT_TRUE(wait_for("document.querySelector('.history-view .change-entry')"));
  snapshot("window-history");
  EXPECT_EQ(run("document.querySelector('nav [data-nav=bin]').click(); return null;"), "null");
  ASSERT_TRUE(wait_for("document.querySelector('.bin-view h1')"));
  snapshot("window-bin");
}

TEST(ShellStart, CallsWaitForTheSetUpHook) {
  gtk_init(nullptr, nullptr);
  ShellHarness harness("setup-order");
  // Has to be set before start(), which runs the hook. The application state does not exist until
  // the hook has finished, and the harness's handler dereferences it, so a call let through early
  // would have nothing to run on.
  harness.during_setup = [&] {
    // A call over each transport while the set-up hook runs.
    ASSERT_TRUE(spin_until([&] { return harness.run("return window.__ORRIMEL_BRIDGE__ !== undefined;") == "true"; }))
        << "the page never got its bridge";
    // Stores the promise and returns null at once. Awaiting it here would stall, since the answers
    // come only after the hook has returned.
    ASSERT_TRUE(harness.run(
        "window.early = Promise.all([window.__ORRIMEL_BRIDGE__.invoke('app_info', {}),"
        " window.__ORRIMEL_BRIDGE__.invoke('app_info', new Uint8Array([1]), {})])"
        ".then((answers) => answers.map((a) => a.version)); return null;"));
    // Let the calls arrive at the shell.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    spin_until([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(harness.handled, 0);
  };
  ASSERT_TRUE(harness.start());
  // The hook is done, so the held calls can be answered. Promise.all keeps the order in which they
  // were made, and each must yield the version.
  EXPECT_EQ(harness.run("return await window.early;"),
            "[\"" + std::string(APP_VERSION) + "\",\"" + std::string(APP_VERSION) + "\"]");
  // Only a lower bound is fixed: the two early calls make at least 2, and the page's own calls are
  // counted too.
  EXPECT_GT(harness.handled, 1);
}

}  // namespace
}  // namespace orrimel

// Lets GoogleTest take its own options out of the arguments, then returns its result, which is
// non-zero when a test failed. GTK is not initialised here; the tests that need it do that
// themselves.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
