/*
 * Keeps one password-protected contact file per executor list current in the chosen cloud folder,
 * and carries out the page's commands on those lists. refresh_executor_lists copies what it needs
 * from the database, draws the files from that copy and puts them in place, using remembered
 * fingerprints to leave out unchanged ones. Commands save to the database first and then update
 * the writer state that the next refresh reads. The database lock and the writer lock are never
 * held together in this code: each is released before the other is taken, and a new step must keep
 * to that.
 */
#include "app/executor_lists.h"

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>

#include "app/backups.h"
#include "app/owner_check.h"
#include "app/router.h"
#include "app/runtime.h"
#include "app/state.h"
#include "base/messages.h"
#include "base/text.h"
#include "base/wipe.h"
#include "db/db.h"
#include "db/settings.h"
#include "executor/contact_list.h"
#include "executor/folders.h"
#include "executor/lists.h"
#include "executor/store.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/panels.h"
#include "platform/secret_store.h"
#include "platform/working_files.h"
#include "records/executor_labels.h"
#include "vault/keychain.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

constexpr const char* NO_LABEL_PROBLEM =
    "Choose at least one label below, to say which clients go on the lists. They aren't being updated until you do.";
constexpr const char* NO_PASSWORD_PROBLEM =
    "There's no password for this list on this computer. Make a new one, and give it to the executors on it.";

std::string no_secret_store_text() { return vault_error_message(VaultError::keychain("no secret store")); }

// The outcome of a snapshot: no service, a problem, or the content.
struct Snapshot {
  bool no_service = false;
  std::optional<std::string> problem;
  std::optional<ContactListContent> content;
};

// Reads everything under the caller's one database lock, so the content belongs to a single
// moment. Exactly one outcome is set: no_service, problem or content. The first failed read ends
// it, so a partly filled content is never returned.
Snapshot take_snapshot(Db& db) {
  auto problem = [](const DbError& e) { return Snapshot{false, db_error_message(e), std::nullopt}; };
  auto provider_text = get_setting(db, EXECUTOR_PROVIDER_KEY);
  if (!provider_text) return problem(provider_text.error());
  auto provider = provider_from_text(*provider_text);
  // An unset service and a text that names no known service end the same way, as no service
  // chosen.
  if (!provider) return Snapshot{true, std::nullopt, std::nullopt};
  ContactListContent content;
  content.provider = *provider;
  auto ids = load_executor_label_ids(db);
  if (!ids) return problem(ids.error());
  // Without labels this is a problem to show, not an empty list of clients to write.
  if (ids->empty()) return Snapshot{false, std::string(NO_LABEL_PROBLEM), std::nullopt};
  for (size_t i = 0; i < ids->size(); ++i) {
    auto name = executor_label_name(db, (*ids)[i]);
    if (!name) return problem(name.error());
    // Two labels A and B become one text with "or" between them, each name in curly quotes. A
    // label that no longer exists gives empty quotes.
    if (i) content.labels += " or ";
    content.labels += "\u201c" + name->value_or("") + "\u201d";
  }
  const std::pair<const char*, std::string*> texts[] = {
      {EXECUTOR_THERAPIST_NAME_KEY, &content.therapist_name},
      {EXECUTOR_REGISTRATION_KEY, &content.registration},
      {EXECUTOR_DETAILS_KEY, &content.details},
  };
  for (const auto& [key, target] : texts) {
    auto value = read_text_setting(db, key);
    if (!value) return problem(value.error());
    *target = std::move(*value);
  }
  auto rows = load_list_clients(db, *ids);
  if (!rows) return problem(rows.error());
  content.clients = list_client_rows(*rows);
  auto lists = load_executor_lists(db);
  if (!lists) return problem(lists.error());
  content.lists = std::move(*lists);
  return Snapshot{false, std::nullopt, std::move(content)};
}

