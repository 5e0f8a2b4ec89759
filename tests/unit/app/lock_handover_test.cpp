// The page's handover before a lock it did not ask for: the "locking"
// request, the page's last draft saves arriving while the lock waits (so
// the wait holds no database lock), the bound on a page that does not
// answer, and one request for several locks at once.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/state.h"
#include "support/core_fixture.h"
#include "support/job_queue.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using std::chrono::steady_clock;
using test::exec;
using test::text;

// The thread that serves the page's calls, as the main thread does.
class PageThread {
 public:
  PageThread() : thread_([this] { jobs_.run(); }) {}
  ~PageThread() {
    jobs_.post({});
    thread_.join();
  }
  void post(std::function<void()> job) { jobs_.post(std::move(job)); }

 private:
  test::JobQueue jobs_;
  std::thread thread_;
};

class LockHandoverTest : public test::UnlockedAppTest {
 protected:
  void SetUp() override {
    UnlockedAppTest::SetUp();
    exec(app_db(), "INSERT INTO contacts (id, first_name) VALUES (1, 'Ann'); "
                   "INSERT INTO notes (id, contact_id, body) VALUES (5, 1, '')");
  }
  void TearDown() override {
    wait_for_lock_threads();
    doubles.events.page = nullptr;
  }

  // A page with an open editor that holds `typed`: on "locking" its last
  // draft save goes to the page thread, then the answer (`answer` maps the
  // request's number to the one sent).
  void page_with_editor(std::string typed, std::function<Json(const Json&)> answer = [](const Json& r) { return r; }) {
    doubles.events.page = [this, typed, answer](const std::string& event, const Json& payload) {
      if (event != "locking") return;
      page.post([this, typed, answer, payload] {
        saves.push_back(call("save_note_draft", Json{{"id", 5}, {"body", typed}}).has_value());
        (void)call("handed_over", Json{{"request", answer(payload)}});
      });
    };
  }

  std::optional<std::string> stored_body() {
    Db reopened = test::open_test_db(path);
    return text(reopened, "SELECT body FROM notes WHERE id = 5");
  }

  bool is_locked() {
    std::lock_guard lock(app.db.mutex);
    return app.db.db == nullptr;
  }

  void wait_for_lock_threads() {
    std::unique_lock lock(app.lock_threads_mutex);
    app.lock_threads_done.wait(lock, [&] { return app.lock_threads_running == 0; });
  }

  PageThread page;
  std::vector<bool> saves;
};

TEST_F(LockHandoverTest, EveryUnaskedLockTakesTheTextTheEditorHeld) {
  const std::pair<const char*, std::optional<LockReason>> rows[] = {
      {"sleep", LockReason::Sleep},        {"screen_locked", LockReason::ScreenLocked},
      {"user_switched", LockReason::UserSwitched}, {"idle", LockReason::Idle},
      {"quit", std::nullopt},
  };
  size_t n = 0;
  for (const auto& [name, reason] : rows) {
    SCOPED_TRACE(name);
    if (n > 0) test::place_db(app, test::open_test_db(path));
    std::string typed = std::string("Typed up to the ") + name;
    page_with_editor(typed);
    std::promise<Json> after;
    start_lock_thread(app, reason, [&] { after.set_value(doubles.events.payloads("locked").back()); });
    // The end of the quit path runs after the lock and its event.
    EXPECT_EQ(after.get_future().get(), reason ? Json(lock_reason_text(*reason)) : Json(nullptr));
    ++n;
    auto events = doubles.events.events();
    ASSERT_EQ(events.size(), 2 * n);
    EXPECT_EQ(events[2 * n - 2], std::make_pair(std::string("locking"), Json(n)));
    EXPECT_EQ(events[2 * n - 1].first, "locked");
    ASSERT_EQ(saves, std::vector<bool>(n, true)) << "a last save answered an error";
    EXPECT_TRUE(is_locked());
    // The lock committed the handed-over draft into the note.
    EXPECT_EQ(stored_body(), typed);
  }
}

TEST_F(LockHandoverTest, APageThatDoesNotAnswerItsRequestDelaysTheLockByTheBoundOnly) {
  struct Row {
    const char* what;
    std::function<void()> page;
  };
  const Row rows[] = {
      {"no answer", [] {}},
      {"an answer to an earlier request",
       [&] { page_with_editor("late", [](const Json& r) { return Json(r.get<uint64_t>() - 1); }); }},
      {"an answer to a request not sent",
       [&] { page_with_editor("late", [](const Json& r) { return Json(r.get<uint64_t>() + 1); }); }},
  };
  bool first = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!first) test::place_db(app, test::open_test_db(path));
    first = false;
    doubles.events.page = nullptr;
    row.page();
    auto started = steady_clock::now();
    lock_after_handover(app, LockReason::Sleep);
    auto waited = steady_clock::now() - started;
    EXPECT_TRUE(is_locked());
    EXPECT_GE(waited, LOCK_HANDOVER_BOUND - std::chrono::milliseconds(50));
    // Generous for a loaded machine; a page never holds the lock longer.
    EXPECT_LT(waited, LOCK_HANDOVER_BOUND + std::chrono::seconds(10));
    EXPECT_EQ(doubles.events.payloads("locked").back(), Json("sleep"));
  }
}

TEST_F(LockHandoverTest, LocksArrivingTogetherAskThePageOnceAndLockOnce) {
  page_with_editor("all at once");
  std::vector<std::thread> threads;
  for (LockReason reason : {LockReason::Sleep, LockReason::ScreenLocked, LockReason::UserSwitched, LockReason::Idle}) {
    threads.emplace_back([&, reason] { lock_after_handover(app, reason); });
    start_lock_thread(app, reason);
  }
  for (auto& t : threads) t.join();
  wait_for_lock_threads();
  EXPECT_EQ(doubles.events.payloads("locking").size(), 1u);
  EXPECT_EQ(doubles.events.payloads("locked").size(), 1u);
  EXPECT_EQ(stored_body(), "all at once");
}

TEST_F(LockHandoverTest, WhileLockedNothingIsAskedOrSent) {
  lock();
  auto before = doubles.events.events().size();
  page_with_editor("never");
  auto started = steady_clock::now();
  lock_after_handover(app, LockReason::ScreenLocked);
  lock_with_reason(app, LockReason::Idle);
  EXPECT_LT(steady_clock::now() - started, LOCK_HANDOVER_BOUND);
  EXPECT_EQ(doubles.events.events().size(), before);
  EXPECT_TRUE(saves.empty());
}

TEST_F(LockHandoverTest, HandedOverReadsItsRequestNumber) {
  const std::pair<Json, const char*> rows[] = {
      {Json::object(),
       "invalid args `request` for command `handed_over`: command handed_over missing required key request"},
      {Json{{"request", "1"}}, "invalid args `request` for command `handed_over`: invalid type: string \"1\", expected u64"},
      {Json{{"request", -1}}, "invalid args `request` for command `handed_over`: invalid value: integer `-1`, expected u64"},
  };
  for (const auto& [args, error] : rows) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(call("handed_over", args), Reply(fail(error)));
  }
  // A number no request had answers null and changes nothing, locked or not.
  EXPECT_EQ(call("handed_over", Json{{"request", 12}}), Reply(Json(nullptr)));
  lock();
  EXPECT_EQ(call("handed_over", Json{{"request", 1}}), Reply(Json(nullptr)));
}

}  // namespace
}  // namespace orrimel
