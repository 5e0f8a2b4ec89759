/*
 * Shows the save and folder choosers as main-thread jobs and returns the chosen path to the
 * calling thread. Each method builds its panel inside a call_on_main job and passes it, with the
 * reply, to show_panel, which returns at once. The reply then lives with the panel's response
 * handler, so the worker stays blocked after the job itself has ended, until the person responds.
 */
#include "platform/linux/gtk_panels.h"

#include <gtk/gtk.h>

#include "platform/linux/gtk_main_job.h"

namespace orrimel {
namespace {

using Chosen = std::optional<std::string>;

// Main thread: shows the panel without a nested loop; its response answers
// the reply and drops the panel.
void show_panel(GtkFileChooserNative* panel, MainJobReply<Chosen> reply) {
  // A signal handler's data is a plain pointer, so the move-only reply goes on the heap. The
  // handler's release deletes it, and a reply still unanswered then closes its channel and wakes
  // the worker.
  auto* boxed = new MainJobReply<Chosen>(std::move(reply));
  g_signal_connect_data(
      panel, "response",
      G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* answer = static_cast<MainJobReply<Chosen>*>(data);
        Chosen chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
          // Null when the choice has no local path; the answer then stays nullopt, as for a
          // cancel.
          if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::string(name);
            g_free(name);
          }
        }
        answer->send(std::move(chosen));
        // Drops the reference taken at creation, which kept the panel alive after the job
        // returned.
        g_object_unref(dialog);
      }),
      boxed, [](gpointer data, GClosure*) { delete static_cast<MainJobReply<Chosen>*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
}

}  // namespace

GtkPanels::GtkPanels(GtkWindow* parent) : parent_(parent) {}

PanelAnswer GtkPanels::choose_save_path(const std::string& proposed_name, const std::string& start_folder) {
  GtkWindow* parent = parent_;
  // The strings are captured by value because the job runs on another thread.
  return call_on_main<Chosen>([parent, proposed_name, start_folder](MainJobReply<Chosen> reply) {
    GtkFileChooserNative* panel =
        gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
    if (!start_folder.empty()) gtk_file_chooser_set_current_folder(chooser, start_folder.c_str());
    gtk_file_chooser_set_current_name(chooser, proposed_name.c_str());
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    show_panel(panel, std::move(reply));
  });
}

PanelAnswer GtkPanels::choose_folder(const FolderPanelRequest& request) {
  GtkWindow* parent = parent_;
  return call_on_main<Chosen>([parent, request](MainJobReply<Chosen> reply) {
    GtkFileChooserNative* panel =
        gtk_file_chooser_native_new(request.message.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                    request.prompt.c_str(), nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!request.start_folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
    show_panel(panel, std::move(reply));
  });
}

}  // namespace orrimel
