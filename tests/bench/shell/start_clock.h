// The clocks of one fresh start, shared by the application's start-up child
// and the floor program (which links GTK and WebKit and nothing of ours), so
// both measure the same moments the same way:
//   main       process start to main
//   window     the window with its web view made and the page asked for
//   navigation the page's navigation start (its performance.timeOrigin)
//   parsed     the page's DOMContentLoaded handlers ended
//   painted    one more frame after the page showed what the run waits for
// each in seconds since the process started, printed on one line with the
// count of shared objects the process has loaded by then.
#pragma once
#include <gtk/gtk.h>
#include <link.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace orrimel::bench {

// Seconds since boot at which this process started (from /proc).
inline double process_start_seconds() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) start_ticks = std::stoull(field);
  }
  return static_cast<double>(start_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double clock_seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double now_since_boot() { return clock_seconds(CLOCK_BOOTTIME); }

// The shared objects loaded into this process, the executable and the
// dynamic loader's own entries left out.
inline int loaded_libraries() {
  int count = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find(".so") != std::string::npos && name.find("linux-vdso") == std::string::npos) {
          ++*static_cast<int*>(data);
        }
        return 0;
      },
      &count);
  return count;
}

// Runs an async function body in the page and spins the main loop until it
// answers; its value as JSON, or nullopt when it threw or took over a minute.
inline std::optional<std::string> evaluate_in_page(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool finished = false;
    std::optional<std::string> json;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
        if (value) {
          char* json = jsc_value_to_json(value, 0);
          out->json = json ? json : "null";
          g_free(json);
          g_object_unref(value);
        }
        out->finished = true;
      },
      &outcome);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!outcome.finished && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
  return outcome.json;
}

// After the page has shown what the run waits for: one more frame, then the
// page's own moments, then the line of five ends and the library count on
// standard output. False when the page did not answer.
inline bool print_start_ends(WebKitWebView* view, double started, double at_main, double at_window) {
  auto page = evaluate_in_page(
      view,
      "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
      "const nav = performance.getEntriesByType('navigation')[0];"
      "return [performance.timeOrigin, nav.domContentLoadedEventEnd, performance.now()];");
  double painted_at = now_since_boot() - started;
  if (!page) return false;
  double origin = 0, loaded = 0, painted = 0;
  if (std::sscanf(page->c_str(), "[%lf,%lf,%lf]", &origin, &loaded, &painted) != 3) return false;
  // The wall clock's seconds at the process start.
  double wall_at_start = clock_seconds(CLOCK_REALTIME) - (now_since_boot() - started);
  double navigation = origin / 1000 - wall_at_start;
  double parsed = navigation + loaded / 1000;
  std::printf("%.6f %.6f %.6f %.6f %.6f %d\n", at_main, at_window, navigation, parsed, painted_at,
              loaded_libraries());
  std::fflush(stdout);
  return true;
}

}  // namespace orrimel::bench
