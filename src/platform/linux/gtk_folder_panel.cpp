/*
 * Shows the folder chooser for a thread that isn't the main one and hands the answer back to it.
 * The waiting thread queues a job on the default main context and blocks on a future; the main
 * loop runs the dialog and fulfils the promise through the shared channel. The job's release also
 * sends, so the waiter wakes even if the job is dropped before it runs.
 */
#include "platform/linux/gtk_folder_panel.h"

#include <gtk/gtk.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace orrimel {

namespace {

using Answer = std::optional<std::string>;

// The one-shot channel: the first value wins; closing it without one
// answers the closed-channel text.
struct Channel {
  std::promise<std::expected<Answer, std::string>> promise;
  std::once_flag once;
  // Both the job and its release call this. A second set_value on a promise throws, so the flag
  // turns the later call into a no-op.
  void send(std::expected<Answer, std::string> value) {
    std::call_once(once, [&] { promise.set_value(std::move(value)); });
  }
};

// Owned by the idle source and deleted by its destroy notify. It holds its own copy of the request
// and a share of the channel.
struct Job {
  GtkWindow* parent;
  FolderPanelRequest request;
  std::shared_ptr<Channel> channel;
};

// Main thread.
Answer run_panel(GtkWindow* parent, const FolderPanelRequest& request) {
  GtkFileChooserNative* panel = gtk_file_chooser_native_new(
      request.message.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, request.prompt.c_str(), nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), TRUE);
  Answer answer;
  // Runs a nested main loop until the person responds. Any response but accept leaves the answer
  // as nullopt, and so does a choice without a local path.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(panel)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      answer = std::string(path);
      g_free(path);
    }
  }
  g_object_unref(panel);
  return answer;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> GtkPanels::choose_folder(const FolderPanelRequest& request) {
  auto channel = std::make_shared<Channel>();
  auto answer = channel->promise.get_future();
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        job->channel->send(run_panel(job->parent, job->request));
        return G_SOURCE_REMOVE;
      },
      new Job{parent_, request, channel},
      [](gpointer data) {
        auto* job = static_cast<Job*>(data);
        // Runs after the job as well as in its place. After a normal run the channel already has
        // its value and this text is discarded.
        job->channel->send(std::unexpected(std::string(CLOSED_CHANNEL_TEXT)));
        delete job;
      });
  return answer.get();
}

}  // namespace orrimel
