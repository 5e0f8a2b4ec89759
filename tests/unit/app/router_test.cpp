/*
 * Checks the path of a command from its name and arguments to its reply: argument reading alone,
 * then the router on a state with no database open, then database access, and last the threads
 * that carry the work. Most cases are table rows whose expected text is compared whole, so a
 * change in the wording of a reply shows up here. Because the fixture starts with an empty
 * database slot, a command whose arguments were read well can still answer that the app is locked.
 * The dispatch and pool tests build their own command table and runtime, so they depend on no real
 * command.
 */
#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

#include "app/router.h"
#include "app/state.h"
#include "app/thread_pool.h"
#include "base/messages.h"
#include "db/db.h"
#include "support/core_fixture.h"

namespace orrimel {
namespace {

using test::call_command;
using test::call_command_raw;

// The order of the members matters: app is built from the path of home and the services of
// doubles, so both must exist before it and outlive it.
struct RouterTest : ::testing::Test {
  test::TempDir home;
  test::CoreDoubles doubles;
  AppState app{home.path(), doubles.services(), std::nullopt};
};

TEST_F(RouterTest, UnknownNamesAnswerFalse) {
  // Names match exactly, with no trimming and no folding of case. An unknown name gives an empty
  // optional instead of an error reply, so a caller can tell it from a command that ran and
  // failed.
  for (const std::string name : {"Lock", "LOCK", "lock ", " lock", "app_info\n", "", "no_such_command"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(call_command(app, name).has_value());
  }
}

TEST_F(RouterTest, CoreCommandsAreRouted) {
  for (const std::string name : {"lock", "still_here", "app_info", "system_locale"}) {
    SCOPED_TRACE(name);
    auto reply = call_command(app, name);
    // There are two layers to check: the optional says whether the router knew the name, and the
    // reply inside says whether the command succeeded. The first is an ASSERT because the next
    // line dereferences it.
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->has_value());
  }
}

// The reader's texts, one row per way an argument can fail to be read.
struct ArgCase {
  // Shown with a failure through SCOPED_TRACE, so a row can be found by this text.
  const char* what;
  // Has to equal one of the names read_with compares against, which include optional_string too.
  const char* reader;  // integer, unsigned, string, boolean, integers, strings, object, optional_integer
  const char* args;    // JSON text of the arguments
  // Holds only what follows the shared prefix; the loop puts the prefix in front before comparing.
  const char* error;   // nullptr: the read succeeds
};

// Turns a reader's name into a call of the typed reader, always on the key id, and folds the
// different result types into one, so that a single table can cover them all.
Result<Json> read_with(const Args& args, std::string_view reader) {
  auto as_json = [](auto r) -> Result<Json> {
    if (!r) return fail(r.error());
    return Json(*r);
  };
  // A failed read stays an error, but a good read that found no value becomes JSON null. That is
  // why a missing key and an explicit null both count as success for the optional readers.
  auto as_optional = [](auto r) -> Result<Json> {
    if (!r) return fail(r.error());
    return *r ? Json(**r) : Json(nullptr);
  };
  if (reader == "integer") return as_json(args.integer("id"));
  if (reader == "unsigned") return as_json(args.unsigned_integer("id"));
  if (reader == "string") return as_json(args.string("id"));
  if (reader == "boolean") return as_json(args.boolean("id"));
  if (reader == "integers") return as_json(args.integers("id"));
  if (reader == "strings") return as_json(args.strings("id"));
  if (reader == "object") return args.object("id");
  if (reader == "optional_integer") return as_optional(args.optional_integer("id"));
  if (reader == "optional_string") return as_optional(args.optional_string("id"));
  // A misspelt reader name in a row ends here. Its text lacks the prefix, so it can't pass for an
  // expected error.
  return fail("unknown reader");
}

TEST(ArgsTest, ReaderTexts) {
  const std::string P = "invalid args `id` for command `client`: ";
  // The large numbers sit on the edges of the types. 9223372036854775808 is one above the i64
  // maximum but still fits 64 unsigned bits, so it is reported as an integer with an invalid
  // value. 18446744073709551616 is 2 to the power 64 and fits neither type, so it arrives as a
  // floating point number and is reported as a wrong type. A whole float such as 2.0 is refused as
  // well, not converted.
  const ArgCase cases[] = {
      {"missing key", "integer", R"({})", "command client missing required key id"},
      {"not an object", "integer", R"([1])", "command client missing required key id"},
      {"key in other case", "integer", R"({"ID": 1})", "command client missing required key id"},
      {"string for integer", "integer", R"({"id": "5"})", R"(invalid type: string "5", expected i64)"},
      {"fraction", "integer", R"({"id": 1.5})", "invalid type: floating point `1.5`, expected i64"},
      {"whole float", "integer", R"({"id": 2.0})", "invalid type: floating point `2.0`, expected i64"},
      {"null for required", "integer", R"({"id": null})", "invalid type: null, expected i64"},
      {"boolean for integer", "integer", R"({"id": true})", "invalid type: boolean `true`, expected i64"},
      {"array for integer", "integer", R"({"id": [1]})", "invalid type: sequence, expected i64"},
      {"beyond i64", "integer", R"({"id": 9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"beyond 64 bits", "integer", R"({"id": 18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected i64"},
      {"i64 max", "integer", R"({"id": 9223372036854775807})", nullptr},
      {"i64 min", "integer", R"({"id": -9223372036854775808})", nullptr},
      {"negative unsigned", "unsigned", R"({"id": -1})", "invalid value: integer `-1`, expected u64"},
      {"string for unsigned", "unsigned", R"({"id": "5"})", R"(invalid type: string "5", expected u64)"},
      {"u64 max", "unsigned", R"({"id": 18446744073709551615})", nullptr},
      {"unsigned beyond 64 bits", "unsigned", R"({"id": 18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"number for string", "string", R"({"id": 5})", "invalid type: integer `5`, expected a string"},
      {"null for string", "string", R"({"id": null})", "invalid type: null, expected a string"},
      {"escaped string", "boolean", R"({"id": "a\"b"})", R"(invalid type: string "a\"b", expected a boolean)"},
      {"string element", "integers", R"({"id": [1, "2"]})", R"(invalid type: string "2", expected i64)"},
      {"object for array", "strings", R"({"id": {}})", "invalid type: map, expected a sequence"},
      {"array for object", "object", R"({"id": []})", "invalid type: sequence, expected a map"},
      {"optional missing", "optional_integer", R"({})", nullptr},
      {"optional null", "optional_integer", R"({"id": null})", nullptr},
      {"optional wrong type", "optional_integer", R"({"id": "x"})", R"(invalid type: string "x", expected i64)"},
      {"optional string number", "optional_string", R"({"id": 1})", "invalid type: integer `1`, expected a string"},
      {"extra keys ignored", "integer", R"({"id": 7, "other": "x"})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Call call;
    call.name = "client";
    call.args = Json::parse(c.args);
    Args args("client", call);
    auto got = read_with(args, c.reader);
    if (c.error == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so error() is not asked of
      // a successful read.
      EXPECT_TRUE(got.has_value()) << got.error();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), P + c.error);
    }
  }
}

// Complements the table of texts, which looks only at whether a read succeeds. The results are
// dereferenced unchecked because each key holds the type its reader wants.
TEST(ArgsTest, ReadValues) {
  Call call;
  call.args = Json::parse(R"({"a": -3, "b": [1, 2], "c": ["x"], "d": {"k": 1}, "e": false, "f": "t"})");
  Args args("x", call);
  EXPECT_EQ(*args.integer("a"), -3);
  EXPECT_EQ(*args.integers("b"), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(*args.strings("c"), (std::vector<std::string>{"x"}));
  EXPECT_EQ((*args.object("d"))["k"], 1);
  EXPECT_EQ(*args.boolean("e"), false);
  // The star removes only the result layer; what remains is still an optional, hence the
  // comparison with one.
  EXPECT_EQ(*args.optional_string("f"), std::optional<std::string>("t"));
  // The call was given JSON arguments and no bytes body, so there is no raw body to point to.
  EXPECT_EQ(args.raw(), nullptr);
}

// The text the page receives for a call, as the shell makes it: the
// not-found text when the router does not know the name, else the reply's.
std::string page_text(AppState& app, const std::string& name, std::optional<Json> args) {
  // Without JSON arguments the call goes out with a three-byte body and one header, which is how a
  // row asks for a bytes payload.
  std::optional<Reply> reply = args ? call_command(app, name, *args)
                                    : call_command_raw(app, name, RawBody{{1, 2, 3}, {{"x-file-name", "a"}}});
  if (!reply) return command_not_found_text(name);
  // The leading word keeps a success apart from the error texts, so a command that unexpectedly
  // works shows its answer in the failed comparison.
  if (reply->has_value()) return "answered " + (*reply)->dump();
  return reply->error();
}

// The rows also fix the order of the checks: first the name, then the arguments, then the lock.
// The state is locked throughout, yet client with the id "5" answers with the argument text, and
// only a readable id gets as far as the locked answer.
TEST_F(RouterTest, FailuresBeforeTheCommandsWorkThroughDispatch) {
  const std::string LOCALE = "invalid args `locale` for command `set_locale`: ";
  const std::string ID = "invalid args `id` for command `client`: ";
  const std::string MINUTES = "invalid args `minutes` for command `set_auto_lock_minutes`: ";
  struct Row {
    const char* what;
    std::string name;
    const char* args;  // JSON text; nullptr: a bytes payload
    // The whole text, unlike in ArgCase, since the not-found and locked answers have no argument
    // prefix.
    std::string text;
  };
  // The not-found text repeats the name as it was received. For the name with a trailing space
  // this gives two spaces before "not found", and both belong there.
  const Row rows[] = {
      {"unknown name", "no_such_command", "{}", "Command no_such_command not found"},
      {"wrong case", "Set_locale", R"({"locale": "de"})", "Command Set_locale not found"},
      {"trailing space", "set_locale ", R"({"locale": "de"})", "Command set_locale  not found"},
      {"missing key", "set_locale", "{}", LOCALE + "command set_locale missing required key locale"},
      {"key in other case", "client", R"({"ID": 1})", ID + "command client missing required key id"},
      {"arguments not an object", "set_locale", R"(["de"])", LOCALE + "command set_locale missing required key locale"},
      {"integer for a string", "set_locale", R"({"locale": 5})", LOCALE + "invalid type: integer `5`, expected a string"},
      {"null for a string", "set_locale", R"({"locale": null})", LOCALE + "invalid type: null, expected a string"},
      {"string for an integer", "client", R"({"id": "5"})", ID + R"(invalid type: string "5", expected i64)"},
      {"fraction", "client", R"({"id": 1.5})", ID + "invalid type: floating point `1.5`, expected i64"},
      {"beyond signed 64 bits", "client", R"({"id": 9223372036854775808})",
       ID + "invalid value: integer `9223372036854775808`, expected i64"},
      {"negative for an unsigned", "set_auto_lock_minutes", R"({"minutes": -1})",
       MINUTES + "invalid value: integer `-1`, expected u64"},
      {"beyond 64 bits", "set_auto_lock_minutes", R"({"minutes": 18446744073709551616})",
       MINUTES + "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"bytes payload", "set_locale", nullptr,
       LOCALE + "command set_locale expected a value for key locale but the IPC call used a bytes payload"},
      // Readable arguments reach the command, which then answers locked.
      {"readable integer", "client", R"({"id": 1})", "Orrimel is locked."},
      {"extra keys ignored", "set_auto_lock_minutes", R"({"minutes": 5, "other": "x"})", "Orrimel is locked."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::optional<Json> args;
    // Left empty for a null args, which makes page_text send the bytes payload.
    if (row.args != nullptr) args = Json::parse(row.args);
    EXPECT_EQ(page_text(app, row.name, args), row.text);
  }
  // No failed set_locale changed the locale.
  EXPECT_EQ(current_locale(), "en-GB");
}

// With an empty slot the operation must not be called at all; the flag proves that, since the
// error text alone would not.
TEST_F(RouterTest, WithDbAnswersLockedWhileTheSlotIsEmpty) {
  bool ran = false;
  auto locked = with_db(app, [&](Db&) -> Reply {
    ran = true;
    return Json(1);
  });
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error(), "Orrimel is locked.");
  EXPECT_FALSE(ran);

  // Fills the slot directly, without going through an unlock. The plain pointer is kept to show
  // that the operation gets this very database.
  app.db.db = test::open_memory_db();
  Db* open = app.db.db.get();
  auto answered = with_db(app, [&](Db& db) -> Reply {
    EXPECT_EQ(&db, open);
    // The lock is held for the whole operation.
    EXPECT_FALSE(app.db.mutex.try_lock());
    return Json("ok");
  });
  EXPECT_EQ(answered, Reply(Json("ok")));
  // An error from the operation itself comes back unchanged, not replaced by the locked text.
  auto failed = with_db(app, [&](Db&) -> Reply { return fail("no"); });
  EXPECT_EQ(failed.error(), "no");
  // Succeeds only if with_db has let go of the mutex, here after an operation that failed. A
  // successful try_lock takes it, so it has to be unlocked again.
  EXPECT_TRUE(app.db.mutex.try_lock());
  app.db.mutex.unlock();
}

// INT64_MAX shows that the number stays an integer all the way: as a double it would round to
// 9223372036854775808, one too high.
TEST(RespondWithIntegerTest, NumberOrText) {
  EXPECT_EQ(respond_with_integer(Result<int64_t>(-42))->dump(), "-42");
  EXPECT_EQ(respond_with_integer(Result<int64_t>(INT64_MAX))->dump(), "9223372036854775807");
  EXPECT_EQ(respond_with_integer(Result<int64_t>(fail("bad"))).error(), "bad");
}

TEST(DispatchTest, SyncOnTheCallingThreadAsyncOnTheRuntime) {
  test::TempDir home;
  test::CoreDoubles doubles;
  // Declared before app, whose services hold a pointer to it, so that it is destroyed after app.
  ThreadPoolRuntime runtime;
  Services services = doubles.services();
  services.runtime = &runtime;
  AppState app(home.path(), services, std::nullopt);

  CommandTable table;
  // Answers with the id of the thread it runs on, so the reply itself shows where the handler was
  // executed.
  auto thread_id = [](AppState&, const Args&) -> Reply {
    std::ostringstream id;
    id << std::this_thread::get_id();
    return Json(id.str());
  };
  // The same handler is added under two names, so only the Run value can account for a different
  // thread.
  add(table, "sync_cmd", thread_id, Run::Inline);
  add(table, "async_cmd", thread_id, Run::Worker);
  // An exception must not escape from dispatch; its what() text becomes the error of the reply.
  add(table, "throws", [](AppState&, const Args&) -> Reply { throw std::runtime_error("boom"); }, Run::Inline);

  std::ostringstream here;
  here << std::this_thread::get_id();
  // Serves inline and worker commands alike: get() blocks until respond has delivered the reply,
  // which also keeps the captured promise in scope until then.
  auto run = [&](const std::string& name) {
    std::promise<Reply> answer;
    Call call;
    call.name = name;
    call.args = Json::object();
    call.respond = [&](Reply r) { answer.set_value(std::move(r)); };
    // The returned bool tells only that the name is in the table. The reply, even a failed one,
    // comes through respond.
    EXPECT_TRUE(dispatch_command_in(table, app, std::move(call)));
    return answer.get_future().get();
  };
  EXPECT_EQ(*run("sync_cmd"), here.str());
  EXPECT_NE(*run("async_cmd"), here.str());
  EXPECT_EQ(run("throws").error(), "boom");

  // Has no respond callback, and needs none: an unknown name is reported by the return value
  // alone.
  Call unknown;
  unknown.name = "Sync_cmd";
  EXPECT_FALSE(dispatch_command_in(table, app, std::move(unknown)));
}

TEST(ThreadPoolTest, EveryTaskRunsOnceAndABlockedTaskHoldsUpNoOther) {
  std::atomic<int> ran{0};
  std::promise<void> release;
  // Shared because the lambda below captures it by copy, which a plain future doesn't allow.
  std::shared_future<void> released = release.get_future().share();
  {
    // Lives in an inner block so that its destructor has finished before the count is read. The
    // counter and the future are declared outside because tasks may use them until then.
    ThreadPoolRuntime runtime(4, 4);
    runtime.spawn([released] { released.wait(); });
    std::promise<void> second;
    runtime.spawn([&] { second.set_value(); });
    second.get_future().wait();  // ran although the first task still blocks
    // Each of the 100 rounds queues one task of either kind, 200 in all. They may run on several
    // threads at once, so the counter is atomic.
    for (int i = 0; i < 100; ++i) {
      runtime.spawn([&] { ++ran; });
      runtime.spawn_blocking([&] { ++ran; });
    }
    // Must come before the block ends, or the destructor would wait forever to join the thread of
    // the blocked task.
    release.set_value();
  }  // the destructor runs what is queued, then joins
  EXPECT_EQ(ran.load(), 200);
}

}  // namespace
}  // namespace orrimel
