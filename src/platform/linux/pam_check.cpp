#include "platform/linux/pam_check.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace orrimel {

namespace {

struct ConversationData {
  const std::string* user;
  const std::string* password;
};

int converse(int count, const struct pam_message** messages, struct pam_response** responses,
             void* appdata) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* data = static_cast<ConversationData*>(appdata);
  auto* replies = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const char* answer = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        answer = data->password->c_str();
        break;
      case PAM_PROMPT_ECHO_ON:
        answer = data->user->c_str();
        break;
      default:  // PAM_ERROR_MSG, PAM_TEXT_INFO: nothing to answer
        break;
    }
    if (answer != nullptr) {
      replies[i].resp = strdup(answer);
      if (replies[i].resp == nullptr) {
        for (int j = 0; j < i; ++j) {
          if (replies[j].resp != nullptr) {
            explicit_bzero(replies[j].resp, strlen(replies[j].resp));
            free(replies[j].resp);
          }
        }
        free(replies);
        return PAM_BUF_ERR;
      }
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

std::string current_user_name() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
  return found->pw_name;
}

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

PamCheckResult pam_check_password(const std::string& service, const std::string& user,
                                  const std::string& password) {
  ConversationData data{&user, &password};
  struct pam_conv conversation = {converse, &data};
  pam_handle_t* handle = nullptr;
  int status = pam_start(service.c_str(), user.c_str(), &conversation, &handle);
  if (status != PAM_SUCCESS) {
    PamCheckResult result{PamCheckResult::Kind::Unavailable, describe(handle, status)};
    if (handle != nullptr) pam_end(handle, status);
    return result;
  }
  status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
  PamCheckResult result;
  if (status == PAM_SUCCESS) {
    result.kind = PamCheckResult::Kind::Approved;
  } else {
    result.kind = PamCheckResult::Kind::Failed;
    result.description = describe(handle, status);
  }
  pam_end(handle, status);
  return result;
}

}  // namespace orrimel
