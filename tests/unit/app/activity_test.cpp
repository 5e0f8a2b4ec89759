/*
 * Checks when an idle app locks itself, using a fake clock so that minutes pass without real
 * waiting. Most of the cases call the idle check by hand after moving the clock; the last one
 * starts the app's timer threads and waits for the lock to come from them. Locking shows up as two
 * events, the page's handover and then the reason.
 */
#include <gtest/gtest.h>

#include "app/activity.h"
#include "app/backup_step.h"
#include "app/setup.h"
#include "app/state.h"
#include "db/db.h"
#include "support/core_fixture.h"

namespace orrimel {
namespace {

using namespace std::chrono_literals;
using test::call_command;

TEST(IdleSecondsTest, WholeSecondsSaturatingAtZero) {
  const MonoInstant t{100s};
  EXPECT_EQ(idle_seconds(t, t), 0u);
  // A present moment earlier than the last activity counts as no idle time instead of wrapping
  // round to a huge unsigned number.
  EXPECT_EQ(idle_seconds(t, t - 1s), 0u);
  // Part seconds are cut off, not rounded: 59,999 ms is still 59.
  EXPECT_EQ(idle_seconds(t, t + 59999ms), 59u);
  EXPECT_EQ(idle_seconds(t, t + 60s), 60u);
}

struct ActivityTest : ::testing::Test {
  test::TempDir home;
  test::CoreDoubles doubles;
  AppState app{home.path(), doubles.services(), std::nullopt};

  // The page answers every handover at once.
  ActivityTest() { test::answer_handovers(app, doubles.events); }

  // Fills the slot directly without the unlock command, so the minutes and the last activity have
  // to be set here as well.
  void unlock(uint64_t minutes) {
    app.db.db = test::open_memory_db();
    std::lock_guard lock(app.activity_mutex);
    app.activity.auto_lock_minutes = minutes;
    app.activity.last_activity = app.now();
  }
  bool is_locked() {
    std::lock_guard lock(app.db.mutex);
    return app.db.db == nullptr;
  }
  // Moves the clock on and runs one idle check; answers whether it locked.
  bool locked_after(std::chrono::milliseconds d) {
    doubles.clock.advance(d);
    idle_check(app);
    return is_locked();
  }
};

TEST_F(ActivityTest, LocksWithIdleOnceTheMinutesHavePassed) {
  unlock(1);
  EXPECT_FALSE(locked_after(59s));
  // The limit is inclusive: 59 s plus 1 s is exactly the one minute allowed, and that locks.
  EXPECT_TRUE(locked_after(1s));
  auto events = doubles.events.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "locking");  // the page's handover first
  EXPECT_EQ(events[1].second, Json("idle"));
  // A second check on a locked app must not send the events again, so the count stays at two.
  idle_check(app);  // locked: nothing more
  EXPECT_EQ(doubles.events.events().size(), 2u);
}

TEST_F(ActivityTest, StillHereMovesTheIdleLock) {
  unlock(1);
  // The call comes 55 s after unlocking and restarts the count. The next check is 114 s after
  // unlocking but only 59 s after the call, so the app stays open; one more second locks it.
  doubles.clock.advance(55s);
  EXPECT_EQ(*call_command(app, "still_here"), Reply(Json(nullptr)));
  EXPECT_FALSE(locked_after(59s));
  EXPECT_TRUE(locked_after(1s));
}

TEST_F(ActivityTest, StillHereWhileLockedAnswersNull) {
  doubles.clock.advance(5s);
  EXPECT_EQ(*call_command(app, "still_here"), Reply(Json(nullptr)));
  // The call succeeds without a database and still records the time, here 5 s after the start.
  std::lock_guard lock(app.activity_mutex);
  EXPECT_EQ(app.activity.last_activity, doubles.clock.now());
}

TEST_F(ActivityTest, BackupIfUnlockedSkipsWhileLocked) {
  EXPECT_EQ(backup_if_unlocked(app, BackupMode::Periodic).kind, BackupOutcome::Kind::Skipped);
}

TEST(TimerThreadsTest, TheIdleWatcherLocksThroughItsLoop) {
  test::TempDir home;
  test::CoreDoubles doubles;
  SetupOptions options;
  options.home = home.path();
  auto app = setup_app(doubles.services(), options);
  ASSERT_TRUE(app.has_value());
  AppState& state = **app;
  EXPECT_EQ(state.timer_threads.size(), 3u);
  // Taken before the slot is filled, so the minute is measured from a moment the test knows.
  const MonoInstant unlocked_at = doubles.clock.now();
  {
    // The timer threads already run, so the database, the minutes and the last activity are set
    // while both locks are held.
    std::lock_guard lock(state.db.mutex);
    state.db.db = test::open_memory_db();
    std::lock_guard activity(state.activity_mutex);
    state.activity.auto_lock_minutes = 1;
    state.activity.last_activity = unlocked_at;
  }
  // The page's handover is asked for first; no page answers here.
  ASSERT_TRUE(doubles.events.wait_for(2));
  EXPECT_EQ(doubles.events.events()[0].first, "locking");
  EXPECT_EQ(doubles.events.events()[1].second, Json("idle"));
  // At least a minute, not exactly one, because the clock may have moved further by the time it is
  // read.
  EXPECT_GE(doubles.clock.now() - unlocked_at, 60s);
  // Destroying the state stops and joins the timer threads.
}

}  // namespace
}  // namespace orrimel
