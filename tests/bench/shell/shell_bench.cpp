// The shell's figures, in the real window under a virtual display:
//  - start-up: from process start to the page's first answered app_info,
//    the median of five fresh processes (target: under 1 s);
//  - round trip: the page's invoke of app_info, 1,000 calls, median and 99th
//    percentile (target: under 2 ms median). The page's own clock is too
//    coarse (1 ms) for single calls, so each call is timed from this side
//    around one evaluation in the page; the evaluation alone is the baseline,
//    and an invoke that the shell answers itself (the opener refusing a URL)
//    shows the transport without the router.
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/shell_harness.h"

namespace orrimel {
namespace {

// Seconds since boot at which this process started (from /proc).
double process_start_seconds() {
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

double now_since_boot() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One fresh process: prints the seconds from its start until the page shows
// the version its first app_info answered.
int start_up_child() {
  gtk_init(nullptr, nullptr);
  ShellHarness harness("startup");
  if (!harness.start()) return 1;
  std::printf("%.6f\n", now_since_boot() - process_start_seconds());
  return 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace
}  // namespace orrimel

int main(int argc, char** argv) {
  using namespace orrimel;
  if (argc > 1 && std::string(argv[1]) == "--start-up-child") return start_up_child();

  // Start-up, five fresh processes.
  std::vector<double> starts;
  for (int i = 0; i < 5; ++i) {
    std::string command = std::string(argv[0]) + " --start-up-child";
    FILE* child = popen(command.c_str(), "r");
    char line[128] = {};
    std::string last;
    while (child && std::fgets(line, sizeof line, child)) {
      if (line[0] >= '0' && line[0] <= '9') last = line;
    }
    if (!child || pclose(child) != 0 || last.empty()) {
      std::fprintf(stderr, "shell_window_bench: a start-up run failed\n");
      return 1;
    }
    starts.push_back(std::stod(last));
  }
  std::printf("start-up to first answered app_info: median %.0f ms of 5 runs (target < 1000 ms)\n",
              median(starts) * 1000);

  gtk_init(nullptr, nullptr);
  ShellHarness harness("roundtrip");
  if (!harness.start()) return 1;
  WebKitWebView* view = harness.shell().view();

  // One call of an async function in the page, timed on this side; the main
  // loop blocks until the page answers.
  auto time_once = [&](const std::string& body) {
    bool finished = false;
    auto start = std::chrono::steady_clock::now();
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (value) g_object_unref(value);
          *static_cast<bool*>(data) = true;
        },
        &finished);
    while (!finished) g_main_context_iteration(nullptr, TRUE);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  auto samples = [&](const std::string& body) {
    std::vector<double> out;
    for (int i = 0; i < 1000; ++i) out.push_back(time_once(body));
    return out;
  };
  const std::string app_info_call = "await window.__ORRIMEL_BRIDGE__.invoke('app_info', {}); return null;";
  const std::string shell_only_call =
      "try { await window.__ORRIMEL_BRIDGE__.openUrl('file:///'); } catch (e) {} return null;";
  samples(app_info_call);  // warm up
  auto evaluation = samples("return null;");
  auto shell_only = samples(shell_only_call);
  auto app_info = samples(app_info_call);
  auto report = [](const char* what, const std::vector<double>& values) {
    std::printf("%-44s median %.3f ms, p99 %.3f ms\n", what, median(values), percentile(values, 0.99));
  };
  std::printf("round trips, 1000 calls each, timed from the native side:\n");
  report("  page evaluation alone (baseline):", evaluation);
  report("  invoke answered by the shell (no router):", shell_only);
  report("  invoke app_info (target median < 2 ms):", app_info);
  std::printf("  app_info over baseline: ratio of medians %.2f, difference %.3f ms\n",
              median(app_info) / median(evaluation), median(app_info) - median(evaluation));

  // The same 1000 calls back to back inside the page: their mean.
  auto in_page = harness.run(
      "const t = performance.now(); for (let i = 0; i < 1000; i++)"
      " await window.__ORRIMEL_BRIDGE__.invoke('app_info', {}); return performance.now() - t;");
  if (in_page) std::printf("  in the page, 1000 calls back to back: mean %.3f ms\n", std::stod(*in_page) / 1000);
  return 0;
}
