// orrimel-command-table: prints every command of the backend's table with
// the argument keys its handler reads, as one JSON object
//   {"name": {"keys": {"key": "reader", ...}}, ...}
// for the test of the page's command modules against the table (run from the
// page's tests). Test program only, never installed.
//
// How the keys are found: each command is called on a locked application in
// a temporary HOME, with every platform service a double, while an
// ArgsRecorder notes each read. A key the call does not carry fails to read,
// so a handler stops at its argument check; the keys seen are then given
// neutral values of their readers' types and the command is called again,
// until a call reads no new key. So a handler that reads one argument, checks
// it and only then reads the next is still seen whole. Keys read only after
// the database lock is taken are not seen (locked, such a handler answers
// "locked" first): the contract test then finds the page sending a key the
// table does not read, and fails.
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/router.h"
#include "app/state.h"
#include "platform/desktop.h"
#include "support/core_fixture.h"
#include "support/temp_dir.h"
#include "support/scripted_prompt.h"

namespace orrimel {
namespace {

class NoDesktop final : public Desktop {
 public:
  std::optional<std::string> reveal_file(const std::string&) override { return "no desktop here"; }
};

// A value every reader of that kind accepts and no command acts on.
Json neutral_value(const std::string& reader) {
  if (reader == "integer" || reader == "unsigned_integer") return 0;
  if (reader == "string") return "";
  if (reader == "boolean") return false;
  if (reader == "integers" || reader == "strings") return Json::array();
  if (reader == "object") return Json::object();
  return nullptr;  // the optional readers
}

// The keys `name` reads, each with its reader.
std::map<std::string, std::string> keys_of(AppState& app, const std::string& name) {
  std::map<std::string, std::string> keys;
  Json args = Json::object();
  for (int round = 0; round < 16; ++round) {
    ArgsRecorder recorder;
    record_args_on_this_thread(&recorder);
    Call call;
    call.name = name;
    call.args = args;
    call.respond = [](Reply) {};
    dispatch_command(app, std::move(call));
    record_args_on_this_thread(nullptr);
    bool more = false;
    for (const auto& read : recorder.reads) {
      if (keys.emplace(read.key, read.reader).second) more = true;
      if (!args.contains(read.key)) args[read.key] = neutral_value(read.reader);
    }
    if (!more) break;
  }
  return keys;
}

int run() {
  test::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  test::CoreDoubles doubles;
  ScriptedPrompt prompt;
  // Every device-owner prompt is cancelled, so no command gets past one.
  Json answers = Json::array();
  for (int i = 0; i < 1000; ++i) answers.push_back("cancel");
  prompt.enqueue(answers);
  NoDesktop desktop;
  Services services = doubles.services();
  services.prompt = &prompt;
  services.desktop = &desktop;
  services.runtime = nullptr;  // every handler runs on this thread, inside the recorder
  AppState app(home.path() / "data", services, std::nullopt);

  Json out = Json::object();
  for (const auto& [name, spec] : command_table()) {
    Json keys = Json::object();
    for (const auto& [key, reader] : keys_of(app, name)) keys[key] = reader;
    out[name] = Json{{"keys", keys}};
  }
  std::puts(out.dump(2).c_str());
  return 0;
}

}  // namespace
}  // namespace orrimel

int main() { return orrimel::run(); }