// The files of older versions: the single list's file, its folder setting
// and its password. Every failure is ignored.
void clean_up_older_version(AppState& app) {
  std::lock_guard lock(app.db.mutex);
  if (!app.db.db) return;
  auto folder = get_setting(*app.db.db, EXECUTOR_OLD_FOLDER_KEY);
  // The old folder setting is the sign that clean-up is still due. Once it has been deleted, later
  // passes return here and the old password is not touched again.
  if (!folder || !folder->has_value()) return;
  (void)remove_file("list.old_remove", fs::path(**folder) / OLD_LIST_FILE_NAME);
  (void)delete_setting(*app.db.db, ChangeSource::System, EXECUTOR_OLD_FOLDER_KEY);
  if (app.services.secrets) keychain_delete_password(*app.services.secrets, EXECUTOR_OLD_PASSWORD_ITEM);
}

// fs::status sets the error code for a missing path as well, so false means missing or unreadable.
bool path_status_readable(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

// What a drawn file was drawn for, compared again under the database lock
// before it is renamed into place.
struct DrawnFor {
  int64_t list_id;
  std::string folder;
  std::string file_name;
  CloudProvider provider;
};

// true when the list, its folder, the file name and the service are still
// those the file was drawn for. Caller holds the database lock.
bool still_current(Db& db, const DrawnFor& drawn) {
  auto provider = get_setting(db, EXECUTOR_PROVIDER_KEY);
  // An unknown or cleared service compares as nullopt, which differs from the drawn one. A failed
  // read also counts as changed, here and below, so doubt leads to not placing the file.
  if (!provider || provider_from_text(*provider) != drawn.provider) return false;
  auto name = read_text_setting(db, EXECUTOR_THERAPIST_NAME_KEY);
  if (!name || contact_list_file_name(*name) != drawn.file_name) return false;
  auto lists = load_executor_lists(db);
  if (!lists) return false;
  for (const ExecutorList& list : *lists) {
    // A folder that was cleared meanwhile is nullopt and compares unequal to the drawn path.
    if (list.id == drawn.list_id) return list.folder == drawn.folder;
  }
  return false;
}

// On a failed read the error goes into failure and the return value is nullopt. Callers must test
// failure first, because nullopt alone also means that no service is stored.
std::optional<std::string> read_provider_text(Db& db, Result<void>& failure) {
  auto stored = get_setting(db, EXECUTOR_PROVIDER_KEY);
  if (!stored) {
    failure = fail(db_error_message(stored.error()));
    return std::nullopt;
  }
  return *stored;
}

}  // namespace

void mark_lists_dirty(AppState& app) {
  std::lock_guard writer(app.executor_writer_mutex);
  app.executor_writer.needs_rewrite = true;
}

