// The executor-list commands driven through the test host's HTTP server: a
// list set up end to end with the folder panel's answer injected through
// POST /test/panel, then written as a protected file.
#include <gtest/gtest.h>

#include "executor/folders.h"
#include "host_process.h"
#include "pdf/pdf.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

TEST(HostExecutors, AListSetUpEndToEnd) {
  test::TempDir home;
  const fs::path folder = home.path() / ICLOUD_ROOT_PATH / "For Bo";
  fs::create_directories(folder);
  test::HostProcess host(home.path());
  host.call("unlock");
  const Json label = host.call("create_label", {{"name", "Current clients"}, {"appliesTo", "contact"}});
  const Json client = host.call("create_client", {{"firstName", "Ann"}, {"lastName", "Ng"}});
  host.call("set_client_label", {{"contactId", client}, {"labelId", label["id"]}, {"on", true}});
  host.call("set_executor_provider", {{"provider", "icloud"}});
  host.call("set_executor_labels", {{"labelIds", {label["id"]}}});
  const Json list = host.call("add_executor_list", {{"name", "Bo"}});
  ASSERT_TRUE(list.is_number_integer());

  // Cancelled with the queue empty; then the queued folder, then a bad answer.
  EXPECT_EQ(host.call("choose_executor_folder", {{"id", list}}), Json(false));
  EXPECT_EQ(host.post_to("/test/panel", R"({"answers": [3]})").status, 400);
  EXPECT_EQ(host.post_to("/test/panel", Json({{"answers", {folder.string()}}}).dump()).status, 200);
  EXPECT_EQ(host.call("choose_executor_folder", {{"id", list}}), Json(true));

  EXPECT_EQ(host.call("write_executor_lists"), Json(nullptr));
  const Json status = host.call("executor_status");
  ASSERT_EQ(status["lists"].size(), 1u) << status.dump();
  EXPECT_EQ(status["lists"][0]["saved"], true);
  EXPECT_EQ(status["lists"][0]["clients"], 1);
  const Json password = host.call("executor_password", {{"id", list}});
  const fs::path file = folder / status["lists"][0]["file_name"].get<std::string>();
  EXPECT_FALSE(pdf_opens_without_password(file));
  EXPECT_TRUE(verify_saved_pdf(file, password.get<std::string>(), 1));
  EXPECT_EQ(host.call("executor_log")[0]["event"], "written");

  test::HttpAnswer refused = host.post("add_executor", Json({{"listId", list}, {"name", "bo"}}).dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "There's already an executor with that name.");
}

}  // namespace
}  // namespace orrimel
