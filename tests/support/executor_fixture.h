// Test support for the executors' lists: a RecordsTest whose HOME is a
// temporary folder holding an iCloud Drive root and a Google Drive account,
// with helpers that set up labels, clients and lists through the commands.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/executor_lists.h"
#include "executor/folders.h"
#include "executor/store.h"
#include "support/records_fixture.h"

namespace orrimel::test {

// Four groups of four symbols of the list-password alphabet joined by "-".
inline bool has_list_password_shape(const std::string& text) {
  if (text.size() != 19) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 5 == 4) {
      if (text[i] != '-') return false;
    } else if (std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(text[i]) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

class ExecutorTest : public RecordsTest {
 protected:
  ExecutorTest() {
    if (const char* old = std::getenv("HOME")) old_home_ = old;
    setenv("HOME", home.path().c_str(), 1);
    std::filesystem::create_directories(icloud());
    std::filesystem::create_directories(google_account() / "My Drive");
  }
  ~ExecutorTest() override {
    if (old_home_) {
      setenv("HOME", old_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

  std::filesystem::path icloud() const { return home.path() / ICLOUD_ROOT_PATH; }
  std::filesystem::path google_account() const {
    return home.path() / CLOUD_STORAGE_PATH / "GoogleDrive-ann@example.org";
  }
  // A new folder under the iCloud Drive root.
  std::filesystem::path cloud_folder(const std::string& name) {
    auto folder = icloud() / name;
    std::filesystem::create_directories(folder);
    return folder;
  }

  int64_t label(const std::string& name) {
    return ok("create_label", {{"name", name}, {"appliesTo", "contact"}})["id"].get<int64_t>();
  }
  // A client with the label, named and with the given phones and address.
  int64_t client(const std::string& first, const std::string& last, int64_t label_id,
                 const std::string& mobile = "", const std::string& email = "") {
    int64_t id = ok("create_client", {{"firstName", first}, {"lastName", last}}).get<int64_t>();
    if (!mobile.empty()) ok("update_client_field", {{"id", id}, {"field", "mobile"}, {"value", mobile}});
    if (!email.empty()) ok("add_email", {{"contactId", id}, {"email", email}});
    ok("set_client_label", {{"contactId", id}, {"labelId", label_id}, {"on", true}});
    return id;
  }
  // A list for `name` whose folder is chosen through the panel.
  int64_t list_in(const std::string& name, const std::filesystem::path& folder) {
    int64_t id = ok("add_executor_list", {{"name", name}}).get<int64_t>();
    panels.enqueue(folder.string());
    EXPECT_EQ(ok("choose_executor_folder", {{"id", id}}), Json(true));
    return id;
  }
  // iCloud chosen, one label; the lists then need only a folder.
  int64_t ready(const std::string& label_name = "Current clients") {
    int64_t id = label(label_name);
    ok("set_executor_provider", {{"provider", "icloud"}});
    ok("set_executor_labels", {{"labelIds", {id}}});
    return id;
  }
  void pass(RefreshMode mode = RefreshMode::Periodic) { refresh_executor_lists(app, mode); }
  std::string password(int64_t list_id) {
    auto stored = read_list_password(doubles.secrets, list_id);
    return stored && *stored ? **stored : std::string();
  }
  Json status() { return ok("executor_status"); }
  Json list_status(int64_t list_id) {
    const Json all = status();
    for (const Json& list : all["lists"]) {
      if (list["id"] == list_id) return list;
    }
    return Json();
  }
  std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  int64_t written_rows(int64_t list_id) {
    return count(("SELECT count(*) FROM executor_list_log WHERE event = 'written' AND list_id = " +
                  std::to_string(list_id))
                     .c_str());
  }

  TempDir home;

 private:
  std::optional<std::string> old_home_;
};

}  // namespace orrimel::test
