// The argument reader. Its failure texts are the shell's own English texts:
// "invalid args `{key}` for command `{name}`: " followed by what went wrong.
// A type or range mismatch is described as "invalid type: <found>, expected
// <wanted>" (the value has the wrong JSON kind) or "invalid value: <found>,
// expected <wanted>" (a whole number outside the wanted range).
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "app/router.h"

namespace orrimel {

namespace {

// The found value as the reader names it.
std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<uint64_t>());
    case Json::value_t::number_float: {
      double d = value.get<double>();
      std::string text = fmt::format("{}", d);
      // A whole float such as 2.0 may be formatted as "2"; the added ".0" keeps it distinct from
      // an integer in the message. Infinity and NaN get no suffix.
      if (std::isfinite(d) && text.find_first_of(".e") == std::string::npos) text += ".0";
      return fmt::format("floating point `{}`", text);
    }
    case Json::value_t::string:
      // dump adds the quotes and escapes. The replace handler puts a substitute character in place
      // of invalid UTF-8, where the default handler would throw.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_value(value), expected);
}

Result<int64_t> read_i64(const Json& v) {
  // is_number_integer is also true for unsigned values, so those are excluded here and
  // range-checked below; a direct get<int64_t> would convert without a check.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    // 9223372036854775807 still fits; one more fails with "invalid value: integer
    // `9223372036854775808`, expected i64".
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(u);
    return fail(invalid_value(v, "i64"));
  }
  return fail(invalid_type(v, "i64"));
}

Result<uint64_t> read_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // Only signed values get this far, as unsigned ones have returned. So -1 is an invalid value,
  // while 3.0 is an invalid type even though it is whole.
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i >= 0) return static_cast<uint64_t>(i);
    return fail(invalid_value(v, "u64"));
  }
  return fail(invalid_type(v, "u64"));
}

Result<std::string> read_string(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return fail(invalid_type(v, "a string"));
}

Result<bool> read_bool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return fail(invalid_type(v, "a boolean"));
}

// Stops at the first element that fails and passes on its error without the position: [1, "x"]
// read as integers gives `invalid type: string "x", expected i64`.
template <typename T, typename Read>
Result<std::vector<T>> read_sequence(const Json& v, Read read) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto one = read(item);
    if (!one) return fail(one.error());
    out.push_back(std::move(*one));
  }
  return out;
}

// The recorder is borrowed, not owned, and must stay alive until it is replaced or set to nullptr.
// Being thread-local, it doesn't affect reads on other threads.
thread_local ArgsRecorder* args_recorder = nullptr;

}  // namespace

void record_args_on_this_thread(ArgsRecorder* recorder) { args_recorder = recorder; }

namespace {

// Notes the read for the thread's recorder; with one set, a key the call
// does not carry fails to read.
Result<const Json*> recorded(const std::string& command, Result<const Json*> value,
                             std::string_view key, std::string_view reader) {
  if (args_recorder == nullptr) return value;
  // The read is noted before the lookup's outcome is examined, so reads that fail are listed too.
  args_recorder->reads.push_back({std::string(key), std::string(reader)});
  // This applies to optional reads as well, which would otherwise answer with no value. A key
  // given as null counts as carried, since its pointer isn't nullptr.
  if (value && *value == nullptr) {
    return fail(fmt::format("invalid args `{}` for command `{}`: not given while recording", key, command));
  }
  return value;
}

}  // namespace

// Keeps pointers to the call's arguments and raw body instead of copies, so both must outlive this
// object. A pointer is set only when the call has that part.
Args::Args(std::string_view command, const Call& call) : command_(command) {
  if (call.args) args_ = &*call.args;
  if (call.raw) raw_ = &*call.raw;
}

namespace {

std::string prefix(const std::string& command, std::string_view key) {
  return fmt::format("invalid args `{}` for command `{}`: ", key, command);
}

// The key's value; nullptr when it is absent. A raw body carries no
// keys, and arguments that are not an object count as having none.
Result<const Json*> find_arg(const std::string& command, const Json* args, const RawBody* raw,
                             std::string_view key) {
  // Tested before anything else, so with a raw body even an optional read fails instead of
  // counting as absent.
  if (raw != nullptr) {
    return fail(prefix(command, key) +
                fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                            command, key));
  }
  if (args == nullptr || !args->is_object()) return nullptr;
  auto found = args->find(std::string(key));
  if (found == args->end()) return nullptr;
  // The pointer leads into the call's own JSON; nothing is copied until a reader converts the
  // value.
  return &*found;
}

