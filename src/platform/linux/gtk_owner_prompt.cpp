#include "platform/linux/gtk_owner_prompt.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/linux/pam_check.h"

namespace orrimel {

namespace {

constexpr const char* CANCELLED_TEXT = "Authentication was cancelled by the user.";

// One prompt, shared by the worker that runs the PAM transaction and the
// main thread that owns the dialog.
struct DialogRequest {
  GtkWindow* parent = nullptr;
  std::string reason;
  std::string user;
  PamConversation conversation;

  // Main thread only: the dialog's widgets while it is open.
  GtkWidget* dialog = nullptr;
  GtkWidget* message = nullptr;
  GtkWidget* entry = nullptr;

  std::mutex mutex;  // guards the fields below
  std::condition_variable changed;
  bool opened = false;  // the dialog was shown
  bool closed = false;  // the dialog is gone
  bool open_done = false;   // the opening source ran or was dropped
  bool close_done = false;  // the closing source ran or was dropped

  explicit DialogRequest(PamConversation::Listener listener) : conversation(std::move(listener)) {}
};

using SharedRequest = std::shared_ptr<DialogRequest>;

void set_flag(DialogRequest& request, bool DialogRequest::*flag) {
  {
    std::lock_guard lock(request.mutex);
    request.*flag = true;
  }
  request.changed.notify_all();
}

void wait_for_flag(DialogRequest& request, bool DialogRequest::*flag) {
  std::unique_lock lock(request.mutex);
  request.changed.wait(lock, [&] { return request.*flag; });
}

// Queues `work` on the main context. Always queued, never run here:
// g_main_context_invoke would run it on this thread whenever the main loop
// is not iterating (before it starts, after it ends). `released` runs once
// the source is gone, whether `work` ran or not.
void on_main_thread(std::function<void()> work, std::function<void()> released = {}) {
  struct Job {
    std::function<void()> work;
    std::function<void()> released;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Job*>(data)->work();
        return G_SOURCE_REMOVE;
      },
      new Job{std::move(work), std::move(released)},
      [](gpointer data) {
        auto* job = static_cast<Job*>(data);
        if (job->released) job->released();
        delete job;
      });
}

// Main thread: clears the entry's copy of what was typed.
void clear_entry(GtkWidget* entry) {
  GtkEntryBuffer* buffer = gtk_entry_get_buffer(GTK_ENTRY(entry));
  gtk_entry_buffer_delete_text(buffer, 0, -1);
}

void set_entry_usable(DialogRequest& request, bool usable) {
  gtk_widget_set_sensitive(request.entry, usable);
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(request.dialog), GTK_RESPONSE_OK);
  if (ok != nullptr) gtk_widget_set_sensitive(ok, usable);
  if (usable) gtk_widget_grab_focus(request.entry);
}

// Main thread: OK hands the typed password to the conversation and keeps
// the dialog open until PAM has answered; Cancel, Escape and closing the
// window end the conversation and the dialog.
void on_response(GtkDialog*, gint response, gpointer data) {
  SharedRequest keep = *static_cast<SharedRequest*>(data);  // outlives the handler's data
  DialogRequest& request = *keep;
  if (request.dialog == nullptr) return;
  if (response == GTK_RESPONSE_OK) {
    if (!gtk_widget_get_sensitive(request.entry)) return;
    std::string password = gtk_entry_get_text(GTK_ENTRY(request.entry));
    clear_entry(request.entry);
    set_entry_usable(request, false);
    request.conversation.submit_password(password);
    return;
  }
  request.conversation.cancel();
  gtk_widget_destroy(request.dialog);
}

// Main thread: the dialog is going, whoever destroyed it (this prompt, or
// the main window taking it along).
void on_destroy(GtkWidget*, gpointer data) {
  SharedRequest keep = *static_cast<SharedRequest*>(data);
  DialogRequest& request = *keep;
  if (request.entry != nullptr) clear_entry(request.entry);
  request.dialog = request.message = request.entry = nullptr;
  request.conversation.cancel();
  set_flag(request, &DialogRequest::closed);
}

void open_dialog(const SharedRequest& shared) {
  DialogRequest& request = *shared;
  GtkWidget* dialog = gtk_message_dialog_new(
      request.parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, "%s", request.reason.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.user.c_str());
  GtkWidget* message = gtk_label_new(nullptr);
  gtk_widget_set_name(message, "pam-message");
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 50);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_name(entry, "password");
  gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(area), message, FALSE, FALSE, 0);

  request.dialog = dialog;
  request.message = message;
  request.entry = entry;
  auto release = [](gpointer data, GClosure*) { delete static_cast<SharedRequest*>(data); };
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new SharedRequest(shared), release,
                        static_cast<GConnectFlags>(0));
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroy), new SharedRequest(shared), release,
                        static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
  gtk_widget_hide(message);
  gtk_widget_grab_focus(entry);
  set_flag(request, &DialogRequest::opened);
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
  // The listener runs on this thread, inside the PAM transaction; what it
  // shows crosses to the main thread. The weak pointer keeps the request
  // from owning itself.
  auto holder = std::make_shared<std::weak_ptr<DialogRequest>>();
  PamConversation::Listener listener;
  listener.on_message = [holder](const std::string& text, bool is_error) {
    auto request = holder->lock();
    if (!request) return;
    on_main_thread([request, text, is_error] {
      if (request->message == nullptr) return;
      gtk_label_set_text(GTK_LABEL(request->message), text.c_str());
      GtkStyleContext* style = gtk_widget_get_style_context(request->message);
      if (is_error) {
        gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
      } else {
        gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
      }
      gtk_widget_set_visible(request->message, !text.empty());
    });
  };
  listener.on_password_wanted = [holder] {
    auto request = holder->lock();
    if (!request) return;
    // By the time this runs the person may have answered already.
    on_main_thread([request] {
      if (request->dialog != nullptr && request->conversation.awaits_password())
        set_entry_usable(*request, true);
    });
  };
  auto request = std::make_shared<DialogRequest>(std::move(listener));
  *holder = request;
  request->parent = parent_;
  request->reason = reason;
  request->user = current_user_name();

  on_main_thread([request] { open_dialog(request); },
                 [request] { set_flag(*request, &DialogRequest::open_done); });
  wait_for_flag(*request, &DialogRequest::open_done);
  {
    std::lock_guard lock(request->mutex);
    if (!request->opened) return {PromptOutcome::Kind::Interrupted, ""};
  }

  // The transaction starts once the dialog shows, so whatever the stack
  // says first (a finger on the reader) is on screen.
  PamCheckResult check{PamCheckResult::Kind::Cancelled, ""};
  if (!request->conversation.cancelled())
    check = pam_authenticate_user(pam_service_, request->user, request->conversation);

  bool closed = false;
  {
    std::lock_guard lock(request->mutex);
    closed = request->closed;
  }
  if (!closed) {
    on_main_thread([request] {
      if (request->dialog != nullptr) gtk_widget_destroy(request->dialog);
    }, [request] { set_flag(*request, &DialogRequest::close_done); });
    wait_for_flag(*request, &DialogRequest::close_done);
  }

  switch (check.kind) {
    case PamCheckResult::Kind::Approved:
      return {PromptOutcome::Kind::Approved, ""};
    case PamCheckResult::Kind::Cancelled:
      return {PromptOutcome::Kind::FailedWithError, CANCELLED_TEXT};
    case PamCheckResult::Kind::Failed:
    case PamCheckResult::Kind::Unavailable:
      break;
  }
  return {PromptOutcome::Kind::FailedWithError, check.description};
}

}  // namespace orrimel
