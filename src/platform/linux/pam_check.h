// The device-owner check through PAM: authenticates the account that runs
// the process with a password, through the PAM service of this application
// (so whatever the system's authentication stack holds also applies).
#pragma once
#include <string>

namespace orrimel {

// The PAM service of this application, installed as /etc/pam.d/orrimel.
inline constexpr const char* PAM_SERVICE_NAME = "orrimel";

struct PamCheckResult {
  enum class Kind {
    Approved,     // authentication and the account check passed
    Failed,       // PAM refused; `description` is pam_strerror's text
    Unavailable,  // the PAM service could not be started
  };
  Kind kind = Kind::Unavailable;
  std::string description;
};

// The login name of the account that runs the process; empty when it has
// none.
std::string current_user_name();

// nullopt-like: empty when a PAM transaction for `service` can be started
// for the current user; otherwise PAM's description of why not.
std::string pam_unavailable_reason(const std::string& service);

// Checks `password` for `user` through `service`: pam_authenticate, then
// pam_acct_mgmt. Every text the stack asks for with echo off is answered
// with the password; a prompt with echo on is answered with the user name.
// The password is never logged and PAM's copies are its own to wipe.
PamCheckResult pam_check_password(const std::string& service, const std::string& user,
                                  const std::string& password);

}  // namespace orrimel
