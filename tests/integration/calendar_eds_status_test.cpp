// How the calendar source reports what it cannot reach: no session bus, no
// calendar service, a bus policy that refuses the service, a service that
// never answers, and its own module that cannot be opened. GLib keeps one session bus per process, so each case runs in
// a child process of its own.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>

#include "calendar/calendar_read.h"
#include "platform/linux/calendar_eds.h"
#include "support/calendar_bus.h"
#include "support/temp_dir.h"

namespace orrimel {
namespace {

using namespace std::chrono_literals;

// Runs `body` in a child process; its gtest failures become the exit code.
void in_child(const std::function<void()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
}

void expect_status(CalendarAccess expected) {
  EdsCalendarSource source(3000ms);
  auto status = source.status();
  ASSERT_TRUE(status.has_value()) << status.error().text;
  EXPECT_STREQ(calendar_access_text(*status), calendar_access_text(expected));
  EXPECT_EQ(source.request_access(), expected == CalendarAccess::Full);
}

TEST(CalendarServiceStatus, NoSessionBusIsRestricted) {
  in_child([] {
    test::use_no_session_bus();
    expect_status(CalendarAccess::Restricted);
  });
}

TEST(CalendarServiceStatus, NoCalendarServiceIsRestricted) {
  in_child([] {
    test::CalendarBus bus(test::CalendarBus::Service::Missing);
    bus.start();
    expect_status(CalendarAccess::Restricted);
  });
}

TEST(CalendarServiceStatus, ARefusingPolicyIsDenied) {
  in_child([] {
    test::CalendarBus bus(test::CalendarBus::Service::Denied);
    bus.start();
    expect_status(CalendarAccess::Denied);
  });
}

int thread_count() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A service that takes a name of the calendar service and never answers
// anything: its calls are dispatched to a main context nobody runs.
void stand_in_silent(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  GMainContext* never_run = g_main_context_new();  // kept for the life of the child
  g_main_context_push_thread_default(never_run);
  static const GDBusSubtreeVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, gpointer) -> gchar** { return nullptr; },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, gpointer) -> GDBusInterfaceInfo** {
        return nullptr;
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, gpointer*,
         gpointer) -> const GDBusInterfaceVTable* { return nullptr; },
      {nullptr}};
  guint id = g_dbus_connection_register_subtree(bus, "/org/gnome/evolution/dataserver", &vtable, G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                                nullptr, nullptr, nullptr);
  g_main_context_pop_thread_default(never_run);
  ASSERT_NE(id, 0u);
}

TEST(CalendarServiceStatus, AServiceThatNeverAnswersTimesOutAndLeavesNoThread) {
  in_child([] {
    test::CalendarBus bus(test::CalendarBus::Service::Missing);
    bus.start();
    stand_in_silent("org.gnome.evolution.dataserver.Sources5");
    EdsCalendarSource source(700ms);
    auto timed = [](const std::function<void()>& call) {
      auto started = std::chrono::steady_clock::now();
      call();
      return std::chrono::steady_clock::now() - started;
    };
    // The first call brings up GLib's own bus worker.
    auto first = timed([&] {
      auto status = source.status();
      ASSERT_FALSE(status.has_value()) << calendar_access_text(*status);
      EXPECT_TRUE(status.error().timed_out);
    });
    EXPECT_LT(first, 3s);
    const int threads = thread_count();
    EXPECT_LT(timed([&] {
                auto calendars = source.calendars();
                ASSERT_FALSE(calendars.has_value());
                EXPECT_TRUE(calendars.error().timed_out) << calendars.error().text;
              }),
              3s);
    EXPECT_LT(timed([&] {
                auto events = source.events({"cal-work"}, 0, 86400);
                ASSERT_FALSE(events.has_value());
                EXPECT_TRUE(events.error().timed_out);
              }),
              3s);
    // Through the read guard: a read that could not be made in time.
    test::TempDir folder;
    std::atomic<uint64_t> readers{0};
    testing::internal::CaptureStderr();
    auto read = read_chosen_calendars(source, readers, folder.path(), {"cal-work"}, "2025-03-20T00:00:00.000Z",
                                      "2025-03-21T00:00:00.000Z");
    std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->problem, CalendarProblem::Failed);
    EXPECT_FALSE(read->reading);
    EXPECT_EQ(logged, READ_PANIC_LINE);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / CALENDAR_READING_MARKER));
    EXPECT_EQ(list_calendars(source, readers, folder.path()).problem, CalendarProblem::Failed);
    EXPECT_EQ(thread_count(), threads);
  });
}

TEST(CalendarServiceStatus, ACalendarFactoryThatNeverAnswersTimesOut) {
  in_child([] {
    test::CalendarBus bus(test::CalendarBus::Service::Available);
    bus.write_source("cal-work",
                     "[Data Source]\nDisplayName=Work\nEnabled=true\nParent=\n\n[Calendar]\nBackendName=local\n");
    bus.start();
    stand_in_silent("org.gnome.evolution.dataserver.Calendar8");
    EdsCalendarSource source(1500ms);
    auto status = source.status();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, CalendarAccess::Full);
    auto started = std::chrono::steady_clock::now();
    auto events = source.events({"cal-work"}, 0, 86400);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    ASSERT_FALSE(events.has_value());
    EXPECT_TRUE(events.error().timed_out) << events.error().text;
  });
}

// The service's client library lives in a module opened on the first call:
// when it can't be opened, each call fails as one the service couldn't
// answer, so a read and a listing report the calendar's "failed" problem, an
// access request is not granted, and nothing crashes.
TEST(CalendarServiceStatus, AModuleThatCannotBeOpenedFailsEveryCall) {
  EdsCalendarSource source(700ms, "liborrimel-missing.so");
  auto status = source.status();
  ASSERT_FALSE(status.has_value());
  EXPECT_FALSE(status.error().timed_out);
  EXPECT_TRUE(status.error().text.starts_with("the calendar service's library couldn't be loaded")) << status.error().text;
  EXPECT_EQ(source.request_access(), false);
  EXPECT_FALSE(source.calendars().has_value());
  EXPECT_FALSE(source.events({"cal-work"}, 0, 86400).has_value());

  test::TempDir folder;
  std::atomic<uint64_t> readers{0};
  testing::internal::CaptureStderr();
  auto read = read_chosen_calendars(source, readers, folder.path(), {"cal-work"}, "2025-03-20T00:00:00.000Z",
                                    "2025-03-21T00:00:00.000Z");
  auto listing = list_calendars(source, readers, folder.path());
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->problem, CalendarProblem::Failed);
  EXPECT_TRUE(read->events.empty());
  EXPECT_EQ(listing.problem, CalendarProblem::Failed);
  EXPECT_TRUE(listing.calendars.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / CALENDAR_READING_MARKER));
}

}  // namespace
}  // namespace orrimel
