/*
 * Prints a web view to a PDF file on behalf of a worker thread. print_page_to_pdf sends a job to
 * the main thread, which enumerates the printers, picks the one of GTK's file backend and starts a
 * WebKit print operation; the caller then gets a job whose wait sleeps until the operation ends.
 * The signal handlers and that job share one PrintState under its mutex, held by shared_ptr so
 * that either side may go first.
 */
#include "shell/page_printer.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "platform/linux/gtk_main_job.h"

namespace orrimel {
namespace {

constexpr const char* FILE_BACKEND_TYPE = "GtkPrintBackendFile";

// What the print operation's signals report, shared by the main thread and
// the waiting worker.
struct PrintState {
  std::filesystem::path path;
  // Guards ended, failed, detail and abandoned; path is set before the state is shared and isn't
  // written again.
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  bool failed = false;
  std::string detail;
  bool abandoned = false;  // the worker stopped waiting; remove the file at the end
};

using SharedState = std::shared_ptr<PrintState>;

class WebViewPrintJob final : public PrintJob {
 public:
  WebViewPrintJob(SharedState state, std::chrono::steady_clock::time_point started)
      : state_(std::move(state)), started_(started) {}

  // Under the lock, either on_finished has already set ended and the file stays for the caller, or
  // abandoned is set here and on_finished removes the file.
  ~WebViewPrintJob() override {
    std::lock_guard lock(state_->mutex);
    if (!state_->ended) state_->abandoned = true;
  }

  PrintEnd wait(std::chrono::milliseconds limit) override {
    std::unique_lock lock(state_->mutex);
    // The limit counts from the print's start, not from this call: with a limit of 30 s, a wait
    // entered 10 s after the start sleeps about 20 s at most. The predicate catches an end that
    // came before the wait.
    if (!state_->changed.wait_until(lock, started_ + limit, [&] { return state_->ended; })) {
      return {PrintEnd::Kind::TimedOut, {}};
    }
    if (state_->failed) return {PrintEnd::Kind::Failed, state_->detail};
    return {PrintEnd::Kind::Finished, {}};
  }

 private:
  SharedState state_;
  std::chrono::steady_clock::time_point started_;
};

// Main thread, from the operation's signals.
void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto& state = **static_cast<SharedState*>(data);
  std::lock_guard lock(state.mutex);
  // Only records the failure; WebKit emits "finished" after "failed", and on_finished is what sets
  // ended and wakes the waiter.
  state.failed = true;
  state.detail = std::string("printing failed: ") + (error != nullptr ? error->message : "no reason given");
}

void on_finished(WebKitPrintOperation* operation, gpointer data) {
  auto& state = **static_cast<SharedState*>(data);
  bool remove = false;
  {
    std::lock_guard lock(state.mutex);
    state.ended = true;
    remove = state.abandoned;
  }
  state.changed.notify_all();
  if (remove) (void)::unlink(state.path.c_str());
  // Drops the reference start_print left to this handler. Once the operation is gone its closures
  // delete their SharedState copies, so state isn't used after this.
  g_object_unref(operation);
}

// One enumeration's data, deleted in the destroy notify of gtk_enumerate_printers; reply is sent
// by start_print or, when no printer was found, by that notify.
struct StartRequest {
  WebKitWebView* view = nullptr;
  SharedState state;
  std::optional<MainJobReply<std::string>> reply;  // "" when started, else the failure
  std::string printer_name;
  bool found = false;
};

// Main thread: prints to the found file printer.
void start_print(StartRequest& request) {
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, request.printer_name.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // GTK takes the output file as a URI, and the conversion fails for a path that isn't absolute.
  gchar* uri = g_filename_to_uri(request.state->path.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    g_object_unref(settings);
    request.reply->send("the temporary file's name can't be printed to");
    return;
  }
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);

  GtkPageSetup* page = gtk_page_setup_new();  // the default paper size
  gtk_page_setup_set_top_margin(page, 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(page, 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(page, 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(page, 0, GTK_UNIT_POINTS);

  WebKitPrintOperation* operation = webkit_print_operation_new(request.view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, page);
  g_object_unref(settings);
  g_object_unref(page);
  // Each connection holds its own SharedState copy, so the state outlives the request and a
  // dropped job; GLib calls release when the closure goes.
  auto release = [](gpointer data, GClosure*) { delete static_cast<SharedState*>(data); };
  g_signal_connect_data(operation, "failed", G_CALLBACK(on_failed), new SharedState(request.state), release,
                        static_cast<GConnectFlags>(0));
  g_signal_connect_data(operation, "finished", G_CALLBACK(on_finished), new SharedState(request.state), release,
                        static_cast<GConnectFlags>(0));
  webkit_print_operation_print(operation);  // the "finished" handler drops the operation
  request.reply->send(std::string());
}

}  // namespace

WebViewPrinter::WebViewPrinter(WebKitWebView* view) : view_(view) {}

std::expected<std::unique_ptr<PrintJob>, std::string> WebViewPrinter::print_page_to_pdf(
    const std::filesystem::path& path) {
  auto state = std::make_shared<PrintState>();
  state->path = path;
  WebKitWebView* view = view_;
  auto started = call_on_main<std::string>([view, state](MainJobReply<std::string> reply) {
    auto* request = new StartRequest{view, state, std::move(reply), {}, false};
    // Enumeration runs from the main loop; the first printer of GTK's file
    // backend is the one. The destroy notify runs once it has ended, found
    // or not.
    gtk_enumerate_printers(
        +[](GtkPrinter* printer, gpointer data) -> gboolean {
          auto* self = static_cast<StartRequest*>(data);
          GtkPrintBackend* backend = gtk_printer_get_backend(printer);
          // FALSE goes on to the next printer; TRUE below stops the enumeration.
          if (self->found || backend == nullptr || !gtk_printer_is_virtual(printer) ||
              g_strcmp0(G_OBJECT_TYPE_NAME(backend), FILE_BACKEND_TYPE) != 0) {
            return FALSE;
          }
          self->found = true;
          self->printer_name = gtk_printer_get_name(printer);
          start_print(*self);
          return TRUE;
        },
        request,
        +[](gpointer data) {
          auto* self = static_cast<StartRequest*>(data);
          if (!self->found && self->reply) self->reply->send("there's no printer that prints to a file");
          delete self;
        },
        FALSE);
  });
  if (!started) return std::unexpected(started.error());
  // Above, call_on_main itself failed; here the job replied, and any text but the empty one is the
  // reason printing didn't start.
  if (!started->empty()) return std::unexpected(*started);
  // The clock starts once printing has, so the time spent enumerating printers doesn't count
  // against wait's limit.
  return std::make_unique<WebViewPrintJob>(state, std::chrono::steady_clock::now());
}

}  // namespace orrimel
