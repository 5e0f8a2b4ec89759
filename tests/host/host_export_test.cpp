// The export commands through the test host, as the page calls them: the
// record, the queued save-panel answers of POST /test/panel, and a save that
// stops at printing (the test host has no web view).
#include <gtest/gtest.h>

#include "host_process.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

TEST(HostExport, TheRecordAndASaveThatStopsAtPrinting) {
  test::TempDir home;
  test::HostProcess host(home.path());
  host.call("unlock");
  const int64_t ann = host.call("create_client", {{"firstName", "Ann"}, {"lastName", "Smith"}}).get<int64_t>();
  Json record = host.call("client_export", {{"id", ann}});
  EXPECT_EQ(record["client"]["fields"]["first_name"], "Ann");
  EXPECT_EQ(record["exports"], Json::array());

  Json form = {{"reason", "Referral"}, {"requestedBy", "GP"},       {"recipient", "GP"},
               {"includeNotes", true}, {"showNames", true},         {"sessions", 0},
               {"document", "<p>x</p>"}, {"password", "0123456789"}, {"fileName", "Ann.pdf"}};
  // No queued answer: the panel is cancelled.
  EXPECT_EQ(host.call("save_export", {{"id", ann}, {"form", form}}), Json(nullptr));

  const fs::path chosen = home.path() / "Ann.pdf";
  test::HttpAnswer queued = host.post_to("/test/panel", Json{{"answers", {chosen.string()}}}.dump());
  ASSERT_EQ(queued.status, 200) << queued.body;
  test::HttpAnswer saved = host.post("save_export", Json{{"id", ann}, {"form", form}}.dump());
  EXPECT_EQ(saved.status, 400);
  EXPECT_EQ(saved.body, "The PDF couldn't be made: there's no web view to print");
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_EQ(host.call("client_export", {{"id", ann}})["exports"], Json::array());
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("export-in-progress-")) << entry.path();
  }

  // Malformed answers are refused and queue nothing.
  EXPECT_EQ(host.post_to("/test/panel", R"({"answers": [3]})").status, 400);
  EXPECT_EQ(host.post_to("/test/panel", R"({"answers": "x"})").status, 400);
  EXPECT_EQ(host.call("save_export", {{"id", ann}, {"form", form}}), Json(nullptr));
}

// A password holding a NUL would open the PDF with what comes before it:
// it is refused before the panel opens, so the queued answer is still there
// for the next save, which stops at printing.
TEST(HostExport, APasswordHoldingANulIsRefusedBeforeThePanelOpens) {
  test::TempDir home;
  test::HostProcess host(home.path());
  host.call("unlock");
  const int64_t ann = host.call("create_client", {{"firstName", "Ann"}, {"lastName", "Smith"}}).get<int64_t>();
  Json form = {{"reason", "Referral"}, {"requestedBy", "GP"}, {"recipient", "GP"},
               {"includeNotes", false}, {"showNames", false}, {"sessions", 0},
               {"document", "<p>x</p>"}, {"password", std::string("abc\0defghij", 11)}, {"fileName", "Ann.pdf"}};
  const fs::path chosen = home.path() / "Ann.pdf";
  ASSERT_EQ(host.post_to("/test/panel", Json{{"answers", {chosen.string()}}}.dump()).status, 200);
  test::HttpAnswer refused = host.post("save_export", Json{{"id", ann}, {"form", form}}.dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Use a password of at least 10 characters.");

  form["password"] = "abc defghij";
  test::HttpAnswer saved = host.post("save_export", Json{{"id", ann}, {"form", form}}.dump());
  EXPECT_EQ(saved.status, 400);
  EXPECT_EQ(saved.body, "The PDF couldn't be made: there's no web view to print");
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_EQ(host.call("client_export", {{"id", ann}})["exports"], Json::array());
}

}  // namespace
}  // namespace orrimel