void refresh_executor_lists(AppState& app, RefreshMode mode) {
  // The flag stays true while leftovers remain, so each pass tries again until they are gone.
  if (app.working_leftovers_kept) app.working_leftovers_kept = remove_working_file_leftovers(app.data_folder);
  clean_up_older_version(app);

  Snapshot snapshot;
  {
    // The database lock covers only the copying; drawing the files later works from the snapshot.
    std::lock_guard lock(app.db.mutex);
    if (!app.db.db) return;
    snapshot = take_snapshot(*app.db.db);
  }

  std::unique_lock writer(app.executor_writer_mutex);
  ExecutorWriterState& state = app.executor_writer;
  // With no service there is nothing to report, so old errors go too. A problem, in contrast,
  // leaves the list errors as they were.
  if (snapshot.no_service) {
    state.problem.reset();
    state.list_errors.clear();
    return;
  }
  if (snapshot.problem) {
    state.problem = std::move(snapshot.problem);
    return;
  }
  state.problem.reset();
  const ContactListContent& content = *snapshot.content;
  const Fingerprint content_print = content_fingerprint(content);

  bool changed_only = true;
  if (mode == RefreshMode::Forced) {
    changed_only = false;
  } else {
    // Taken only once there is a usable snapshot, so a pass that ended earlier leaves the mark for
    // the next one. It is cleared before any drawing, so a mark set while the lock is released
    // below is not lost.
    const bool rewrite = state.needs_rewrite;
    state.needs_rewrite = false;
    if (rewrite) {
      // Changed content waits until two passes in a row see the same print, so files are not drawn
      // in the middle of typing. For prints A, B, B, the first pass goes on, the second stores B
      // and returns, and the third goes on. A set mark skips this wait.
      changed_only = false;
    } else if (state.seen && state.pending_fingerprint != content_print) {
      state.pending_fingerprint = content_print;
      return;
    }
  }
  state.pending_fingerprint = content_print;
  state.seen = true;

  auto known = [&](int64_t id) {
    for (const ExecutorList& list : content.lists) {
      if (list.id == id) return true;
    }
    return false;
  };
  // Forgets lists that were removed, so their errors no longer reach write_executor_lists.
  std::erase_if(state.list_errors, [&](const auto& entry) { return !known(entry.first); });
  std::erase_if(state.written_fingerprints, [&](const auto& entry) { return !known(entry.first); });

  const std::string file_name = contact_list_file_name(content.therapist_name);
  for (const ExecutorList& list : content.lists) {
    if (!list.folder) continue;
    std::string password;
    // The cache spares a secret-store read on each pass; make_list_password and
    // remove_executor_list keep it in step with the store.
    if (auto cached = state.password_cache.find(list.id); cached != state.password_cache.end()) {
      password = cached->second;
    } else {
      if (!app.services.secrets) {
        state.list_errors[list.id] = no_secret_store_text();
        continue;
      }
      auto read = read_list_password(*app.services.secrets, list.id);
      if (!read) {
        // A list without a usable password records its own error and is passed over, so the other
        // lists still get their files.
        state.list_errors[list.id] = vault_error_message(read.error());
        continue;
      }
      if (!read->has_value()) {
        state.list_errors[list.id] = NO_PASSWORD_PROBLEM;
        continue;
      }
      password = **read;
      state.password_cache[list.id] = password;
    }
    const fs::path path = fs::path(*list.folder) / file_name;
    const std::string executors = join_names(list.executors);
    // Takes in the folder, file name, executors and password besides the content, so a change to
    // one list's password or folder redraws that list even when the clients are the same.
    const Fingerprint list_print = list_fingerprint(content_print, file_name, executors, *list.folder, password);
    if (changed_only) {
      auto written = state.written_fingerprints.find(list.id);
      // A matching print is not enough: the file must also still be there, so one deleted by hand
      // is written again.
      if (written != state.written_fingerprints.end() && written->second == list_print &&
          path_status_readable(path)) {
        continue;
      }
    }
    // The folders of the other lists, handed on with this list's own folder when the file is
    // prepared.
    std::vector<std::string> other_folders;
    for (const ExecutorList& other : content.lists) {
      if (other.id != list.id && other.folder) other_folders.push_back(*other.folder);
    }

    // Drawing and placing run without the writer lock, so commands needn't wait for them, and the
    // database lock can be taken below without holding both. Every continue above happens with the
    // writer lock still held, as the next turn of the loop expects.
    writer.unlock();
    std::optional<std::string> failure;
    bool written = false;
    {
      auto prepared =
          prepare_contact_list_file(app.data_folder, content, list.executors, *list.folder, password, other_folders);
      if (!prepared) {
        failure = prepared.error();
      } else if (!step_fault("list.ready")) {
        std::lock_guard lock(app.db.mutex);
        // Locked meanwhile, or the list changed while it was drawn: the file
        // is dropped and the next pass writes what is current.
        if (app.db.db &&
            still_current(*app.db.db, DrawnFor{list.id, *list.folder, file_name, content.provider})) {
          // Committed under the database lock, so the list, folder and service that were just
          // compared can't change before the file is in place.
          auto committed = prepared->commit();
          if (!committed) {
            failure = committed.error();
          } else {
            written = true;
            if (!step_fault("list.log")) {
              // A failed log row is ignored: the file counts as written.
              (void)log_executor_list_event(*app.db.db, list, "written",
                                            static_cast<int64_t>(content.clients.size()), file_name);
            }
          }
        }
      }
    }
    writer.lock();
    // With neither a failure nor a written file, the earlier error and print stay as they are.
    if (failure) {
      state.list_errors[list.id] = *failure;
    } else if (written) {
      // Stores the print of what was drawn, old password included. If a new password was made
      // meanwhile, the next pass computes a different print and writes again.
      state.written_fingerprints[list.id] = list_print;
      state.list_errors.erase(list.id);
    }
  }
}

