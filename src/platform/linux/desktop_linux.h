// Revealing a file in the file manager on Linux: the file manager's D-Bus
// interface (org.freedesktop.FileManager1.ShowItems), else opening the
// containing folder in the default program. Never through a shell.
#pragma once
#include "platform/desktop.h"

namespace orrimel {

class LinuxDesktop final : public Desktop {
 public:
  std::optional<std::string> reveal_file(const std::string& path) override;
};

}  // namespace orrimel
