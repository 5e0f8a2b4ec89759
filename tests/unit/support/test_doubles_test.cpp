// The test doubles the test host and the command tests rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/file_secret_store.h"
#include "support/scripted_prompt.h"

namespace orrimel {
namespace {

// The entries are taken in the order they were queued: "a" gets "cancel", "b" gets the failure
// with its text, and the unavailable entry goes to unavailable_reason, which gives it once and
// then nullopt. With nothing left queued, "c" is approved. asked() lists the evaluate calls alone,
// so the two unavailable_reason calls leave no trace in it.
TEST(ScriptedPrompt, AnswersInOrderThenApproves) {
  ScriptedPrompt prompt;
  ASSERT_FALSE(prompt.enqueue(Json::parse(R"(["cancel", {"fail": "No."}, {"unavailable": "No display."}])")));
  EXPECT_EQ(prompt.evaluate("a").kind, PromptOutcome::Kind::FailedNoError);
  auto failed = prompt.evaluate("b");
  EXPECT_EQ(failed.kind, PromptOutcome::Kind::FailedWithError);
  EXPECT_EQ(failed.description, "No.");
  EXPECT_EQ(prompt.unavailable_reason(), "No display.");
  EXPECT_EQ(prompt.unavailable_reason(), std::nullopt);
  EXPECT_EQ(prompt.evaluate("c").kind, PromptOutcome::Kind::Approved);
  EXPECT_EQ(prompt.asked(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ScriptedPrompt, RefusesMalformedAnswersWhole) {
  ScriptedPrompt prompt;
  // "cancel" is valid by itself. If enqueue kept it before meeting "maybe", the evaluate below
  // would give FailedNoError instead of the default approval.
  EXPECT_TRUE(prompt.enqueue(Json::parse(R"(["cancel", "maybe"])")));
  EXPECT_TRUE(prompt.enqueue(Json::parse(R"({"hold": true})")));
  EXPECT_EQ(prompt.evaluate("x").kind, PromptOutcome::Kind::Approved);
}

TEST(ScriptedPrompt, HeldPromptWaitsForRelease) {
  ScriptedPrompt prompt;
  ASSERT_FALSE(prompt.enqueue(Json::parse(R"([{"hold": true}])")));
  // evaluate blocks while the prompt is held, so it needs a thread of its own; the loop below
  // waits until that prompt is open before releasing it.
  std::thread waiter([&] { EXPECT_EQ(prompt.evaluate("held").kind, PromptOutcome::Kind::Approved); });
  while (prompt.open_prompts() == 0) std::this_thread::yield();
  prompt.release();
  waiter.join();
  EXPECT_EQ(prompt.open_prompts(), 0);
}

TEST(FileSecretStore, AddUpdateReadDeleteAndNewMachine) {
  // The process id keeps test runs at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("secret-store-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  FileSecretStore store(dir / ".test-secret-store.json");
  EXPECT_EQ(store.get_password("database-key").error(), SECRET_NOT_FOUND);
  EXPECT_EQ(store.set_password("database-key", {1, 2}), SECRET_OK);
  // The second write replaces the first, and the trailing zero byte shows that the value isn't cut
  // short at a zero.
  EXPECT_EQ(store.set_password("database-key", {0xab, 0xcd, 0}), SECRET_OK);
  EXPECT_EQ(store.get_password("database-key").value(), (std::vector<uint8_t>{0xab, 0xcd, 0}));
  store.delete_password("database-key");
  // Deleting an entry that is already gone has to be harmless.
  store.delete_password("database-key");
  EXPECT_EQ(store.get_password("database-key").error(), SECRET_NOT_FOUND);
  EXPECT_EQ(store.set_password("x", {7}), SECRET_OK);
  // Losing the file stands for a new machine: the same store object must then report "x" as not
  // found, not answer from memory.
  std::filesystem::remove(store.file());
  EXPECT_EQ(store.get_password("x").error(), SECRET_NOT_FOUND);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orrimel
