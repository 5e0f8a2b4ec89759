// The floor of start-up: only what any program of this kind needs before
// its first paint. GTK starts, one window of the application's size holds
// one web view (an ephemeral context, as the start-up child's), the view
// shows a one-line page from a scheme of its own (as the application's page
// comes from its own scheme; a page from a text has no navigation timing),
// and the page paints once. It links GTK and WebKit
// and nothing of the application's, and prints the same line as the
// start-up child (start_clock.h), so shell_window_bench can report start-up
// as a ratio to it in the same run and display.
#include "start_clock.h"

int main() {
  using namespace orrimel::bench;
  double started = process_start_seconds();
  double at_main = now_since_boot() - started;
  gtk_init(nullptr, nullptr);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(
      context, "floor",
      +[](WebKitURISchemeRequest* request, gpointer) {
        static const char page[] = "<!doctype html><title>Floor</title><p>A one-line page.</p>";
        GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
        webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
        g_object_unref(stream);
      },
      nullptr, nullptr);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_uri(view, "floor://localhost/");
  gtk_widget_show_all(window);
  double at_window = now_since_boot() - started;

  auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!loaded && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
  bool printed = loaded && print_start_ends(view, started, at_main, at_window);
  gtk_widget_destroy(window);
  g_object_unref(context);
  return printed ? 0 : 1;
}
