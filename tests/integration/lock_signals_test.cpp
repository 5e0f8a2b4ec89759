/*
 * Drives the D-Bus lock watch over two private buses and checks which signals become lock reasons.
 * A test peer emits login manager or screen saver signals, and the watch passes a reason to the
 * handler it was given. In the first two tests that handler appends to a mutex-guarded log, and
 * the test thread waits for a number of reasons and compares the whole list, so order and extra
 * entries both count. The last test sends a signal through the set-up hook instead and expects the
 * application to lock. Both buses belong to the fixture, so they outlive the watch and the peers
 * inside each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/setup.h"
#include "db/db.h"
#include "platform/linux/lock_signals_dbus.h"
#include "support/core_fixture.h"
#include "support/private_bus.h"

namespace orrimel {
namespace {

// The session the fake login manager is given. Signals sent on another session's path, such as
// `_99` below, must not count.
constexpr const char* SESSION_PATH = "/org/freedesktop/login1/session/_31";

// Records the reasons the watch hands over, in order.
class ReasonLog {
 public:
  // The handler keeps a pointer to this log, so the log has to outlive the watch. The tests
  // declare the log first, and locals are destroyed in reverse order.
  LockSignalHandler handler() {
    return [this](LockReason reason) {
      // The watch may call from another thread than the one blocked in wait_for, so both sides
      // touch the list under the mutex.
      std::lock_guard lock(mutex_);
      reasons_.push_back(reason);
      changed_.notify_all();
    };
  }
  // Waits until `n` reasons arrived (a minute at most) and answers them all.
  std::vector<LockReason> wait_for(size_t n) {
    std::unique_lock lock(mutex_);
    // The result of the wait is dropped: after a timeout the short list is returned, and the
    // caller's comparison fails showing what did arrive.
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return reasons_.size() >= n; });
    return reasons_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LockReason> reasons_;
};

// Builds the body of a PropertiesChanged signal, for example ("org.freedesktop.login1.Session",
// {"Active": false}, []). g_variant_new ends the builder, so it needs no clearing, and the null
// third argument gives an empty array of invalidated names. The result is a floating reference.
GVariant* properties_changed(const char* interface, bool active) {
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(active));
  return g_variant_new("(sa{sv}as)", interface, &changed, nullptr);
}

struct LockSignalsTest : ::testing::Test {
  test::PrivateBus system_bus;
  test::PrivateBus session_bus;
};

TEST_F(LockSignalsTest, EachSignalGivesItsReasonAndOthersNone) {
  test::BusPeer logind(system_bus.address());
  ASSERT_TRUE(logind.own_name("org.freedesktop.login1"));
  logind.export_login_manager(SESSION_PATH);
  // This peer takes no well-known name, and its signals are still expected to count below.
  test::BusPeer screen_saver(session_bus.address());

  ReasonLog log;
  auto watch = watch_lock_signals_dbus({system_bus.address(), session_bus.address()}, log.handler());
  using R = std::vector<LockReason>;

  // Each ignored signal goes out before the one that counts, from the same
  // peer, so it would arrive first if it were taken.
  logind.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
              g_variant_new("(b)", FALSE));
  // The argument is TRUE before the machine sleeps and FALSE when it wakes, so only this one gives
  // a reason.
  logind.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
              g_variant_new("(b)", TRUE));
  EXPECT_EQ(log.wait_for(1), (R{LockReason::Sleep}));

  // Two near misses precede the real Lock: the session becoming active, and a Lock for some other
  // session.
  logind.emit(SESSION_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
              properties_changed("org.freedesktop.login1.Session", true));
  logind.emit("/org/freedesktop/login1/session/_99", "org.freedesktop.login1.Session", "Lock", nullptr);
  logind.emit(SESSION_PATH, "org.freedesktop.login1.Session", "Lock", nullptr);
  EXPECT_EQ(log.wait_for(2), (R{LockReason::Sleep, LockReason::ScreenLocked}));

  // Again two near misses: the right path with another interface named in the body, then the right
  // body on another session's path. Only the third, this session turning inactive, adds
  // UserSwitched.
  logind.emit(SESSION_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
              properties_changed("org.freedesktop.login1.User", false));
  logind.emit("/org/freedesktop/login1/session/_99", "org.freedesktop.DBus.Properties", "PropertiesChanged",
              properties_changed("org.freedesktop.login1.Session", false));
  logind.emit(SESSION_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
              properties_changed("org.freedesktop.login1.Session", false));
  EXPECT_EQ(log.wait_for(3), (R{LockReason::Sleep, LockReason::ScreenLocked, LockReason::UserSwitched}));

  // FALSE reports that the screen saver stopped and adds nothing; TRUE adds ScreenLocked.
  screen_saver.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
                    g_variant_new("(b)", FALSE));
  screen_saver.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
                    g_variant_new("(b)", TRUE));
  EXPECT_EQ(log.wait_for(4), (R{LockReason::Sleep, LockReason::ScreenLocked, LockReason::UserSwitched,
                                LockReason::ScreenLocked}));
  // The same pair under the GNOME path and interface. It adds a second ScreenLocked, so equal
  // reasons in a row are each handed over.
  screen_saver.emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", g_variant_new("(b)", FALSE));
  screen_saver.emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", g_variant_new("(b)", TRUE));
  EXPECT_EQ(log.wait_for(5), (R{LockReason::Sleep, LockReason::ScreenLocked, LockReason::UserSwitched,
                                LockReason::ScreenLocked, LockReason::ScreenLocked}));
}

TEST_F(LockSignalsTest, WithoutLogindOrASessionBusWhatCanBeWatchedIs) {
  ReasonLog log;
  // The session address names a socket that isn't there. That failure must not stop the watch on
  // the system bus.
  auto watch = watch_lock_signals_dbus({system_bus.address(), std::string("unix:path=/nonexistent/bus")},
                                       log.handler());
  // The login manager appears after the watch started.
  test::BusPeer logind(system_bus.address());
  // The name had no owner when the watch began, so the subscription has to work for an owner that
  // comes later. No session object is exported either; PrepareForSleep comes from the manager's
  // own path.
  ASSERT_TRUE(logind.own_name("org.freedesktop.login1"));
  logind.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
              g_variant_new("(b)", TRUE));
  EXPECT_EQ(log.wait_for(1), (std::vector<LockReason>{LockReason::Sleep}));
}

TEST_F(LockSignalsTest, NoBusAtAllStillStarts) {
  ReasonLog log;
  auto watch = watch_lock_signals_dbus({std::string("unix:path=/nonexistent/a"), std::string("unix:path=/nonexistent/b")},
                                       log.handler());
  // With neither bus reachable the caller still gets a watch object, not null.
  EXPECT_TRUE(watch != nullptr);
}

TEST_F(LockSignalsTest, ASignalLocksTheApplicationThroughTheSetUpHook) {
  test::BusPeer logind(system_bus.address());
  ASSERT_TRUE(logind.own_name("org.freedesktop.login1"));
  logind.export_login_manager(SESSION_PATH);

  test::TempDir home;
  test::CoreDoubles doubles;
  SetupOptions options;
  options.home = home.path();
  options.start_timers = false;
  // The starter carries the private addresses into setup_app, so the application listens to these
  // buses and not to the machine's own.
  options.start_lock_signals = dbus_lock_signal_starter({system_bus.address(), session_bus.address()});
  auto app = setup_app(doubles.services(), options);
  ASSERT_TRUE(app.has_value());
  (*app)->db.db = test::open_memory_db();

  logind.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
              g_variant_new("(b)", TRUE));
  // No page answers here: the lock comes once the handover's bound has passed.
  ASSERT_TRUE(doubles.events.wait_for(2));
  // Two events are expected in this order: "locking" first, then "locked" carrying the reason as
  // the text "sleep".
  auto events = doubles.events.events();
  EXPECT_EQ(events[0].first, "locking");
  EXPECT_EQ(events[1].first, "locked");
  EXPECT_EQ(events[1].second, Json("sleep"));
  // The slot is read under its mutex because the lock may run on another thread. An open database
  // was put there above, so null means the lock closed it.
  std::lock_guard lock((*app)->db.mutex);
  EXPECT_EQ((*app)->db.db, nullptr);
}

}  // namespace
}  // namespace orrimel
