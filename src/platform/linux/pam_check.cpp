/*
 * Runs a PAM authentication whose password comes from another thread. pam_authenticate_user blocks
 * on the transaction's thread while PAM calls converse, which passes texts to the listener and
 * waits in take_password for a prompt's answer. The other side calls submit_password or cancel,
 * and both wake that wait. The password, its flags and the cancellation share one mutex, and
 * cancellation is final: no later password undoes it.
 */
#include "platform/linux/pam_check.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/wipe.h"

namespace orrimel {

namespace {

// Wipes the secret's bytes and empties it.
void wipe(std::string& secret) {
  // Overwrites first, because clear() alone would leave the characters in the buffer.
  wipe_bytes(secret.data(), secret.size());
  secret.clear();
}

// Takes an array that may be only partly filled: calloc left the unanswered entries null, and they
// are skipped.
void free_replies(pam_response* replies, int count) {
  for (int i = 0; i < count; ++i) {
    if (replies[i].resp != nullptr) {
      wipe_bytes(replies[i].resp, strlen(replies[i].resp));
      free(replies[i].resp);
    }
  }
  free(replies);
}

struct ConversationData {
  const std::string* user;
  PamConversation* conversation;
};

// PAM's conversation function, on the transaction's thread. Messages are
// handled in order, so a text shown before a prompt reaches the person
// before the prompt waits.
int converse(int count, const struct pam_message** messages, struct pam_response** responses,
             void* appdata) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* data = static_cast<ConversationData*>(appdata);
  PamConversation& conversation = *data->conversation;
  if (conversation.cancelled()) return PAM_CONV_ERR;
  // PAM takes over the array and its strings on success and releases them with free, hence calloc
  // and strdup rather than new.
  auto* replies = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const char* text = messages[i]->msg != nullptr ? messages[i]->msg : "";
    int status = PAM_SUCCESS;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF: {
        std::string password;
        if (!conversation.take_password(password)) {
          status = PAM_CONV_ERR;
          break;
        }
        replies[i].resp = strdup(password.c_str());
        wipe(password);
        if (replies[i].resp == nullptr) status = PAM_BUF_ERR;
        break;
      }
      case PAM_PROMPT_ECHO_ON:
        // An echoing prompt is taken as asking for the account name and is answered without
        // involving the person.
        replies[i].resp = strdup(data->user->c_str());
        if (replies[i].resp == nullptr) status = PAM_BUF_ERR;
        break;
      case PAM_TEXT_INFO:
      case PAM_ERROR_MSG:
        conversation.report_message(text, messages[i]->msg_style == PAM_ERROR_MSG);
        break;
      default:  // binary prompts: nothing here can answer them
        status = PAM_CONV_ERR;
        break;
    }
    // On failure PAM gets no array, so the replies made so far, which may include a password, are
    // wiped and freed here. If the second of three messages fails, the first one's reply goes too.
    if (status != PAM_SUCCESS) {
      free_replies(replies, count);
      return status;
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

std::string describe(pam_handle_t* handle, int status) {
  const char* text = pam_strerror(handle, status);
  return text != nullptr ? text : "PAM error " + std::to_string(status);
}

}  // namespace

PamConversation::PamConversation(Listener listener) : listener_(std::move(listener)) {}

PamConversation::~PamConversation() { wipe(password_); }

// Swaps the text in rather than copying it, and leaves the caller's string empty. A password
// submitted earlier but not yet taken is replaced.
void PamConversation::submit_password(std::string& password) {
  {
    std::lock_guard lock(mutex_);
    wipe(password_);
    password_.swap(password);
    has_password_ = true;
  }
  wipe(password);
  changed_.notify_all();
}

void PamConversation::cancel() {
  {
    std::lock_guard lock(mutex_);
    // Never reset, so a conversation object serves one attempt.
    cancelled_ = true;
    wipe(password_);
    has_password_ = false;
  }
  changed_.notify_all();
}

bool PamConversation::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

// True only while take_password is waiting with nothing to take. A queued interface update can
// check it to find out whether the prompt is still open.
bool PamConversation::awaits_password() const {
  std::lock_guard lock(mutex_);
  return waiting_ && !has_password_ && !cancelled_;
}

bool PamConversation::take_password(std::string& out) {
  std::unique_lock lock(mutex_);
  // Set before the listener is told, so that awaits_password() already holds when the listener's
  // work looks at it.
  waiting_ = true;
  if (!has_password_ && !cancelled_ && listener_.on_password_wanted) {
    // The listener runs without the lock, so it may call back into this object. An answer or a
    // cancel that arrives meanwhile isn't lost, because the wait below checks its condition before
    // sleeping.
    lock.unlock();
    listener_.on_password_wanted();
    lock.lock();
  }
  changed_.wait(lock, [&] { return has_password_ || cancelled_; });
  waiting_ = false;
  // Cancellation wins even if a password is also present.
  if (cancelled_) return false;
  // After the swap password_ holds whatever `out` contained, and that is wiped next.
  out.swap(password_);
  wipe(password_);
  has_password_ = false;
  return true;
}

void PamConversation::report_message(const std::string& text, bool is_error) {
  if (listener_.on_message) listener_.on_message(text, is_error);
}

std::string current_user_name() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit; the buffer is then 16384 bytes. If the entry
  // doesn't fit, getpwuid_r fails and the name comes back empty.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
  return found->pw_name;
}

// Only starts and ends a transaction. Nothing is authenticated, so the conversation has no
// function to call. An empty result means PAM could start the service.
std::string pam_unavailable_reason(const std::string& service) {
  std::string user = current_user_name();
  if (user.empty()) return "The current account has no user name.";
  struct pam_conv conversation = {nullptr, nullptr};
  pam_handle_t* handle = nullptr;
  int status = pam_start(service.c_str(), user.c_str(), &conversation, &handle);
  if (status != PAM_SUCCESS) {
    std::string reason = describe(handle, status);
    if (handle != nullptr) pam_end(handle, status);
    return reason;
  }
  pam_end(handle, PAM_SUCCESS);
  return "";
}

PamCheckResult pam_authenticate_user(const std::string& service, const std::string& user,
                                     PamConversation& conversation) {
  // Lives on this stack frame and is borrowed by PAM, which is finished with it once pam_end
  // returns.
  ConversationData data{&user, &conversation};
  struct pam_conv pam_conversation = {converse, &data};
  pam_handle_t* handle = nullptr;
  int status = pam_start(service.c_str(), user.c_str(), &pam_conversation, &handle);
  if (status != PAM_SUCCESS) {
    PamCheckResult result{PamCheckResult::Kind::Unavailable, describe(handle, status)};
    if (handle != nullptr) pam_end(handle, status);
    return result;
  }
  status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
  // A correct password isn't enough: the account check can still refuse, for instance for an
  // expired account. Its status replaces the first one and decides the result.
  if (status == PAM_SUCCESS && !conversation.cancelled())
    status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
  PamCheckResult result;
  // Checked before the status, so a cancel that comes while a module is finishing overrides even a
  // success.
  if (conversation.cancelled()) {
    result.kind = PamCheckResult::Kind::Cancelled;
  } else if (status == PAM_SUCCESS) {
    result.kind = PamCheckResult::Kind::Approved;
  } else {
    result.kind = PamCheckResult::Kind::Failed;
    result.description = describe(handle, status);
  }
  // Receives the last status, which PAM passes to the modules' cleanup functions. The description
  // above had to be made while the handle was still open.
  pam_end(handle, status);
  return result;
}

}  // namespace orrimel
