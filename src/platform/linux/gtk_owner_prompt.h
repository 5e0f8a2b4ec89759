// The device-owner prompt of the desktop shell: a modal dialog of the main
// window that shows the reason and asks for the current account's password,
// which is then checked through PAM.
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

  // Runs the dialog on the main thread (through the default main context)
  // while the calling worker thread waits; the password is checked on the
  // calling thread, after the dialog has closed. Never call it from the main
  // thread. One prompt at a time is the caller's rule (ask_touch_id).
  PromptOutcome evaluate(const std::string& reason) override;

 private:
  GtkWindow* parent_;
  std::string pam_service_;
};

}  // namespace orrimel
