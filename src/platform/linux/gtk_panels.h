// The desktop's open and save panels: GtkFileChooserNative (the portal's
// panel where there is one, else GTK's own dialog), modal over the main
// window, each run as a main-thread job answering over a one-shot channel.
#pragma once
#include "platform/panels.h"

typedef struct _GtkWindow GtkWindow;

namespace orrimel {

class GtkPanels final : public Panels {
 public:
  // `parent` is the main window; it must outlive the panels.
  explicit GtkPanels(GtkWindow* parent);

  // Save mode: the proposed name in the name field, creating folders
  // allowed, asking before replacing a file. A chosen location that is not
  // a local path counts as cancelled.
  PanelAnswer choose_save_path(const std::string& proposed_name, const std::string& start_folder) override;
  // Folder mode: the start folder shown, `message` as the title and
  // `prompt` on the default button.
  PanelAnswer choose_folder(const FolderPanelRequest& request) override;

 private:
  GtkWindow* parent_;
};

}  // namespace orrimel