// The secret store is written first and the cache only after it succeeds, so a failed save leaves
// the old password in use. The mark then has the next pass redraw the files with the new one.
Result<std::string> make_list_password(AppState& app, int64_t list_id) {
  auto bytes = random_key_bytes();
  if (!bytes) return fail(vault_error_message(bytes.error()));
  std::string password = list_password_from_bytes(bytes->bytes);
  if (!app.services.secrets) return fail(no_secret_store_text());
  std::vector<uint8_t> value(password.begin(), password.end());
  const int32_t status = keychain_set_password(*app.services.secrets, list_password_account(list_id), value);
  // Clears the byte copy before the status is looked at, so it happens on failure too.
  wipe_bytes(value.data(), value.size());
  if (status != SECRET_OK) {
    return fail(vault_error_message(VaultError::keychain(keychain_status_text(*app.services.secrets, status))));
  }
  std::lock_guard writer(app.executor_writer_mutex);
  app.executor_writer.password_cache[list_id] = password;
  app.executor_writer.list_errors.erase(list_id);
  app.executor_writer.needs_rewrite = true;
  return password;
}

Reply executor_status(AppState& app) {
  std::vector<int64_t> label_ids;
  std::vector<ExecutorList> lists;
  std::vector<std::optional<WrittenEntry>> written;
  std::optional<std::string> provider;
  std::string therapist_name, registration, notes;
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    Db& db = held->db();
    auto ids = load_executor_label_ids(db);
    if (!ids) return fail(db_error_message(ids.error()));
    label_ids = std::move(*ids);
    auto loaded = load_executor_lists(db);
    if (!loaded) return fail(db_error_message(loaded.error()));
    lists = std::move(*loaded);
    for (const ExecutorList& list : lists) {
      auto entry = last_written_log_entry(db, list.id);
      if (!entry) return fail(db_error_message(entry.error()));
      // One entry is added per list, even when it was never written, so written[i] always belongs
      // to lists[i].
      written.push_back(std::move(*entry));
    }
    auto stored = get_setting(db, EXECUTOR_PROVIDER_KEY);
    if (!stored) return fail(db_error_message(stored.error()));
    provider = std::move(*stored);
    const std::pair<const char*, std::string*> texts[] = {
        {EXECUTOR_THERAPIST_NAME_KEY, &therapist_name},
        {EXECUTOR_REGISTRATION_KEY, &registration},
        {EXECUTOR_DETAILS_KEY, &notes},
    };
    for (const auto& [key, target] : texts) {
      auto value = read_text_setting(db, key);
      if (!value) return fail(db_error_message(value.error()));
      *target = std::move(*value);
    }
  }

  std::lock_guard writer(app.executor_writer_mutex);
  const std::string file_name = contact_list_file_name(therapist_name);
  Json list_array = Json::array();
  for (size_t i = 0; i < lists.size(); ++i) {
    const ExecutorList& list = lists[i];
    Json executors = Json::array();
    for (const Executor& executor : list.executors) executors.push_back({{"id", executor.id}, {"name", executor.name}});
    // Tests the disk now, so a file deleted since the last pass shows as not saved although
    // last_written still has a time.
    const bool saved = list.folder && path_status_readable(fs::path(*list.folder) / file_name);
    bool has_password = false;
    if (app.services.secrets) {
      auto value = keychain_get_password(*app.services.secrets, list_password_account(list.id));
      // Only the presence of a password is reported. The value is wiped at once, and a failed read
      // shows as no password.
      if (value) {
        has_password = true;
        wipe_bytes(value->data(), value->size());
      }
    }
    auto error = app.executor_writer.list_errors.find(list.id);
    Json entry;
    entry["id"] = list.id;
    entry["folder"] = list.folder ? Json(*list.folder) : Json(nullptr);
    entry["file_name"] = file_name;
    entry["executors"] = std::move(executors);
    entry["saved"] = saved;
    entry["last_written"] = written[i] ? Json(written[i]->at) : Json(nullptr);
    entry["clients"] = written[i] && written[i]->clients ? Json(*written[i]->clients) : Json(nullptr);
    entry["has_password"] = has_password;
    entry["error"] = error != app.executor_writer.list_errors.end() ? Json(error->second) : Json(nullptr);
    list_array.push_back(std::move(entry));
  }
  auto home = home_folder();
  Json status;
  status["provider"] = provider ? Json(*provider) : Json(nullptr);
  status["label_ids"] = label_ids;
  status["therapist_name"] = therapist_name;
  status["registration"] = registration;
  status["notes"] = notes;
  // Without a home folder both services are reported as not available.
  status["icloud_available"] = home && find_cloud_drive_folder(CloudProvider::ICloud, *home).has_value();
  status["google_available"] = home && find_cloud_drive_folder(CloudProvider::Google, *home).has_value();
  status["error"] = app.executor_writer.problem ? Json(*app.executor_writer.problem) : Json(nullptr);
  status["lists"] = std::move(list_array);
  return status;
}

