// The open and save panels of the desktop. A panel runs on the main thread;
// the calling thread posts it there as a job and waits for its one answer.
#pragma once
#include <expected>
#include <optional>
#include <string>

namespace orrimel {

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
  // Blocks the calling thread (never the main thread) until the panel
  // closes: the chosen folder's path, none when it was cancelled, or the
  // failure text when the job could not run or the answer never came
  // ("receiving on a closed channel").
  virtual std::expected<std::optional<std::string>, std::string> choose_folder(const FolderPanelRequest& request) = 0;
};

// The text of a one-shot channel that closed without an answer.
inline constexpr const char* CLOSED_CHANNEL_TEXT = "receiving on a closed channel";

}  // namespace orrimel
