// The asynchronous runtime: worker threads for command tasks and a pool of
// blocking threads for file and PDF work. A started task runs to its end.
#pragma once
#include <functional>

namespace orrimel {

class AsyncRuntime {
 public:
  virtual ~AsyncRuntime() = default;
  // Runs `task` on a worker thread.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs `work` on a blocking thread.
  virtual void spawn_blocking(std::function<void()> work) = 0;
};

}  // namespace orrimel