Reply set_executor_provider(AppState& app, const std::optional<std::string>& requested) {
  std::optional<CloudProvider> wanted;
  // No requested value means turning the service off. A given text must name a known service, and
  // is refused before the database is touched.
  if (requested) {
    wanted = provider_from_text(*requested);
    if (!wanted) return fail(translate("executor.chooseService"));
  }
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    Db& db = held->db();
    // A default Result<void> is a success, so failure tests false only after read_provider_text
    // has put an error in it.
    Result<void> failure;
    auto stored = read_provider_text(db, failure);
    if (!failure) return fail(failure.error());
    // Another service means the present folders no longer fit, so each file is removed and each
    // folder cleared. The service is saved last: if a removal fails midway, the stored one still
    // differs and a repeated call goes through the lists again.
    if (provider_from_text(stored) != wanted) {
      auto lists = load_executor_lists(db);
      if (!lists) return fail(db_error_message(lists.error()));
      for (const ExecutorList& list : *lists) {
        if (auto removed = remove_list_file(db, list); !removed) return fail(removed.error());
        if (auto cleared = update_list_folder(db, list.id, std::nullopt); !cleared) {
          return fail(db_error_message(cleared.error()));
        }
      }
      auto written = wanted ? put_setting(db, ChangeSource::Typed, EXECUTOR_PROVIDER_KEY, provider_text(*wanted))
                            : delete_setting(db, ChangeSource::Typed, EXECUTOR_PROVIDER_KEY);
      if (!written) return fail(db_error_message(written.error()));
    }
  }
  // Runs even when the service stayed the same. Without remembered prints, the next pass that gets
  // as far as the lists writes each file with a folder again.
  std::lock_guard writer(app.executor_writer_mutex);
  app.executor_writer.written_fingerprints.clear();
  app.executor_writer.list_errors.clear();
  return Json(nullptr);
}

Reply set_executor_labels(AppState& app, const std::vector<int64_t>& label_ids) {
  return with_db(app, [&](Db& db) -> Reply {
    std::vector<int64_t> kept;
    // Keeps the first of repeated ids and drops ids with no label. With 9 unknown, 3, 3, 9, 5 is
    // saved as "3,5". If nothing is left the call fails and the stored choice stays.
    for (int64_t id : label_ids) {
      if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
      auto name = executor_label_name(db, id);
      if (!name) return fail(db_error_message(name.error()));
      if (name->has_value()) kept.push_back(id);
    }
    if (kept.empty()) return fail(translate("db.executorLabel"));
    std::string joined;
    for (size_t i = 0; i < kept.size(); ++i) joined += (i ? "," : "") + std::to_string(kept[i]);
    auto written = put_setting(db, ChangeSource::Typed, EXECUTOR_LABEL_IDS_KEY, joined);
    if (!written) return fail(db_error_message(written.error()));
    return Json(nullptr);
  });
}

