// Saving an export from the real window under a virtual display: the page's
// document printed by WebKit to a PDF file, protected, read back with its
// password, moved into place and logged; nothing unprotected left behind.
#include <gtest/gtest.h>

#include <chrono>

#include "app/setup.h"
#include "gui/shell_harness.h"
#include "pdf/pdf.h"
#include "support/core_fixture.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

const char* PASSWORD = "a long passphrase";

class ExportPrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    harness_ = std::make_unique<ShellHarness>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(harness_->start()) << "the page never showed the version";
    harness_->place_database(test::open_test_db(harness_->home() / "records.db"));
  }
  void TearDown() override { harness_.reset(); }

  Json call(const std::string& name, Json args) {
    auto reply = test::call_command(harness_->app(), name, std::move(args));
    EXPECT_TRUE(reply && *reply) << name << ": " << (reply && !*reply ? reply->error() : "");
    return reply && *reply ? **reply : Json();
  }

  // Runs the save from the page and spins the main loop until it answers.
  std::optional<std::string> save_from_page(int64_t client, const std::string& document) {
    Json form = {{"reason", "Subject access request"}, {"requestedBy", "The client"}, {"recipient", "The client"},
                 {"includeNotes", true}, {"showNames", false}, {"sessions", 1}, {"document", document},
                 {"password", PASSWORD}, {"fileName", "Ann Smith record.pdf"}};
    return harness_->run("try { return await window.__ORRIMEL_BRIDGE__.invoke('save_export', " +
                         Json{{"id", client}, {"form", form}}.dump() + "); } catch (e) { return {failed: String(e)}; }");
  }

  std::unique_ptr<ShellHarness> harness_;
};

TEST_F(ExportPrintTest, PrintsThePageToAProtectedPdfAndLogsIt) {
  const int64_t ann = call("create_client", {{"firstName", "Ann"}, {"lastName", "Smith"}}).get<int64_t>();
  const int64_t session = call("create_session", {{"contactId", ann}}).get<int64_t>();
  const int64_t note = call("session", {{"id", session}})["note"]["id"].get<int64_t>();
  call("save_note_draft", {{"id", note}, {"body", "Talked about the allotment and the heron"}});

  // The page shows the document as the export dialog renders it from the
  // record: here a plain article made from client_export in the page.
  auto shown = harness_->run(
      "const r = await window.__ORRIMEL_BRIDGE__.invoke('client_export', {id: " + std::to_string(ann) + "});"
      "document.body.innerHTML = '';"
      "const a = document.createElement('article'); a.className = 'print-doc';"
      "const h = document.createElement('h1'); h.textContent = r.client.fields.first_name + ' ' + r.client.fields.last_name;"
      "const p = document.createElement('p'); p.textContent = r.sessions[0].note;"
      "a.append(h, p); document.body.append(a); return a.outerHTML;");
  ASSERT_TRUE(shown) << harness_->last_error;
  const std::string document = Json::parse(*shown).get<std::string>();

  const fs::path chosen = harness_->home() / "Ann Smith record";
  harness_->panels.enqueue(chosen.string());
  const auto started = std::chrono::steady_clock::now();
  auto answer = save_from_page(ann, document);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(answer) << harness_->last_error;
  Json entry = Json::parse(*answer);
  ASSERT_TRUE(entry.contains("id")) << *answer;
  std::printf("save_export in the window: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  // Saved with the extension added; locked without the password; opens with
  // it; the printed words are there.
  const fs::path saved = harness_->home() / "Ann Smith record.pdf";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_FALSE(pdf_opens_without_password(saved));
  auto read = read_back_pdf(saved, PASSWORD);
  ASSERT_TRUE(read) << read.error().detail;
  ASSERT_GE(read->pages.size(), 1u);
  EXPECT_TRUE(verify_saved_pdf(saved, PASSWORD, static_cast<int>(read->pages.size())));
  std::string text;
  for (const auto& page : read->pages) text += page.text + "\n";
  EXPECT_NE(text.find("Ann Smith"), std::string::npos) << text;
  EXPECT_NE(text.find("allotment and the heron"), std::string::npos) << text;

  // Nothing unprotected anywhere, no partial copy beside it.
  for (const auto& item : fs::recursive_directory_iterator(harness_->home())) {
    const std::string name = item.path().filename().string();
    EXPECT_FALSE(name.starts_with(EXPORT_TEMP_PREFIX)) << item.path();
    EXPECT_EQ(name.find(".saving-"), std::string::npos) << item.path();
  }

  // Logged, with the document as sent; the record lists it.
  Json record = call("client_export", {{"id", ann}});
  // (The page's JSON comes back with its members in another order.)
  EXPECT_EQ(nlohmann::json::parse(record["exports"].dump()), nlohmann::json::parse(Json::array({entry}).dump()));
  EXPECT_EQ(call("export_document", {{"exportId", entry["id"]}}), Json(document));
}

TEST_F(ExportPrintTest, ACancelledPanelAnswersNull) {
  const int64_t ann = call("create_client", {{"firstName", "Ann"}, {"lastName", "Smith"}}).get<int64_t>();
  auto answer = save_from_page(ann, "<p>x</p>");
  ASSERT_TRUE(answer) << harness_->last_error;
  EXPECT_EQ(*answer, "null");
}

}  // namespace
}  // namespace orrimel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
