// Every command that asks the device owner answers the vault's text, shows
// nothing and changes nothing when no prompt is wired.
#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace orrimel {
namespace {

const char* const NO_PROMPT =
    "Unlocking with your password isn't available on this computer: No device-owner check is set up.";

TEST(OwnerCheck, EveryCommandThatAsksFailsWithoutAPrompt) {
  struct Case {
    const char* command;
    Json args;
  };
  // The app is never unlocked here, so getting NO_PROMPT instead of the locked text shows that the
  // owner check comes before the need for an open database.
  const Case cases[] = {
      {"unlock", Json::object()},
      {"change_key", Json::object()},
      {"erase_from_bin", {{"kind", "client"}, {"id", 1}}},
  };
  test::TempDir home;
  test::CoreDoubles doubles;
  AppState app(home.path(), doubles.services(), std::nullopt);
  // The cases below mean something only while no prompt is wired.
  ASSERT_EQ(app.services.prompt, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto reply = test::call_command(app, c.command, c.args);
    // The outer value says the command answered, the inner one whether it succeeded; error() may
    // be read only when the inner value is absent.
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->has_value());
    EXPECT_EQ(reply->error(), NO_PROMPT);
  }

  RawBody body;
  // Not empty, since an empty body is refused with a different text before the owner is asked.
  body.bytes = {1, 2, 3};
  auto restored = test::call_command_raw(app, "restore_file", body);
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->error(), NO_PROMPT);
  EXPECT_FALSE(std::filesystem::exists(app.database_path));
  EXPECT_FALSE(std::filesystem::exists(app.data_folder / "incoming.ombackup"));
}

}  // namespace
}  // namespace orrimel
