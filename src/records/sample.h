// The built-in sample set: its embedded JSON text, its strict reader, and
// loading it into the database and removing it again.
//
// Loading runs with the Db's sample flag set, so every batch it writes
// carries the source "sample"; the one mark in the records is
// contacts.source = 'sample'. The caller holds the database lock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "db/error.h"

namespace orrimel {

class Db;

// The set's JSON text: records/sample_data.json, embedded by the build
// (cmake/embed_text.cmake); it ends with a newline.
extern const std::string_view SAMPLE_JSON;

struct LabelIn {
  std::string name;
  std::string applies_to;
};

struct ClientIn {
  std::string key;
  // Member name -> value, in ascending byte order of the names.
  std::vector<std::pair<std::string, Json>> fields;
  std::vector<std::string> emails;
  // Per emergency contact: the members it has of name, relationship, phone
  // (in that order), each as an optional text.
  std::vector<std::vector<std::pair<std::string, std::optional<std::string>>>> emergency;
  std::vector<std::string> channels;
  std::vector<std::string> labels;
  std::optional<std::string> consents_on;
  bool in_bin = false;
};

struct SessionIn {
  std::vector<std::string> with;
  std::string starts_at;
  std::optional<int64_t> minutes;
  std::optional<std::string> attendance;
  std::vector<std::string> labels;
  std::string note;
  bool in_bin = false;
};

struct SampleSet {
  std::vector<LabelIn> labels;
  std::vector<ClientIn> clients;
  std::vector<SessionIn> sessions;
};

struct SampleCounts {
  int64_t clients = 0;
  int64_t sessions = 0;
};
Json sample_counts_json(const SampleCounts& counts);

// Reads `text` (SAMPLE_JSON by default) strictly; a fault gives "The sample
// data can't be read: " and the reader's description.
Result<SampleSet> read_sample_set(std::string_view text = SAMPLE_JSON);

// null gives none; a string itself; anything else its compact JSON text.
std::optional<std::string> json_to_optional_text(const Json& value);

// The next piece of a comma-split text, from `position`, that is (after
// trimming Unicode white space) a signed 64-bit decimal; none at the end.
std::optional<int64_t> next_setting_id(std::string_view text, size_t& position);
std::vector<int64_t> parse_setting_ids(std::string_view text);

DbResult<int64_t> count_sample_clients(Db& db);

// load_sample_data: refuses while sample clients exist, else loads the set
// with the sample flag set (cleared again on every path).
DbResult<SampleCounts> load_sample_data(Db& db, std::string_view text = SAMPLE_JSON);
// Erases every sample client for good and deletes the labels the last load
// created once nothing uses them.
DbResult<SampleCounts> remove_sample_data(Db& db);

}  // namespace orrimel
