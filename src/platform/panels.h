// The desktop's open and save panels. Each runs modally on the main thread
// as a job while the calling thread waits for its one answer.
#pragma once
#include <expected>
#include <optional>
#include <string>

namespace orrimel {

// The chosen path as the panel gives it; nullopt when the panel was
// cancelled; the failure text when it could not be shown (the shell's own
// text, or "receiving on a closed channel" when the job ended without
// answering).
using PanelAnswer = std::expected<std::optional<std::string>, std::string>;

// An open panel for one folder.
struct FolderPanelRequest {
  std::string start_folder;  // the folder the panel shows first
  std::string accept_label;  // the default button's text
  std::string message;       // the text above the folders
};

class Panels {
 public:
  virtual ~Panels() = default;
  // A save panel with `proposed_name` in its name field, creating folders
  // allowed. Call from a worker thread, never the main thread.
  virtual PanelAnswer choose_save_path(const std::string& proposed_name) = 0;
  // An open panel choosing exactly one folder (no files), creating folders
  // allowed. Call from a worker thread, never the main thread.
  virtual PanelAnswer choose_folder(const FolderPanelRequest& request) = 0;
};

// The text of a job that ended without answering.
inline constexpr const char* CLOSED_CHANNEL_TEXT = "receiving on a closed channel";

}  // namespace orrimel
