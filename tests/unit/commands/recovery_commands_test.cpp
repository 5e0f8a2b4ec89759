// recovery_key and confirm_recovery_key through dispatch_command.
#include <gtest/gtest.h>

#include <thread>

#include "db/db.h"
#include "db/settings.h"
#include "support/vault_fixture.h"
#include "vault/recovery_key.h"

namespace orrimel {
namespace {

// Drives the recovery key commands against a fixture vault with a scripted prompt and a settable
// clock. Showing the key is free until settings hold a confirmation that counts for this key, and
// after that it costs a prompt, so the tests compare the prompts asked around a call. Confirming
// takes the last dash-separated group of the key and stores a moment and a fingerprint, which
// later calls to show the key depend on.
constexpr const char* SHOW_REASON = "show your recovery key";
constexpr const char* MISMATCH = "Those characters don't match the end of the recovery key.";

class RecoveryCommands : public test::VaultTest {
 protected:
  // The error text is only evaluated when the expectation fails. A failed call then yields an
  // empty string, so the caller's comparison fails instead of an empty reply being dereferenced.
  std::string shown() {
    Reply reply = call("recovery_key");
    EXPECT_TRUE(reply.has_value()) << reply.error();
    return reply ? reply->get<std::string>() : "";
  }
  std::string expected_text() {
    std::string text;
    with_open_db([&](Db& db) { text = format_recovery_key(db.key()); });
    return text;
  }
  // If the text held no dash, npos + 1 would wrap to 0 and the whole text would come back.
  std::string last_group() {
    std::string text = expected_text();
    return text.substr(text.rfind('-') + 1);
  }
};

TEST_F(RecoveryCommands, LockedAnswersLocked) {
  EXPECT_EQ(test::error_of(call("recovery_key")), "Orrimel is locked.");
  EXPECT_EQ(test::error_of(call("confirm_recovery_key", {{"lastGroup", "ABC"}})), "Orrimel is locked.");
  // The lock is checked before anything is asked, so neither command may open a prompt.
  EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(RecoveryCommands, ShownWithoutPromptUntilConfirmedThenAfterIt) {
  unlock_ok();
  // Unlocking can itself ask, so the count is compared with this baseline and not with zero.
  size_t asked = prompt.asked().size();
  EXPECT_EQ(shown(), expected_text());
  EXPECT_EQ(prompt.asked().size(), asked);

  ASSERT_TRUE(call("confirm_recovery_key", {{"lastGroup", last_group()}}).has_value());
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'recovery_key_confirmed_for'"),
            [&] {
              std::string f;
              with_open_db([&](Db& db) { f = recovery_key_fingerprint(db.key()); });
              return f;
            }());
  std::string at = text("SELECT value FROM settings WHERE key = 'recovery_key_confirmed_at'");
  // No literal part of the form contains a lower-case d, which leaves that letter free as the
  // placeholder.
  const std::string form = "Orrimel dddd-dd-ddTdd-dd-ddZ.ombackup";  // d: a digit
  // Must stop the test on a wrong length, because the loop indexes both strings with the same i.
  ASSERT_EQ(at.size(), form.size()) << at;
  for (size_t i = 0; i < form.size(); ++i) {
    EXPECT_TRUE(form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(at[i])) != 0 : at[i] == form[i]) << at;
  }

  EXPECT_EQ(shown(), expected_text());
  EXPECT_EQ(prompt.asked().back(), SHOW_REASON);

  ASSERT_FALSE(prompt.enqueue(Json::parse(R"(["cancel"])")));
  EXPECT_EQ(test::error_of(call("recovery_key")), "Unlock was cancelled.");
}

TEST_F(RecoveryCommands, ConfirmationMomentComesFromTheApplicationsClock) {
  unlock_ok();
  clock.set_unix_seconds(1718452800);  // 2024-06-15T12:00:00Z
  ASSERT_TRUE(call("confirm_recovery_key", {{"lastGroup", last_group()}}).has_value());
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'recovery_key_confirmed_at'"),
            "Orrimel 2024-06-15T12-00-00Z.ombackup");
}

TEST_F(RecoveryCommands, ConfirmationForAnotherKeyDoesNotCount) {
  unlock_ok();
  // A moment alone would count as a confirmation, so here it is the fingerprint that fails to
  // match and keeps the prompt away.
  write("INSERT INTO settings (key, value) VALUES ('recovery_key_confirmed_at', 'x'), "
        "('recovery_key_confirmed_for', '" + std::string(64, '0') + "')");
  size_t asked = prompt.asked().size();
  shown();
  EXPECT_EQ(prompt.asked().size(), asked);
}

TEST_F(RecoveryCommands, ConfirmationWithoutFingerprintCounts) {
  unlock_ok();
  // 'x' is no valid moment and is still accepted: the row has to exist, but its text is not
  // checked.
  write("INSERT INTO settings (key, value) VALUES ('recovery_key_confirmed_at', 'x')");
  with_open_db([](Db& db) { EXPECT_TRUE(is_recovery_key_confirmed(db)); });
  shown();
  EXPECT_EQ(prompt.asked().back(), SHOW_REASON);
}

TEST_F(RecoveryCommands, LockDuringThePromptAnswersLocked) {
  unlock_ok();
  write("INSERT INTO settings (key, value) VALUES ('recovery_key_confirmed_at', 'x')");
  ASSERT_FALSE(prompt.enqueue(Json::parse(R"([{"hold": true}])")));
  Reply reply;
  // The thread writes reply, so it may be read only after the join.
  std::thread waiting([&] { reply = call("recovery_key"); });
  while (prompt.open_prompts() == 0) std::this_thread::yield();
  lock();  // the db lock is free while the prompt is open
  prompt.release();
  waiting.join();
  EXPECT_EQ(test::error_of(reply), "Orrimel is locked.");
}

TEST_F(RecoveryCommands, ConfirmReadsTheGroupAsTheParserDoes) {
  unlock_ok();
  std::string group = last_group();
  std::string lower = group;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string with_o = group;
  for (auto& c : with_o) if (c == '0') c = 'O';
  std::string text = expected_text();
  // The last group has three symbols and the one before it four. For a key ending in WXYZ-ABC,
  // five characters give Z-ABC and eight give WXYZ-ABC; both are refused, while a lone leading
  // dash is ignored.
  const std::vector<std::pair<std::string, bool>> cases = {
      {group, true},
      {lower, true},
      {"-" + group, true},
      {"  " + group + " \t", true},
      {with_o, true},
      {text.substr(text.size() - 5), false},   // the last four symbols, across the dash
      {text.substr(text.size() - 8), false},   // two groups
      {group.substr(0, 2), false},
      {"", false},
      {group + "U", false},
  };
  for (const auto& [typed, ok] : cases) {
    // The rows share one vault, so the wrong groups arrive after a confirmation is already stored
    // and must still be refused.
    Reply reply = call("confirm_recovery_key", {{"lastGroup", typed}});
    if (ok) {
      EXPECT_TRUE(reply.has_value()) << typed << ": " << test::error_of(reply);
    } else {
      EXPECT_EQ(test::error_of(reply), MISMATCH) << typed;
    }
  }
}

TEST_F(RecoveryCommands, MismatchWritesNothing) {
  unlock_ok();
  // Four characters can never equal a group of three, so this fails whatever the key is.
  EXPECT_EQ(test::error_of(call("confirm_recovery_key", {{"lastGroup", "ZZZZ"}})), MISMATCH);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key LIKE 'recovery_key_%'"), 0);
  EXPECT_NE(test::error_of(call("confirm_recovery_key")), "(succeeded)");
}

}  // namespace
}  // namespace orrimel
