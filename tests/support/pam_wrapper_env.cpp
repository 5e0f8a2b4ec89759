/*
 * Prepares a folder of PAM services and password files, points the environment at it and runs the
 * same program again as a child. The first process never returns to its caller: it waits, removes
 * the folder and exits with the child's result. The child comes through the same function and
 * returns at once, because it finds PAM_WRAPPER set to 1.
 */
#include "support/pam_wrapper_env.h"

#include <glob.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/linux/pam_check.h"

namespace orrimel::test {

namespace {

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "pam_wrapper set-up: %s\n", what);
  std::exit(1);
}

std::string find_pam_matrix() {
  glob_t found{};
  std::string path;
  if (glob("/usr/lib/*/pam_wrapper/pam_matrix.so", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
    path = found.gl_pathv[0];
  // The path was copied into a string above, since this frees the list it came from.
  globfree(&found);
  return path;
}

}  // namespace

void run_under_pam_wrapper(const std::string& password) {
  const char* wrapped = std::getenv("PAM_WRAPPER");
  if (wrapped != nullptr && std::string(wrapped) == "1") return;
  std::string matrix = find_pam_matrix();
  if (matrix.empty()) give_up("pam_matrix.so not found (package libpam-wrapper)");
  std::string user = current_user_name();
  if (user.empty()) give_up("the current account has no name");

  char templ[] = "/tmp/orrimel-pam-XXXXXX";
  if (mkdtemp(templ) == nullptr) give_up("mkdtemp failed");
  std::filesystem::path root = templ;
  std::filesystem::create_directories(root / "services");
  // pam_matrix finds a user's first line only, so each service has a
  // password file of its own.
  auto write_service = [&](const char* service, const std::string& before_matrix) {
    auto passdb = root / (std::string("passdb-") + service);
    // One line of user, password and service, such as "sam:pw:orrimel-test".
    std::ofstream(passdb) << user << ":" << password << ":" << service << "\n";
    std::ofstream(root / "services" / service)
        << before_matrix << "auth required " << matrix << " passdb=" << passdb.string() << "\n"
        << "account required " << matrix << " passdb=" << passdb.string() << "\n";
  };
  // The text passed in goes above the pam_matrix line, so its module is asked first. An "optional"
  // module that answers PAM_IGNORE leaves the decision to pam_matrix, while a "sufficient" one
  // that succeeds ends the auth stack before pam_matrix is reached.
  write_service(PAM_TEST_SERVICE, "");
  write_service(PAM_TEST_MESSAGES_SERVICE, std::string("auth optional ") + ORRIMEL_PAM_MESSAGES_MODULE + "\n");
  write_service(PAM_TEST_FINGER_SERVICE,
                std::string("auth sufficient ") + ORRIMEL_PAM_MESSAGES_MODULE + " succeed\n");

  // libpam itself leaks its handle's items when pam_start fails to read a
  // service; that is not ours to find.
  auto suppressions = root / "lsan.supp";
  std::ofstream(suppressions) << "leak:libpam.so\n";
  std::string lsan = std::getenv("LSAN_OPTIONS") != nullptr ? std::getenv("LSAN_OPTIONS") : "";
  // Options the caller already set are kept, joined by a colon: "a=1" becomes "a=1:suppressions="
  // and the path.
  lsan += (lsan.empty() ? "" : ":") + std::string("suppressions=") + suppressions.string();
  setenv("LSAN_OPTIONS", lsan.c_str(), 1);
  std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  // A preloaded library comes ahead of the AddressSanitizer runtime, which otherwise stops the
  // program at start-up over that order.
  asan += (asan.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
  // The loader reads this only when a program starts, which is why the program has to be executed
  // again.
  setenv("LD_PRELOAD", "libpam_wrapper.so", 1);
  setenv("PAM_WRAPPER", "1", 1);
  // Sanitizers refuse RTLD_DEEPBIND; pam_wrapper 1.1.4 reads the second name.
  setenv("PAM_WRAPPER_DISABLE_DEEPBIND", "1", 1);
  setenv("UID_WRAPPER_DISABLE_DEEPBIND", "1", 1);
  setenv("PAM_WRAPPER_SERVICE_DIR", (root / "services").c_str(), 1);

  // A static initializer isn't handed argv, so the arguments come from the kernel. Each ends in a
  // NUL, and splitting there keeps empty arguments too.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      parts.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<char*> argv;
  // These pointers lead into the strings of parts, so parts must not change from here until execv.
  for (auto& p : parts) argv.push_back(p.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 1;
  // As a raw wait status, 1 doesn't count as a normal exit, so the last line turns a failed fork
  // or wait into exit code 1, as it does for a child killed by a signal.
  if (child < 0 || waitpid(child, &status, 0) != child) status = 1;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace orrimel::test
