// The device-owner prompt of the desktop shell: a modal dialog of the main
// window that shows the reason and holds a live PAM conversation for the
// current account: the stack's texts (a fingerprint reader's, say) appear
// in it, a password typed into it answers the stack's password prompt, and
// it closes with PAM's answer.
#pragma once
#include <string>

#include "platform/device_owner.h"

typedef struct _GtkWindow GtkWindow;

namespace orrimel {

class GtkOwnerPrompt : public DeviceOwnerPrompt {
 public:
  // `parent` is the main window; it must outlive the prompt. `pam_service`
  // names the PAM service that checks the password.
  explicit GtkOwnerPrompt(GtkWindow* parent, std::string pam_service);

  // Unavailable when there is no display, when the PAM service is not
  // installed, or when PAM can't start it.
  std::optional<std::string> unavailable_reason() override;

  // Opens the dialog on the main thread (queued on the default main
  // context), then runs the PAM transaction on the calling worker thread
  // while the dialog shows what the stack says; returns once PAM has
  // answered and the dialog is gone. Cancel (or closing the dialog) ends
  // the conversation: the waiting prompt answers PAM_CONV_ERR and the
  // outcome is a cancelled prompt; a module that is busy without talking
  // (a reader waiting for a finger) is waited out, so one PAM transaction
  // at a time holds. Never call it from the main thread. One prompt at a
  // time is the caller's rule (ask_touch_id).
  PromptOutcome evaluate(const std::string& reason) override;

 private:
  GtkWindow* parent_;
  std::string pam_service_;
};

}  // namespace orrimel
