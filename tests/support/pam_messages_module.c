/* A PAM module for tests, standing in for a fingerprint reader: it tells
 * the person one info text and one error text in a single conversation
 * call, then ends. With the argument "succeed" it authenticates without a
 * password (a finger on the reader); otherwise it leaves the decision to
 * the rest of the stack. The texts are those of pam_wrapper_env.h. */
#include <security/pam_appl.h>
#include <security/pam_modules.h>
#include <string.h>
#include <stdlib.h>

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* handle, int flags, int argc, const char** argv) {
  const struct pam_conv* conversation = NULL;
  if (pam_get_item(handle, PAM_CONV, (const void**)&conversation) != PAM_SUCCESS || conversation == NULL ||
      conversation->conv == NULL)
    return PAM_CONV_ERR;
  struct pam_message info = {PAM_TEXT_INFO, "Place your finger on the reader"};
  struct pam_message error = {PAM_ERROR_MSG, "The reader is warming up"};
  const struct pam_message* messages[] = {&info, &error};
  struct pam_response* responses = NULL;
  int status = conversation->conv(2, messages, &responses, conversation->appdata_ptr);
  if (responses != NULL) {
    for (int i = 0; i < 2; ++i) free(responses[i].resp);
    free(responses);
  }
  if (status != PAM_SUCCESS) return status;
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "succeed") == 0) return PAM_SUCCESS;
  }
  return PAM_IGNORE;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t* handle, int flags, int argc, const char** argv) {
  return PAM_SUCCESS;
}
