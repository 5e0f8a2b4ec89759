// Test support for the record commands: an AppState with the platform
// doubles and an unlocked, keyed test database in its slot; calls go
// through dispatch_command.
//
//   class MyTest : public orrimel::test::RecordsTest {};
//   TEST_F(MyTest, Something) {
//     int64_t id = ok("create_client", {{"firstName", "Ann"}}).get<int64_t>();
//     EXPECT_EQ(error("client", {{"id", 999}}), translate("db.clientGoneBin"));
//     EXPECT_EQ(count("SELECT count(*) FROM contacts"), 1);
//   }
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "app/state.h"
#include "base/json.h"
#include "platform/desktop.h"
#include "support/core_fixture.h"
#include "support/scripted_panels.h"
#include "support/scripted_prompt.h"
#include "support/store_fixture.h"

namespace orrimel::test {

// A file manager that only records what it was asked to show.
class RecordingDesktop final : public Desktop {
 public:
  std::optional<std::string> reveal_file(const std::string& path) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(path);
    return std::nullopt;
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

class RecordsTest : public ::testing::Test {
 protected:
  RecordsTest();

  // The answer of a command that must succeed (a test failure otherwise).
  Json ok(const std::string& name, Json args = Json::object());
  // The error text of a command that must fail (a test failure otherwise).
  std::string error(const std::string& name, Json args = Json::object());

  // The database in the slot, for direct checks.
  Db& db();
  int64_t count(std::string_view sql) { return test::count(db(), sql); }
  std::optional<std::string> text(std::string_view sql) { return test::text(db(), sql); }
  void exec(std::string_view sql) { test::exec(db(), sql); }
  int64_t change_log_entries() { return count("SELECT count(*) FROM change_log"); }

  TempDir dir;
  CoreDoubles doubles;
  // The device-owner prompt of commands that ask first (approves unless told otherwise).
  ScriptedPrompt prompt;
  // The open panels of commands that ask for a place (cancel unless told).
  ScriptedPanels panels;
  // The file manager: every path shown, in order.
  RecordingDesktop desktop;
  AppState app{dir.path(), services_with_prompt(), std::nullopt};

 private:
  Services services_with_prompt() {
    Services s = doubles.services();
    s.prompt = &prompt;
    s.panels = &panels;
    s.desktop = &desktop;
    return s;
  }
};

}  // namespace orrimel::test
