// The shell's figures, in the real window under a virtual display:
//  - start-up: from process start to the lock screen painted with the version
//    its first app_info answered, against the floor (shell_floor: GTK, one
//    window, one web view, a one-line page, its first paint), both as fresh
//    processes taken in turns in the same run and display; the medians of
//    eleven of each, start-up as a ratio to the floor (target: at most 1.3),
//    with where the time goes, step by step for both: process start to main,
//    GTK and the window, the application's set-up and WebKit's start to the
//    page's navigation, loading and parsing the page and running its script,
//    and the first commands to the painted lock screen; and the shared
//    objects each has loaded by then;
//  - round trip: the page's invoke of app_info, 1,000 calls, median and 99th
//    percentile (target: median under 1 ms, p99 under 2 ms), over the
//    script-message channel that the bridge uses for JSON calls and, side by
//    side, over the IPC scheme. The page's own clock is too coarse (1 ms) for
//    single calls, so each call is timed from this side around one
//    evaluation in the page; the evaluation alone is the baseline, and an
//    invoke that the shell answers itself (the opener refusing a URL) shows
//    the transport without the router;
//  - switching views: from a click on a sidebar button to the next paint,
//    after unlocking (target: under 50 ms).
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/shell_harness.h"
#include "shell/ipc.h"
#include "start_clock.h"

