#include "app/backup_state.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace orrimel {

namespace {

// Follows the parse with a depth counter and keeps the value of the one
// field at the top level. Returning false stops the parse as an error.
class BackupStateReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  BackupState state;

  bool null() override { return value([&] { state.last_change_id.reset(); return true; }); }
  bool boolean(bool) override { return value([] { return false; }); }
  bool number_integer(number_integer_t v) override {
    return value([&] { state.last_change_id = v; return true; });
  }
  bool number_unsigned(number_unsigned_t v) override {
    return value([&] {
      if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      state.last_change_id = static_cast<int64_t>(v);
      return true;
    });
  }
  bool number_float(number_float_t, const string_t&) override { return value([] { return false; }); }
  bool string(string_t&) override { return value([] { return false; }); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (depth_ == 0 && started_) return false;
    if (depth_ == 1 && in_field_) return false;  // the field's value must be a number or null
    started_ = true;
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) {
      in_field_ = k == "last_change_id";
      if (in_field_) {
        if (seen_) return false;  // the field given twice
        seen_ = true;
      }
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    if (depth_ == 1) in_field_ = false;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return false;  // the record is an object
    if (depth_ == 1 && in_field_) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    if (depth_ == 1) in_field_ = false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A scalar: at the top level it is no record; as the field's value it is
  // read by `read`; anywhere else it belongs to an ignored member.
  template <typename Read>
  bool value(Read read) {
    if (depth_ == 0) return false;
    if (depth_ == 1 && in_field_) {
      in_field_ = false;
      return read();
    }
    return true;
  }

  int depth_ = 0;
  bool started_ = false;
  bool in_field_ = false;
  bool seen_ = false;
};

}  // namespace

std::optional<BackupState> parse_backup_state(std::string_view text) {
  BackupStateReader reader;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
  } catch (...) {
    ok = false;
  }
  if (!ok) return std::nullopt;
  return reader.state;
}

std::string backup_state_text(const BackupState& state) {
  return state.last_change_id ? "{\"last_change_id\":" + std::to_string(*state.last_change_id) + "}"
                              : std::string("{\"last_change_id\":null}");
}

}  // namespace orrimel
