// The folder panel of the desktop shell: a GtkFileChooserNative (the
// desktop portal's chooser where there is one) run modally on the main
// thread as a job, answering the waiting thread over a one-shot channel.
#pragma once
#include "platform/panels.h"

typedef struct _GtkWindow GtkWindow;

namespace orrimel {

class GtkPanels final : public Panels {
 public:
  // `parent` is the main window; it must outlive the panels.
  explicit GtkPanels(GtkWindow* parent) : parent_(parent) {}

  // Queues the panel on the main context and waits for its answer. Never
  // call it from the main thread.
  std::expected<std::optional<std::string>, std::string> choose_folder(const FolderPanelRequest& request) override;

 private:
  GtkWindow* parent_;
};

}  // namespace orrimel
