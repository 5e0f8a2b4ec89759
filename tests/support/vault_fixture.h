// Tests of the vault commands through dispatch_command: a temporary HOME
// with the data folder in it, the file secret store and the scripted
// device-owner prompt, and helpers to reach the database in the slot.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/router.h"
#include "app/state.h"
#include "support/core_fixture.h"
#include "support/file_secret_store.h"
#include "support/scripted_prompt.h"

namespace orrimel::test {

// The error text of a reply, or "(succeeded)".
inline std::string error_of(const Reply& reply) { return reply ? "(succeeded)" : reply.error(); }

class VaultTest : public ::testing::Test {
 protected:
  VaultTest();
  ~VaultTest() override;

  // Calls the command and waits for its answer (unknown commands fail the
  // test).
  Reply call(const std::string& name, Json args = Json::object());
  // Calls unlock and expects it to succeed.
  Json unlock_ok();
  void lock() { lock_app(*app, std::nullopt); }
  bool unlocked();

  // Runs `body` on the database in the slot, under the db lock.
  void with_open_db(const std::function<void(Db&)>& body);
  // Runs SQL statements in one typed write batch on the open database.
  void write(std::string_view sql);
  int64_t count(std::string_view sql);
  // The text of a single-row query; "(null)" for NULL or no row.
  std::string text(std::string_view sql);

  // The item's value as text; empty optional when missing.
  std::optional<std::string> item(const std::string& account);
  void set_item(const std::string& account, std::string_view value);

  TempDir home;
  std::filesystem::path data_folder;
  FileSecretStore secrets;
  ScriptedPrompt prompt;
  FakeClock clock;
  RecordingEventSink events;
  std::unique_ptr<AppState> app;
};

}  // namespace orrimel::test
