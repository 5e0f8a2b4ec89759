// The shell's figures, in the real window under a virtual display:
//  - start-up: from process start to the page's first answered app_info,
//    the median of five fresh processes (target: under 1 s);
//  - round trip: the page's invoke of app_info, 1,000 calls, median and 99th
//    percentile (target: under 2 ms median), against a baseline of the same
//    transport answered by the shell itself (the opener refusing a URL),
//    which never reaches the router.
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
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

std::vector<double> parse_list(const std::string& json) {
  std::vector<double> out;
  for (const auto& value : Json::parse(json)) out.push_back(value.get<double>());
  return out;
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
  const std::string loop =
      "const times = []; for (let i = 0; i < 1000; i++) { const t = performance.now();"
      " try { await window.__ORRIMEL_BRIDGE__.%s; } catch (e) {} times.push(performance.now() - t); }"
      " return times;";
  auto timed = [&](const char* call) {
    char body[512];
    std::snprintf(body, sizeof body, loop.c_str(), call);
    auto answer = harness.run(body);
    return answer ? parse_list(*answer) : std::vector<double>{};
  };
  // Warm both paths first.
  timed("invoke('app_info', {})");
  auto baseline = timed("openUrl('file:///')");
  auto app_info = timed("invoke('app_info', {})");
  if (baseline.empty() || app_info.empty()) return 1;
  std::printf("invoke app_info round trip (1000 calls): median %.3f ms, p99 %.3f ms (target median < 2 ms)\n",
              median(app_info), percentile(app_info, 0.99));
  std::printf("shell-only round trip baseline: median %.3f ms, p99 %.3f ms; ratio of medians %.2f\n",
              median(baseline), percentile(baseline, 0.99), median(app_info) / median(baseline));
  return 0;
}
