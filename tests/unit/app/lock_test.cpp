/*
 * Drives the app's lock through its different entries: the "lock" command, lock_app,
 * lock_with_reason and start_lock_thread. A test unlocks by placing an in-memory database in
 * app.db.db, locks, then reads the emptied slot and the events the doubles recorded. The lock
 * command and lock_app send only "locked", while lock_with_reason first sends "locking" to ask the
 * page for its handover. Locking an app that is already locked sends nothing, so racing locks give
 * one event.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "app/router.h"
#include "app/state.h"
#include "base/messages.h"
#include "db/db.h"
#include "support/core_fixture.h"

namespace orrimel {
namespace {

using test::call_command;

// Member order matters: app is built from home and doubles, and as the last member it is destroyed
// first, while the services its lock threads use still exist.
struct LockTest : ::testing::Test {
  test::TempDir home;
  test::CoreDoubles doubles;
  AppState app{home.path(), doubles.services(), std::nullopt};

  // The page answers every handover at once.
  LockTest() { test::answer_handovers(app, doubles.events); }

  // Takes the database mutex because a lock on another thread may be emptying the slot.
  bool is_locked() {
    std::lock_guard lock(app.db.mutex);
    return app.db.db == nullptr;
  }
};

TEST_F(LockTest, StartsLockedWithTheStartValues) {
  EXPECT_TRUE(is_locked());
  EXPECT_EQ(app.database_path, home.path() / "orrimel.db");
  EXPECT_EQ(app.activity.auto_lock_minutes, 10u);
  EXPECT_EQ(app.activity.last_activity, doubles.clock.now());
  EXPECT_FALSE(app.last_backup.last_change_id.has_value());
  EXPECT_FALSE(app.last_backup.last_error.has_value());
}

TEST_F(LockTest, LockCommandClosesTheDatabaseAndSendsNull) {
  app.db.db = test::open_memory_db();
  auto reply = call_command(app, "lock");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, Reply(Json(nullptr)));
  EXPECT_TRUE(is_locked());
  auto events = doubles.events.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "locked");
  EXPECT_TRUE(events[0].second.is_null());
  EXPECT_EQ(with_db(app, [](Db&) -> Reply { return Json(1); }).error(), "Orrimel is locked.");
  // A command that never needs the database still answers.
  auto info = call_command(app, "app_info");
  ASSERT_TRUE(info.has_value() && info->has_value());
}

TEST_F(LockTest, LockWhileLockedAnswersNullAndSendsNothing) {
  auto reply = call_command(app, "lock");
  EXPECT_EQ(*reply, Reply(Json(nullptr)));
  lock_app(app, std::nullopt);  // quitting while locked
  lock_with_reason(app, LockReason::Sleep);
  EXPECT_TRUE(doubles.events.events().empty());
}

TEST_F(LockTest, EachReasonHasItsPayload) {
  const std::pair<LockReason, const char*> rows[] = {{LockReason::Sleep, "sleep"},
                                                     {LockReason::ScreenLocked, "screen_locked"},
                                                     {LockReason::UserSwitched, "user_switched"},
                                                     {LockReason::Idle, "idle"}};
  // Events pile up over the rows, two for each lock. In the second row n becomes 2, so "locking"
  // is at index 2 * 2 - 2 = 2 and "locked" at 3.
  size_t n = 0;
  for (const auto& [reason, text] : rows) {
    SCOPED_TRACE(text);
    EXPECT_STREQ(lock_reason_text(reason), text);
    EXPECT_EQ(lock_reason_from_text(text), reason);
    app.db.db = test::open_memory_db();
    lock_with_reason(app, reason);
    auto locked = doubles.events.payloads("locked");
    ASSERT_EQ(locked.size(), ++n);
    EXPECT_EQ(locked.back(), Json(text));
    // The page was asked for its handover first.
    EXPECT_EQ(doubles.events.events().at(2 * n - 2).first, "locking");
  }
}

// The match is exact: neither another case nor a trailing space is accepted.
TEST(LockReasonTest, OtherTextsNameNoReason) {
  for (const char* text : {"", "Sleep", "sleep ", "locked", "null"}) EXPECT_FALSE(lock_reason_from_text(text));
}

TEST_F(LockTest, SimultaneousLocksSendExactlyOneEvent) {
  for (int round = 0; round < 20; ++round) {
    app.db.db = test::open_memory_db();
    std::vector<std::thread> threads;
    const LockReason reasons[] = {LockReason::Sleep, LockReason::ScreenLocked, LockReason::Idle,
                                  LockReason::UserSwitched};
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        // Of the eight threads only i = 4 uses the command; the others call lock_app, with i = 5
        // wrapping round to reasons[1].
        if (i % 5 == 4) {
          (void)call_command(app, "lock");
        } else {
          lock_app(app, reasons[i % 4]);
        }
      });
    }
    for (auto& t : threads) t.join();
    // The record is not cleared between rounds, so each round may add one event: round 0 ends with
    // 1, round 19 with 20.
    ASSERT_EQ(doubles.events.events().size(), static_cast<size_t>(round + 1));
  }
}

TEST_F(LockTest, LockWaitsForACommandHoldingTheDatabase) {
  app.db.db = test::open_memory_db();
  std::promise<void> holding;
  std::promise<void> release;
  std::thread command([&] {
    (void)with_db(app, [&](Db&) -> Reply {
      // Signalled from inside with_db, so the locker starts only once the command has the
      // database.
      holding.set_value();
      release.get_future().wait();
      return Json(nullptr);
    });
  });
  holding.get_future().wait();
  std::thread locker([&] { lock_app(app, LockReason::Idle); });
  // No event can be out yet, however far the locker has got, because the command keeps the
  // database until release is set.
  EXPECT_TRUE(doubles.events.events().empty());
  release.set_value();
  command.join();
  locker.join();
  EXPECT_TRUE(is_locked());
  EXPECT_EQ(doubles.events.events().size(), 1u);
}

TEST_F(LockTest, LockThreadsRunTheLock) {
  app.db.db = test::open_memory_db();
  start_lock_thread(app, LockReason::ScreenLocked);
  start_lock_thread(app, LockReason::Sleep);
  ASSERT_TRUE(doubles.events.wait_for(2));
  // The state's destructor waits for both threads; one asked the page and
  // sent the event.
}

TEST_F(LockTest, LockedTextFollowsTheLocale) {
  ASSERT_TRUE(call_command(app, "set_locale", Json{{"locale", "fr"}})->has_value());
  std::string fr = translate("locked");
  EXPECT_EQ(with_db(app, [](Db&) -> Reply { return Json(1); }).error(), fr);
  // translate takes no app, so the locale outlives this test's state; going back to English keeps
  // the fixed English texts in other tests valid.
  ASSERT_TRUE(call_command(app, "set_locale", Json{{"locale", "en-GB"}})->has_value());
}

}  // namespace
}  // namespace orrimel
