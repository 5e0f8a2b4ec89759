// The executor-list commands in the command table. Each handler reads its
// arguments, then runs the operation of app/executor_lists.h.
#include "app/executor_lists.h"
#include "app/router.h"

namespace orrimel {

namespace {

Reply status_handler(AppState& app, const Args&) { return executor_status(app); }

Reply provider_handler(AppState& app, const Args& args) {
  // An absent provider is not an error: it is passed on as nullopt, which set_executor_provider
  // takes as the wish to use no service.
  auto provider = args.optional_string("provider");
  if (!provider) return fail(provider.error());
  return set_executor_provider(app, *provider);
}

Reply labels_handler(AppState& app, const Args& args) {
  // The ids may repeat or be unknown; set_executor_labels drops those before it saves.
  auto ids = args.integers("labelIds");
  if (!ids) return fail(ids.error());
  return set_executor_labels(app, *ids);
}

Reply detail_handler(AppState& app, const Args& args) {
  // The field name is passed on unchecked, since set_executor_detail holds the list of accepted
  // names and refuses others.
  auto field = args.string("field");
  if (!field) return fail(field.error());
  auto value = args.string("value");
  if (!value) return fail(value.error());
  return set_executor_detail(app, *field, *value);
}

Reply add_list_handler(AppState& app, const Args& args) {
  auto name = args.string("name");
  if (!name) return fail(name.error());
  return add_executor_list(app, *name);
}

Reply add_executor_handler(AppState& app, const Args& args) {
  // Arguments are read one at a time, so when several are bad the reply names the first one read.
  auto list = args.integer("listId");
  if (!list) return fail(list.error());
  auto name = args.string("name");
  if (!name) return fail(name.error());
  return add_executor(app, *list, *name);
}

Reply rename_handler(AppState& app, const Args& args) {
  auto id = args.integer("id");
  if (!id) return fail(id.error());
  auto name = args.string("name");
  if (!name) return fail(name.error());
  return rename_executor(app, *id, *name);
}

Reply remove_executor_handler(AppState& app, const Args& args) {
  auto id = args.integer("id");
  if (!id) return fail(id.error());
  // With false the reply is null; with true it is the new password of the list the executor was
  // on.
  auto new_password = args.boolean("newPassword");
  if (!new_password) return fail(new_password.error());
  return remove_executor(app, *id, *new_password);
}

// The commands whose one argument is the integer `id`.
template <Reply (*op)(AppState&, int64_t)>
Reply by_id(AppState& app, const Args& args) {
  // The operation is a template argument, so each by_id<...> is an ordinary function with the
  // signature the table expects, and no wrapper has to be written for it.
  auto id = args.integer("id");
  if (!id) return fail(id.error());
  return op(app, *id);
}

Reply write_handler(AppState& app, const Args&) { return write_executor_lists(app); }
Reply log_handler(AppState& app, const Args&) { return executor_log(app); }

}  // namespace

// The names are what callers use to reach a handler. Assignment replaces an entry that already has
// the name, and command_table() runs this group last, so a name reused here would displace an
// earlier group's handler.
void add_executor_commands(CommandTable& table) {
  table["executor_status"] = {status_handler, false};
  table["set_executor_provider"] = {provider_handler, false};
  table["set_executor_labels"] = {labels_handler, false};
  table["set_executor_detail"] = {detail_handler, false};
  table["add_executor_list"] = {add_list_handler, false};
  table["add_executor"] = {add_executor_handler, false};
  table["rename_executor"] = {rename_handler, false};
  table["remove_executor"] = {remove_executor_handler, false};
  table["remove_executor_list"] = {by_id<remove_executor_list>, false};
  table["executor_password"] = {by_id<executor_password>, true};
  table["new_executor_password"] = {by_id<new_executor_password>, true};
  table["write_executor_lists"] = {write_handler, true};
  table["executor_log"] = {log_handler, false};
  table["choose_executor_folder"] = {by_id<choose_executor_folder>, true};
  table["reveal_executor_file"] = {by_id<reveal_executor_file>, false};
}

}  // namespace orrimel