Reply set_executor_detail(AppState& app, const std::string& field, const std::string& value) {
  static const std::pair<const char*, const char*> FIELDS[] = {
      {"therapist_name", EXECUTOR_THERAPIST_NAME_KEY},
      {"registration", EXECUTOR_REGISTRATION_KEY},
      {"notes", EXECUTOR_DETAILS_KEY},
  };
  const char* key = nullptr;
  for (const auto& [name, setting] : FIELDS) {
    // An unmatched field leaves key null, which is refused before the lock is taken.
    if (field == name) key = setting;
  }
  if (!key) return fail(translate("executor.unknownDetail"));
  bool removed_files = false;
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    Db& db = held->db();
    const std::string trimmed = trim_white_space(value);
    if (field == "therapist_name") {
      auto stored = read_text_setting(db, EXECUTOR_THERAPIST_NAME_KEY);
      if (!stored) return fail(db_error_message(stored.error()));
      // Compares the resulting file names, not the typed names: a new spelling that gives the same
      // file name needs no removal. Otherwise the files under the old name go before the new name
      // is stored, and a failed removal leaves the stored name unchanged.
      if (contact_list_file_name(*stored) != contact_list_file_name(trimmed)) {
        auto lists = load_executor_lists(db);
        if (!lists) return fail(db_error_message(lists.error()));
        for (const ExecutorList& list : *lists) {
          if (auto removed = remove_list_file(db, list); !removed) return fail(removed.error());
        }
        removed_files = true;
      }
    }
    auto written = put_setting(db, ChangeSource::Typed, key, trimmed);
    if (!written) return fail(db_error_message(written.error()));
  }
  // Called after the block has released the database lock, because the mark needs the writer lock.
  if (removed_files) mark_lists_dirty(app);
  return Json(nullptr);
}

Reply add_executor_list(AppState& app, const std::string& name) {
  // The lambda gives the lock a scope that ends before the password is made. The row has to come
  // first, since the password's account is formed from the new list's id.
  Result<int64_t> inserted = [&]() -> Result<int64_t> {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    return insert_executor_list(held->db(), name);
  }();
  if (!inserted) return fail(inserted.error());
  auto password = make_list_password(app, *inserted);
  if (!password) {
    // A list never stays without a password while the database is open.
    std::lock_guard lock(app.db.mutex);
    if (app.db.db) (void)delete_executor_list_row(*app.db.db, *inserted);
    return fail(password.error());
  }
  return Json(*inserted);
}

Reply add_executor(AppState& app, int64_t list_id, const std::string& name) {
  Reply added = with_db(app, [&](Db& db) -> Reply {
    auto list = check_list_exists(db, list_id);
    if (!list) return fail(list.error());
    auto trimmed = check_executor_name(db, name, std::nullopt);
    if (!trimmed) return fail(trimmed.error());
    auto inserted = insert_executor(db, list_id, *trimmed);
    if (!inserted) return fail(inserted.error());
    return Json(nullptr);
  });
  if (!added) return added;
  // Only a saved change marks the lists. The mark lets the next pass write without the wait for
  // settled content.
  mark_lists_dirty(app);
  return added;
}

Reply rename_executor(AppState& app, int64_t executor_id, const std::string& name) {
  Reply renamed = with_db(app, [&](Db& db) -> Reply {
    auto trimmed = check_executor_name(db, name, executor_id);
    if (!trimmed) return fail(trimmed.error());
    auto updated = rename_executor_row(db, executor_id, *trimmed);
    if (!updated) return fail(updated.error());
    return Json(nullptr);
  });
  if (!renamed) return renamed;
  mark_lists_dirty(app);
  return renamed;
}

Reply remove_executor(AppState& app, int64_t executor_id, bool new_password) {
  int64_t list_id = 0;
  Reply removed = with_db(app, [&](Db& db) -> Reply {
    auto list = check_executor_exists(db, executor_id);
    if (!list) return fail(list.error());
    // A list keeps at least one executor: with two the removal goes ahead, with one it is refused
    // and the whole list has to be removed instead.
    if (list->executors.size() < 2) return fail(translate("db.executorOnly"));
    // Kept for the new password below, because the executor's row no longer leads to its list once
    // it is deleted.
    list_id = list->id;
    auto deleted = delete_executor_row(db, executor_id);
    if (!deleted) return fail(deleted.error());
    return Json(nullptr);
  });
  if (!removed) return removed;
  mark_lists_dirty(app);
  if (!new_password) return Json(nullptr);
  auto password = make_list_password(app, list_id);
  // The removal is already saved at this point, so an error here concerns only the password.
  if (!password) return fail(password.error());
  return Json(*password);
}

