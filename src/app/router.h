// The command router: the one door from the page. Every call is a named
// command with a JSON object of arguments (or, for restore_file, a raw body
// with headers) and is answered exactly once with a JSON value or one error
// text.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "db/error.h"

namespace orrimel {

struct AppState;
class Db;

struct RawBody {
  std::vector<uint8_t> bytes;
  std::map<std::string, std::string> headers;  // names lower-case
};

// One call as the shell hands it over.
struct Call {
  std::string name;
  // The JSON arguments, or the raw body: exactly one is set.
  std::optional<Json> args;
  std::optional<RawBody> raw;
  // Answers the call; called exactly once, from any thread.
  std::function<void(Reply)> respond;
};

// Reads arguments by key with the shell's exact argument-reader texts.
class Args {
 public:
  Args(std::string_view command, const Call& call);

  const std::string& command() const { return command_; }
  // The raw body (restore_file); null when the call carried JSON.
  const RawBody* raw() const { return raw_; }

  Result<int64_t> integer(std::string_view key) const;
  Result<std::optional<int64_t>> optional_integer(std::string_view key) const;
  Result<uint64_t> unsigned_integer(std::string_view key) const;
  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::vector<int64_t>> integers(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  Result<Json> object(std::string_view key) const;

 private:
  std::string command_;
  const Json* args_ = nullptr;
  const RawBody* raw_ = nullptr;
};

// Which argument keys the handlers read, for the test of the page's calls
// against the command table. While a recorder is set on a thread, every read
// through Args on that thread names its key and reader here, and a key that
// the call does not carry fails to read (even an optional one), so a handler
// that reads its arguments before it acts answers at its argument check.
struct ArgsRecorder {
  struct Read {
    std::string key;
    std::string reader;  // "integer", "optional_string", ... as the Args method
  };
  std::vector<Read> reads;
};
// Sets this thread's recorder; nullptr clears it.
void record_args_on_this_thread(ArgsRecorder* recorder);

// The members of an object argument, read as the shell reads a record whose
// members are all required (other members are ignored): a missing member
// fails with "missing field `name`", a mistyped one with the reader's type
// text, each after the argument's "invalid args" prefix.
class ObjectFields {
 public:
  // `object` is the value Args::object(key) answered.
  ObjectFields(const Args& args, std::string_view key, const Json& object);

  Result<std::string> string(std::string_view member) const;
  Result<bool> boolean(std::string_view member) const;
  Result<uint64_t> unsigned_integer(std::string_view member) const;

 private:
  std::string prefix_;
  const Json& object_;
};

using Handler = std::function<Reply(AppState&, const Args&)>;

// Where a command runs: on the calling thread, or as a task on the
// asynchronous runtime (the calling thread when no runtime is wired).
enum class Run { Inline, Worker };

struct CommandSpec {
  Handler handler;
  Run run = Run::Inline;
};

using CommandTable = std::map<std::string, CommandSpec, std::less<>>;

// The one way to put a command in a table. A name added twice keeps the
// later handler.
void add(CommandTable& table, std::string_view name, Handler handler, Run run = Run::Inline);

// The text of the first failed argument read, if any:
//   auto id = args.integer("id"); auto on = args.boolean("on");
//   if (auto bad = first_failure(id, on)) return fail(*bad);
template <typename... R>
std::optional<ErrorText> first_failure(const R&... reads) {
  std::optional<ErrorText> failure;
  ((failure = failure ? failure : (reads ? std::nullopt : std::optional<ErrorText>(reads.error()))), ...);
  return failure;
}

// Runs the call's command from `table`: true when the name is in it (the
// call is then answered, now or later); false when unknown (the shell
// answers "Command {name} not found"). dispatch_command (src/commands) runs
// it over command_table().
bool dispatch_command_in(const CommandTable& table, AppState& app, Call call);

// The text the shell answers for an unknown command.
std::string command_not_found_text(std::string_view name);

// Runs `op` on the open database under the db lock; answers the text of
// "locked" while locked. The lock is held for the whole operation.
Reply with_db(AppState& app, const std::function<Reply(Db&)>& op);

// A signed 64-bit integer as a JSON number, or the error text.
Reply respond_with_integer(Result<int64_t> result);

Reply respond_with_integer(DbResult<int64_t> result);

// A store result as a command answer: null (or the value) on success, the
// error's text otherwise.
Reply null_reply(DbResult<void> result);
Reply json_reply(DbResult<Json> result);

}  // namespace orrimel
