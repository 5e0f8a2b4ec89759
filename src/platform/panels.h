// The open and save panels of the desktop. A panel runs on the main thread;
// the calling thread posts it there as a job and waits for its one answer.
#pragma once
#include <expected>
#include <optional>
#include <string>

namespace orrimel {

// The chosen path as the panel gives it; none when the panel was cancelled;
// the failure text when the job could not run or the answer never came
// ("receiving on a closed channel").
using PanelAnswer = std::expected<std::optional<std::string>, std::string>;

// A folder panel: start in `start_folder`, the default button says
// `prompt`, the panel shows `message`; folders may be created in it.
struct FolderPanelRequest {
  std::string start_folder;
  std::string prompt;
  std::string message;
};

class Panels {
 public:
  virtual ~Panels() = default;
  // A save panel with `proposed_name` in its name field, showing
  // `start_folder` (empty: the panel's own choice); folders may be created
  // in it, and choosing an existing file asks before replacing it. Blocks
  // the calling thread (never the main thread) until the panel closes.
  virtual PanelAnswer choose_save_path(const std::string& proposed_name, const std::string& start_folder) = 0;
  // A folder panel choosing exactly one folder (no files). Blocks the
  // calling thread (never the main thread) until the panel closes.
  virtual PanelAnswer choose_folder(const FolderPanelRequest& request) = 0;
};

// The text of a one-shot channel that closed without an answer.
inline constexpr const char* CLOSED_CHANNEL_TEXT = "receiving on a closed channel";

}  // namespace orrimel