Reply remove_executor_list(AppState& app, int64_t list_id) {
  Reply removed = with_db(app, [&](Db& db) -> Reply {
    auto list = check_list_exists(db, list_id);
    if (!list) return fail(list.error());
    // The file goes before the row. If it can't be removed, the list stays and still records the
    // folder, so the command can be repeated.
    if (auto file = remove_list_file(db, *list); !file) return fail(file.error());
    auto deleted = delete_executor_list_row(db, list_id);
    if (!deleted) return fail(deleted.error());
    return Json(nullptr);
  });
  if (!removed) return removed;
  // The result is not looked at: the list is already gone, so the command succeeds even when its
  // password can't be deleted.
  if (app.services.secrets) keychain_delete_password(*app.services.secrets, list_password_account(list_id));
  std::lock_guard writer(app.executor_writer_mutex);
  app.executor_writer.written_fingerprints.erase(list_id);
  app.executor_writer.list_errors.erase(list_id);
  app.executor_writer.password_cache.erase(list_id);
  return Json(nullptr);
}

Reply executor_password(AppState& app, int64_t list_id) {
  // The owner is asked before the secret store is read, so a refusal ends the command with no
  // password loaded.
  if (auto asked = ask_device_owner(app, "touchId.showListPassword"); !asked) return fail(asked.error());
  if (!app.services.secrets) return fail(no_secret_store_text());
  auto password = read_list_password(*app.services.secrets, list_id);
  if (!password) return fail(vault_error_message(password.error()));
  if (!password->has_value()) return fail(translate("executor.noPassword"));
  return Json(**password);
}

Reply new_executor_password(AppState& app, int64_t list_id) {
  // Asked before anything is made, so a refusal leaves the present password and files as they are.
  if (auto asked = ask_device_owner(app, "touchId.newListPassword"); !asked) return fail(asked.error());
  auto password = make_list_password(app, list_id);
  if (!password) return fail(password.error());
  return Json(*password);
}

Reply write_executor_lists(AppState& app) {
  if (app.services.runtime) {
    std::promise<void> done;
    auto finished = done.get_future();
    // The task refers to done on this stack, so the wait below must finish before the function
    // returns.
    app.services.runtime->spawn_blocking([&app, &done] {
      refresh_executor_lists(app, RefreshMode::Forced);
      done.set_value();
    });
    finished.wait();
  } else {
    refresh_executor_lists(app, RefreshMode::Forced);
  }
  std::lock_guard writer(app.executor_writer_mutex);
  // The refresh returns nothing; its outcome is read from the writer state, where a problem that
  // concerns all lists comes before the error of a single one.
  if (app.executor_writer.problem) return fail(*app.executor_writer.problem);
  // The error of the lowest list id, when several lists failed.
  if (!app.executor_writer.list_errors.empty()) return fail(app.executor_writer.list_errors.begin()->second);
  return Json(nullptr);
}

Reply executor_log(AppState& app) {
  return with_db(app, [](Db& db) -> Reply {
    // Asks for at most 100 entries, so a long log is not sent whole.
    auto entries = read_executor_log(db, 100);
    if (!entries) return fail(db_error_message(entries.error()));
    Json rows = Json::array();
    for (const ExecutorLogEntry& e : *entries) {
      Json row;
      row["id"] = e.id;
      row["list_id"] = e.list_id ? Json(*e.list_id) : Json(nullptr);
      row["executors"] = e.executors;
      row["at"] = e.at;
      row["event"] = e.event;
      row["clients"] = e.clients ? Json(*e.clients) : Json(nullptr);
      row["file"] = e.file;
      rows.push_back(std::move(row));
    }
    return rows;
  });
}

