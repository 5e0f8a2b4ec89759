// The executor-list commands: the status and settings, the lists and their
// executors, the passwords, the forced write, the log and the folders. Each
// handler reads its arguments first, then runs the operation of
// app/executor_lists.h, which takes the locks it needs.
#include "app/executor_lists.h"
#include "app/router.h"
#include "commands/table.h"

namespace orrimel {

// Registers handlers that read their arguments and forward them, together with the AppState, to
// the executor operations. None of them calls with_db, as the locking belongs to those operations,
// and their Reply is returned as it comes. Commands with their own argument shapes are added one
// by one; those that need only an id sit in a local array of name, function and Run value, which
// one loop registers.
void add_executor_commands(CommandTable& table) {
  add(table, "executor_status", [](AppState& app, const Args&) { return executor_status(app); });
  add(table, "set_executor_provider", [](AppState& app, const Args& args) -> Reply {
    // A request without a provider is accepted and reaches set_executor_provider as an empty
    // optional.
    auto provider = args.optional_string("provider");
    if (auto bad = first_failure(provider)) return fail(*bad);
    return set_executor_provider(app, *provider);
  });
  add(table, "set_executor_labels", [](AppState& app, const Args& args) -> Reply {
    auto ids = args.integers("labelIds");
    if (auto bad = first_failure(ids)) return fail(*bad);
    return set_executor_labels(app, *ids);
  });
  add(table, "set_executor_detail", [](AppState& app, const Args& args) -> Reply {
    auto field = args.string("field");
    auto value = args.string("value");
    if (auto bad = first_failure(field, value)) return fail(*bad);
    return set_executor_detail(app, *field, *value);
  });
  add(table, "add_executor_list", [](AppState& app, const Args& args) -> Reply {
    auto name = args.string("name");
    if (auto bad = first_failure(name)) return fail(*bad);
    return add_executor_list(app, *name);
  });
  add(table, "add_executor", [](AppState& app, const Args& args) -> Reply {
    auto list = args.integer("listId");
    auto name = args.string("name");
    if (auto bad = first_failure(list, name)) return fail(*bad);
    return add_executor(app, *list, *name);
  });
  add(table, "rename_executor", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto name = args.string("name");
    if (auto bad = first_failure(id, name)) return fail(*bad);
    return rename_executor(app, *id, *name);
  });
  add(table, "remove_executor", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    // Not read as an optional, so the caller has to state the choice. This second argument is also
    // what keeps the command out of the by_id array below.
    auto new_password = args.boolean("newPassword");
    if (auto bad = first_failure(id, new_password)) return fail(*bad);
    return remove_executor(app, *id, *new_password);
  });
  // The commands whose one argument is the integer `id`.
  const std::tuple<const char*, Reply (*)(AppState&, int64_t), Run> by_id[] = {
      {"remove_executor_list", remove_executor_list, Run::Inline},
      {"executor_password", executor_password, Run::Worker},
      {"new_executor_password", new_executor_password, Run::Worker},
      {"choose_executor_folder", choose_executor_folder, Run::Worker},
      {"reveal_executor_file", reveal_executor_file, Run::Inline},
  };
  for (const auto& [name, op, run] : by_id) {
    // `op` is captured by copy because the array is gone once this function returns, while the
    // handler lives on in the table. For "executor_password", for example, the stored lambda holds
    // a pointer to executor_password and is registered with Run::Worker.
    add(table, name, [op](AppState& app, const Args& args) -> Reply {
      auto id = args.integer("id");
      if (auto bad = first_failure(id)) return fail(*bad);
      return op(app, *id);
    }, run);
  }
  // Takes no id or other argument, so the request cannot narrow the write to one list.
  add(table, "write_executor_lists", [](AppState& app, const Args&) { return write_executor_lists(app); },
      Run::Worker);
  add(table, "executor_log", [](AppState& app, const Args&) { return executor_log(app); });
}

}  // namespace orrimel
