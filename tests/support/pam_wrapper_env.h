// Runs a test program under pam_wrapper with pam_matrix: PAM reads its
// service files from a temporary folder of the test's own, and pam_matrix
// checks passwords against a test password file.
#pragma once
#include <string>

namespace orrimel::test {

// The PAM service the wrapped test program can use: pam_matrix for auth and
// account, with the password file below.
inline constexpr const char* PAM_TEST_SERVICE = "orrimel-test";

// Stacks with a stand-in fingerprint reader before pam_matrix: it shows the
// two texts below, then either lets pam_matrix ask for the password
// (MESSAGES) or authenticates without one (FINGER).
inline constexpr const char* PAM_TEST_MESSAGES_SERVICE = "orrimel-test-messages";
inline constexpr const char* PAM_TEST_FINGER_SERVICE = "orrimel-test-finger";
inline constexpr const char* PAM_TEST_INFO_TEXT = "Place your finger on the reader";
inline constexpr const char* PAM_TEST_ERROR_TEXT = "The reader is warming up";

// Call from a static initializer. When the program does not yet run under
// pam_wrapper, writes the service folder (the services above, allowing the
// current user with `password`), runs the program again as a child with
// LD_PRELOAD=libpam_wrapper.so, removes the folder and exits with the
// child's status. Returns only inside the wrapped program; exits with status
// 1 when it can't be set up.
void run_under_pam_wrapper(const std::string& password);

}  // namespace orrimel::test