Reply choose_executor_folder(AppState& app, int64_t list_id) {
  std::optional<CloudProvider> provider;
  ExecutorList list;
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    Result<void> failure;
    auto stored = read_provider_text(held->db(), failure);
    if (!failure) return fail(failure.error());
    provider = provider_from_text(stored);
    auto found = check_list_exists(held->db(), list_id);
    if (!found) return fail(found.error());
    list = std::move(*found);
  }
  // Checked after the block, so the database lock is not held while the folder panel is open.
  if (!provider) return fail(translate("executor.chooseServiceFirst"));
  auto home = home_folder();
  std::optional<fs::path> root = home ? find_cloud_drive_folder(*provider, *home) : std::nullopt;
  if (!root) return fail(missing_root_text(*provider));
  fs::path start = *root;
  std::error_code ec;
  // The panel opens at the list's present folder only if that still exists and lies in the chosen
  // service; otherwise it opens at the service's root.
  if (list.folder && fs::is_directory(*list.folder, ec) && folder_is_in_cloud_drive(*provider, *list.folder)) {
    start = *list.folder;
  }
  const std::string service = provider_service_name(*provider);
  const std::string who = join_names(list.executors);
  if (!app.services.panels) return fail(CLOSED_CHANNEL_TEXT);
  auto answer = app.services.panels->choose_folder(
      {start.string(), translate("executor.useFolder"),
       translate_with("executor.panelMessage", {{"service", service}, {"who", who}})});
  if (!answer) return fail(answer.error());
  // The answer has three forms: an error, no value when nothing was chosen, which replies false
  // and changes nothing, and a path.
  if (!answer->has_value()) return Json(false);
  const std::string& chosen = **answer;
  // The panel only starts inside the service and the user can leave it, so the chosen path is
  // tested again.
  if (!folder_is_in_cloud_drive(*provider, chosen)) return fail(not_in_service_text(*provider, who));
  // Tested only when the backups folder can be worked out. Without a cloud drive there is no such
  // path to overlap with.
  if (auto backups = icloud_backup_folder(); backups && folders_overlap(chosen, *backups)) {
    return fail(HOLDS_BACKUPS_TEXT);
  }
  // Takes the database lock afresh and looks the list up again, since it may have been removed
  // while the panel was open.
  if (auto stored = set_list_folder(app, list_id, chosen); !stored) return fail(stored.error());
  mark_lists_dirty(app);
  return Json(true);
}

Result<void> set_list_folder(AppState& app, int64_t list_id, const std::string& path) {
  auto held = hold_db(app);
  if (!held) return fail(held.error());
  Db& db = held->db();
  auto lists = load_executor_lists(db);
  if (!lists) return fail(db_error_message(lists.error()));
  for (const ExecutorList& other : *lists) {
    // File names depend only on the therapist's name, so two lists in one folder would write to
    // the same file.
    if (other.id != list_id && other.folder && same_folder(*other.folder, path)) {
      return fail(already_holds_text(join_names(other.executors)));
    }
  }
  auto list = check_list_exists(db, list_id);
  if (!list) return fail(list.error());
  // Choosing the same folder again returns before the removal, so the existing file stays.
  if (list->folder == path) return {};
  // The old file is removed while the row still holds its folder. After a failure the row is
  // unchanged and the call can be repeated.
  if (auto removed = remove_list_file(db, *list); !removed) return fail(removed.error());
  if (auto updated = update_list_folder(db, list_id, path); !updated) return fail(db_error_message(updated.error()));
  return {};
}

Reply reveal_executor_file(AppState& app, int64_t list_id) {
  ExecutorList list;
  std::string therapist_name;
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    auto found = check_list_exists(held->db(), list_id);
    if (!found) return fail(found.error());
    list = std::move(*found);
    auto name = read_text_setting(held->db(), EXECUTOR_THERAPIST_NAME_KEY);
    if (!name) return fail(db_error_message(name.error()));
    therapist_name = std::move(*name);
  }
  if (!list.folder) return fail(translate("executor.chooseFolderFirst"));
  const fs::path file = fs::path(*list.folder) / contact_list_file_name(therapist_name);
  std::error_code ec;
  std::string target;
  // Shows the file when it is there, or else its folder, so a list that was not written yet can
  // still be opened. Only a missing folder is an error.
  if (path_status_readable(file)) {
    target = file.string();
  } else if (fs::is_directory(*list.folder, ec)) {
    target = *list.folder;
  } else {
    return fail(translate("executor.folderMissing"));
  }
  if (auto shown = reveal_file_in_finder(app, target); !shown) return fail(shown.error());
  return Json(nullptr);
}

Result<void> reveal_file_in_finder(AppState& app, const std::string& path) {
  if (!app.services.desktop) return fail(translate("app.notFound"));
  // reveal_file returns a text only when something went wrong, so an empty result is the success.
  if (auto problem = app.services.desktop->reveal_file(path)) return fail(*problem);
  return {};
}

}  // namespace orrimel
