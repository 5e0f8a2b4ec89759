// The device-owner check through PAM: authenticates the account that runs
// the process through the PAM service of this application (so whatever the
// system's authentication stack holds also applies: a password, a finger on
// a reader). The transaction is a live conversation with the person: the
// stack's messages reach them while it runs, and a password is asked for
// only when the stack wants one.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace orrimel {

// The PAM service of this application, installed as /etc/pam.d/orrimel.
inline constexpr const char* PAM_SERVICE_NAME = "orrimel";

struct PamCheckResult {
  enum class Kind {
    Approved,     // authentication and the account check passed
    Failed,       // PAM refused; `description` is pam_strerror's text
    Unavailable,  // the PAM service could not be started
    Cancelled,    // the person cancelled the conversation
  };
  Kind kind = Kind::Unavailable;
  std::string description;
};

// The person's side of one PAM transaction, shared by the thread that runs
// the transaction and the thread of the person's dialog. Every member is
// safe to call from any thread.
class PamConversation {
 public:
  // Called on the transaction's thread, never with the conversation's lock
  // held; they must not block.
  struct Listener {
    // A PAM_TEXT_INFO (`is_error` false) or PAM_ERROR_MSG text.
    std::function<void(const std::string& text, bool is_error)> on_message;
    // The stack asks for a password and none has been submitted yet.
    std::function<void()> on_password_wanted;
  };

  explicit PamConversation(Listener listener = {});
  ~PamConversation();  // wipes a password nobody took
  PamConversation(const PamConversation&) = delete;
  PamConversation& operator=(const PamConversation&) = delete;

  // Hands `password` to the prompt that waits for one, or to the next one;
  // a password submitted earlier and not yet taken is replaced. `password`
  // is wiped and left empty.
  void submit_password(std::string& password);

  // Ends the conversation: the prompt that waits and every later one answer
  // PAM_CONV_ERR, and the transaction answers Cancelled. Idempotent.
  void cancel();
  bool cancelled() const;

  // True while a prompt waits for a password that nobody has submitted.
  bool awaits_password() const;

  // The transaction's side (the PAM conversation function): blocks until a
  // password is submitted or the conversation is cancelled. True with the
  // password moved into `out` (the caller wipes it), false when cancelled.
  bool take_password(std::string& out);
  void report_message(const std::string& text, bool is_error);

 private:
  Listener listener_;
  mutable std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  bool cancelled_ = false;
  bool has_password_ = false;
  bool waiting_ = false;  // take_password is asking
  std::string password_;
};

// The login name of the account that runs the process; empty when it has
// none.
std::string current_user_name();

// nullopt-like: empty when a PAM transaction for `service` can be started
// for the current user; otherwise PAM's description of why not.
std::string pam_unavailable_reason(const std::string& service);

// Authenticates `user` through `service`: pam_authenticate, then
// pam_acct_mgmt, on the calling thread, talking to the person through
// `conversation`. A prompt with echo off takes one submitted password
// (waiting for it); a prompt with echo on is answered with the user name;
// info and error texts go to the listener. A cancelled conversation answers
// Cancelled whatever the stack said. The password is never logged and PAM's
// copies are its own to wipe.
PamCheckResult pam_authenticate_user(const std::string& service, const std::string& user,
                                     PamConversation& conversation);

}  // namespace orrimel
