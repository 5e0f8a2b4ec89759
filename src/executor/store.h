// The executors' lists in the store: the records, the readers, the file
// name, the joined names and the log of files written and removed.
//
// The database readers and log_executor_list_event run on an open Db while
// the caller holds the database lock. read_list_password, the file name and
// join_names need no lock.
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "vault/vault_error.h"

namespace orrimel {

class Db;
class SecretStore;

struct Executor {
  int64_t id = 0;
  std::string name;
  bool operator==(const Executor&) const = default;
};

struct ExecutorList {
  int64_t id = 0;
  std::optional<std::string> folder;
  std::vector<Executor> executors;  // ascending id
  bool operator==(const ExecutorList&) const = default;
};

// One row of a contact list.
struct ListClient {
  std::string name;
  std::string phone;  // one number, or two joined by a line feed, or empty
  std::string email;
  bool operator==(const ListClient&) const = default;
};

// First name, last name, mobile, other phone, e-mail (NULL read as "").
using ListClientRow = std::array<std::string, 5>;

// The settings keys and secret-store items of the lists.
inline constexpr const char* EXECUTOR_PROVIDER_KEY = "executor_provider";
inline constexpr const char* EXECUTOR_LABEL_IDS_KEY = "executor_label_ids";
inline constexpr const char* EXECUTOR_THERAPIST_NAME_KEY = "executor_therapist_name";
inline constexpr const char* EXECUTOR_REGISTRATION_KEY = "executor_registration";
inline constexpr const char* EXECUTOR_DETAILS_KEY = "executor_details";
inline constexpr const char* EXECUTOR_OLD_FOLDER_KEY = "executor_folder";
inline constexpr const char* EXECUTOR_OLD_PASSWORD_ITEM = "executor-list-password";
inline constexpr const char* OLD_LIST_FILE_NAME = "Orrimel \u2013 contact list.pdf";

// "executor-file-" and the list id in decimal.
std::string list_password_account(int64_t list_id);

// The effective label ids; rewrites `executor_label_ids` (source system)
// first when it differs from them, or when nothing was stored and a default
// label was found. A failed rewrite fails the load.
DbResult<std::vector<int64_t>> load_executor_label_ids(Db& db);

// The setting's text, "" when absent.
DbResult<std::string> read_text_setting(Db& db, std::string_view key);

// Live, non-sample clients carrying any of the labels, once each, ordered by
// lower-cased last name, lower-cased first name, id; the e-mail is the
// primary address, else the lowest id, else "".
DbResult<std::vector<ListClientRow>> load_list_clients(Db& db, const std::vector<int64_t>& label_ids);

// The printed rows: trimmed names joined by a space ("(no name)" when
// empty), the trimmed phones joined by a line feed, the trimmed e-mail.
std::vector<ListClient> list_client_rows(const std::vector<ListClientRow>& rows);

// Every list, ascending id, each with its executors in ascending id.
DbResult<std::vector<ExecutorList>> load_executor_lists(Db& db);

// The list's password from the secret store: none when there is no item;
// a Keychain error for another failure; KeyDamaged when it is not UTF-8.
std::expected<std::optional<std::string>, VaultError> read_list_password(SecretStore& store, int64_t list_id);

// The list file's name: the trimmed practitioner's name with "/", ":", "\"
// and NUL each replaced by "-", then " – Orrimel contact list.pdf"; when the
// trimmed name is empty, "Orrimel contact list.pdf".
std::string contact_list_file_name(std::string_view therapist_name);

// "", "A", "A and B", "A, B and C".
std::string join_names(const std::vector<Executor>& executors);

// Appends one log row ("written" or "removed") in a write batch of its own
// with the source "system".
DbResult<void> log_executor_list_event(Db& db, const ExecutorList& list, std::string_view event,
                                       std::optional<int64_t> clients, std::string_view file);

// The time and client count of the list's newest "written" row.
struct WrittenEntry {
  std::string at;
  std::optional<int64_t> clients;
};
DbResult<std::optional<WrittenEntry>> last_written_log_entry(Db& db, int64_t list_id);

}  // namespace orrimel