// Looks the key up, notes the read, then converts the value with `read`. `reader` is only the name
// given to the recorder. Errors from the conversion get the prefix here, while those from the
// lookup and the recorder already carry it.
template <typename T, typename Read>
Result<T> required(const std::string& command, const Json* args, const RawBody* raw,
                   std::string_view key, std::string_view reader, Read read) {
  auto value = recorded(command, find_arg(command, args, raw, key), key, reader);
  if (!value) return fail(value.error());
  if (*value == nullptr) {
    return fail(prefix(command, key) + fmt::format("command {} missing required key {}", command, key));
  }
  // A null isn't treated as absent here: it goes to the reader, and an integer `id` of command
  // `open` fails with "invalid args `id` for command `open`: invalid type: null, expected i64".
  Result<T> r = read(**value);
  if (!r) return fail(prefix(command, key) + r.error());
  return r;
}

template <typename T, typename Read>
Result<std::optional<T>> optional(const std::string& command, const Json* args, const RawBody* raw,
                                  std::string_view key, std::string_view reader, Read read) {
  auto value = recorded(command, find_arg(command, args, raw, key), key, reader);
  if (!value) return fail(value.error());
  // An absent key and an explicit null both give an empty optional. A value of the wrong type or
  // range is still an error, not an empty answer.
  if (*value == nullptr || (*value)->is_null()) return std::optional<T>();
  Result<T> r = read(**value);
  if (!r) return fail(prefix(command, key) + r.error());
  return std::optional<T>(std::move(*r));
}

Result<std::vector<int64_t>> read_integers(const Json& v) { return read_sequence<int64_t>(v, read_i64); }

Result<std::vector<std::string>> read_strings(const Json& v) {
  return read_sequence<std::string>(v, read_string);
}

// Checks only that the value is an object and returns a copy; its members are checked when
// ObjectFields reads them.
Result<Json> read_object(const Json& v) {
  if (v.is_object()) return v;
  return fail(invalid_type(v, "a map"));
}

}  // namespace

Result<int64_t> Args::integer(std::string_view key) const {
  return required<int64_t>(command_, args_, raw_, key, "integer", read_i64);
}

Result<std::optional<int64_t>> Args::optional_integer(std::string_view key) const {
  return optional<int64_t>(command_, args_, raw_, key, "optional_integer", read_i64);
}

Result<uint64_t> Args::unsigned_integer(std::string_view key) const {
  return required<uint64_t>(command_, args_, raw_, key, "unsigned_integer", read_u64);
}

Result<std::string> Args::string(std::string_view key) const {
  return required<std::string>(command_, args_, raw_, key, "string", read_string);
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  return optional<std::string>(command_, args_, raw_, key, "optional_string", read_string);
}

Result<bool> Args::boolean(std::string_view key) const {
  return required<bool>(command_, args_, raw_, key, "boolean", read_bool);
}

Result<std::vector<int64_t>> Args::integers(std::string_view key) const {
  return required<std::vector<int64_t>>(command_, args_, raw_, key, "integers", read_integers);
}

Result<std::vector<std::string>> Args::strings(std::string_view key) const {
  return required<std::vector<std::string>>(command_, args_, raw_, key, "strings", read_strings);
}

Result<Json> Args::object(std::string_view key) const {
  return required<Json>(command_, args_, raw_, key, "object", read_object);
}

// The prefix is built once from the argument's key, so errors about a member name the argument
// that holds it.
ObjectFields::ObjectFields(const Args& args, std::string_view key, const Json& object)
    : prefix_(prefix(args.command(), key)), object_(object) {}

namespace {

// Each member read this way is required, and a null is passed to the reader, which refuses it. A
// missing member is named in the error; a mismatch gives only the argument's key and the value
// found. These reads bypass the recorder, which sees just the read of the whole object.
template <typename T, typename Read>
Result<T> member(const std::string& prefix, const Json& object, std::string_view name, Read read) {
  auto found = object.find(std::string(name));
  if (found == object.end()) return fail(prefix + fmt::format("missing field `{}`", name));
  Result<T> r = read(*found);
  if (!r) return fail(prefix + r.error());
  return r;
}

}  // namespace

Result<std::string> ObjectFields::string(std::string_view name) const {
  return member<std::string>(prefix_, object_, name, read_string);
}

Result<bool> ObjectFields::boolean(std::string_view name) const {
  return member<bool>(prefix_, object_, name, read_bool);
}

Result<uint64_t> ObjectFields::unsigned_integer(std::string_view name) const {
  return member<uint64_t>(prefix_, object_, name, read_u64);
}

}  // namespace orrimel
