#include "platform/linux/gtk_owner_prompt.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/linux/pam_check.h"

namespace orrimel {

namespace {

constexpr const char* CANCELLED_TEXT = "Authentication was cancelled by the user.";

// One dialog request, shared by the waiting worker and the main thread.
struct DialogRequest {
  GtkWindow* parent = nullptr;
  std::string reason;
  std::string user;

  std::mutex mutex;  // guards the fields below
  std::condition_variable changed;
  bool finished = false;
  bool ran = false;
  bool approved = false;  // the person pressed OK
  std::string password;
};

void finish(DialogRequest& request) {
  std::lock_guard lock(request.mutex);
  request.finished = true;
  request.changed.notify_all();
}

// Main thread: shows the dialog and waits in its own loop for the answer.
gboolean run_dialog(gpointer data) {
  auto& request = **static_cast<std::shared_ptr<DialogRequest>*>(data);
  GtkWidget* dialog = gtk_message_dialog_new(
      request.parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, "%s", request.reason.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.user.c_str());
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(entry);

  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  std::string password;
  if (response == GTK_RESPONSE_OK) password = gtk_entry_get_text(GTK_ENTRY(entry));
  // Clear the entry's copy before the widget goes.
  gtk_entry_set_text(GTK_ENTRY(entry), "");
  gtk_widget_destroy(dialog);

  {
    std::lock_guard lock(request.mutex);
    request.ran = true;
    request.approved = response == GTK_RESPONSE_OK;
    request.password.swap(password);
  }
  if (!password.empty()) explicit_bzero(password.data(), password.size());
  return G_SOURCE_REMOVE;
}

// Called once the source is gone, whether it ran or not.
void release_request(gpointer data) {
  auto* shared = static_cast<std::shared_ptr<DialogRequest>*>(data);
  finish(**shared);
  delete shared;
}

bool pam_service_installed(const std::string& service) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::path("/etc/pam.d") / service, ignored) ||
         std::filesystem::exists(std::filesystem::path("/usr/lib/pam.d") / service, ignored);
}

}  // namespace

GtkOwnerPrompt::GtkOwnerPrompt(GtkWindow* parent, std::string pam_service)
    : parent_(parent), pam_service_(std::move(pam_service)) {}

std::optional<std::string> GtkOwnerPrompt::unavailable_reason() {
  if (gdk_display_get_default() == nullptr) return "No display is available for the password dialog.";
  if (!pam_service_installed(pam_service_))
    return "The authentication service \"" + pam_service_ + "\" isn't installed.";
  std::string reason = pam_unavailable_reason(pam_service_);
  if (!reason.empty()) return reason;
  return std::nullopt;
}

PromptOutcome GtkOwnerPrompt::evaluate(const std::string& reason) {
  auto request = std::make_shared<DialogRequest>();
  request->parent = parent_;
  request->reason = reason;
  request->user = current_user_name();
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_dialog,
                             new std::shared_ptr<DialogRequest>(request), release_request);

  std::string password;
  bool approved = false;
  {
    std::unique_lock lock(request->mutex);
    request->changed.wait(lock, [&] { return request->finished; });
    if (!request->ran) return {PromptOutcome::Kind::Interrupted, ""};
    approved = request->approved;
    password.swap(request->password);
  }
  if (!approved) return {PromptOutcome::Kind::FailedWithError, CANCELLED_TEXT};

  PamCheckResult check = pam_check_password(pam_service_, request->user, password);
  if (!password.empty()) explicit_bzero(password.data(), password.size());
  switch (check.kind) {
    case PamCheckResult::Kind::Approved:
      return {PromptOutcome::Kind::Approved, ""};
    case PamCheckResult::Kind::Failed:
    case PamCheckResult::Kind::Unavailable:
      break;
  }
  return {PromptOutcome::Kind::FailedWithError, check.description};
}

}  // namespace orrimel