namespace orrimel {
namespace {

// The steps of one start; each child prints their ends in seconds since it
// started (start_clock.h).
constexpr int START_STEPS = 6;
constexpr const char* START_STEP_NAMES[START_STEPS] = {
    "process start to main",
    "GTK and the window with its web view",
    "set-up, WebKit start to the navigation",
    "page loaded, parsed and its script run",
    "first commands to the painted lock screen",
    "total",
};
constexpr int START_RUNS = 11;

// One fresh process of the application: the harness's shell, painted when
// the lock screen shows its version line.
int start_up_child() {
  double started = bench::process_start_seconds();
  double at_main = bench::now_since_boot() - started;
  gtk_init(nullptr, nullptr);
  ShellHarness harness("startup");
  double at_window = 0;
  harness.during_setup = [&] { at_window = bench::now_since_boot() - started; };
  if (!harness.start()) return 1;
  return bench::print_start_ends(harness.shell().view(), started, at_main, at_window) ? 0 : 1;
}

// The steps of the runs of one program, and the libraries it loaded.
struct StartRuns {
  std::vector<std::vector<double>> steps = std::vector<std::vector<double>>(START_STEPS);
  std::vector<double> libraries;
};

// Runs `command` once as a fresh process and adds its steps; false when it
// failed or printed no line of ends.
bool run_start(const std::string& command, StartRuns& runs) {
  FILE* child = popen(command.c_str(), "r");
  char line[160] = {};
  std::string last;
  while (child && std::fgets(line, sizeof line, child)) {
    if (line[0] >= '0' && line[0] <= '9') last = line;
  }
  if (!child || pclose(child) != 0 || last.empty()) {
    std::fprintf(stderr, "shell_window_bench: a start-up run of %s failed\n", command.c_str());
    return false;
  }
  double ends[5] = {};
  int libraries = 0;
  if (std::sscanf(last.c_str(), "%lf %lf %lf %lf %lf %d", &ends[0], &ends[1], &ends[2], &ends[3], &ends[4],
                  &libraries) != 6) {
    std::fprintf(stderr, "shell_window_bench: a start-up run printed %s\n", last.c_str());
    return false;
  }
  double before = 0;
  for (int step = 0; step < 5; ++step) {
    runs.steps[static_cast<size_t>(step)].push_back(ends[step] - before);
    before = ends[step];
  }
  runs.steps[5].push_back(ends[4]);
  runs.libraries.push_back(libraries);
  return true;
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

// The start-up figures: the application and the floor in turns.
bool report_start_up(const std::string& self) {
  std::string floor = self.substr(0, self.rfind('/') + 1) + "shell_floor";
  StartRuns app, bare;
  for (int i = 0; i < START_RUNS; ++i) {
    if (!run_start(self + " --start-up-child", app) || !run_start(floor, bare)) return false;
  }
  std::printf("start-up to the painted lock screen against the floor, medians of %d runs each, in turns:\n",
              START_RUNS);
  std::printf("  %-44s %9s %9s\n", "", "start-up", "floor");
  for (int step = 0; step < START_STEPS; ++step) {
    auto at = static_cast<size_t>(step);
    std::printf("  %-44s %6.0f ms %6.0f ms\n", START_STEP_NAMES[step], median(app.steps[at]) * 1000,
                median(bare.steps[at]) * 1000);
  }
  std::printf("  %-44s %9.0f %9.0f\n", "shared objects loaded", median(app.libraries), median(bare.libraries));
  std::printf("  start-up over the floor (target at most 1.30): ratio of medians %.2f\n",
              median(app.steps[5]) / median(bare.steps[5]));
  return true;
}

}  // namespace
}  // namespace orrimel

int main(int argc, char** argv) {
  using namespace orrimel;
  if (argc > 1 && std::string(argv[1]) == "--start-up-child") return start_up_child();

  if (!report_start_up(argv[0])) return 1;
  if (argc > 1 && std::string(argv[1]) == "--start-up-only") return 0;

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
  // The same call over the IPC scheme, as the bridge sends raw bodies; the
  // harness's key is sixteen bytes of 0x5a.
  const std::string scheme_call =
      "const r = await fetch('ipc://localhost/app_info', {method: 'POST', body: '{}', cache: 'no-store',"
      " headers: {'x-invoke-key': '" + invoke_key_text(std::vector<uint8_t>(16, 0x5a)) +
      "', 'content-type': 'application/json'}});"
      " await r.text(); return null;";
  const std::string shell_only_call =
      "try { await window.__ORRIMEL_BRIDGE__.openUrl('file:///'); } catch (e) {} return null;";
  samples(app_info_call);  // warm up
  auto evaluation = samples("return null;");
  auto shell_only = samples(shell_only_call);
  auto app_info = samples(app_info_call);
  auto scheme = samples(scheme_call);
  auto report = [](const char* what, const std::vector<double>& values) {
    std::printf("%-44s median %.3f ms, p99 %.3f ms\n", what, median(values), percentile(values, 0.99));
  };
  std::printf("round trips, 1000 calls each, timed from the native side:\n");
  report("  page evaluation alone (baseline):", evaluation);
  report("  invoke answered by the shell (no router):", shell_only);
  report("  invoke app_info, message channel (< 1 ms):", app_info);
  report("  app_info over the IPC scheme:", scheme);
  std::printf("  app_info over baseline: ratio of medians %.2f, difference %.3f ms (scheme: %.2f, %.3f ms)\n",
              median(app_info) / median(evaluation), median(app_info) - median(evaluation),
              median(scheme) / median(evaluation), median(scheme) - median(evaluation));

  // The same 1000 calls back to back inside the page: their mean.
  auto in_page = harness.run(
      "const t = performance.now(); for (let i = 0; i < 1000; i++)"
      " await window.__ORRIMEL_BRIDGE__.invoke('app_info', {}); return performance.now() - t;");
  if (in_page) std::printf("  in the page, 1000 calls back to back: mean %.3f ms\n", std::stod(*in_page) / 1000);

  // Switching views: unlock as on a first run (the scripted prompt approves),
  // confirm the recovery key, then time clicks on the sidebar's buttons to
  // the paint after each.
  bool opened = harness.open_shell();
  if (!opened) {
    std::fprintf(stderr, "shell_window_bench: could not reach the shell: %s\n", harness.last_error.c_str());
    return 1;
  }
  auto switches = harness.run(R"(
    const buttons = Array.from(document.querySelectorAll('nav [data-nav]'));
    const afterPaint = () => new Promise((done) => requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done();
      channel.port2.postMessage(null);
    }));
    const times = [];
    for (let round = 0; round < 10; round++) {
      for (const button of buttons) {
        const start = performance.now();
        button.click();
        await afterPaint();
        times.push(performance.now() - start);
      }
    }
    return times;
  )");
  if (!switches) {
    std::fprintf(stderr, "shell_window_bench: switching views failed: %s\n", harness.last_error.c_str());
    return 1;
  }
  std::vector<double> switch_ms;
  std::string list = switches->substr(1, switches->size() - 2);
  for (size_t at = 0; at < list.size();) {
    size_t comma = list.find(',', at);
    switch_ms.push_back(std::stod(list.substr(at, comma - at)));
    at = comma == std::string::npos ? list.size() : comma + 1;
  }
  std::printf("switching views, click to the next paint, %zu switches (target < 50 ms): median %.1f ms, p99 %.1f ms\n",
              switch_ms.size(), median(switch_ms), percentile(switch_ms, 0.99));
  return 0;
}
