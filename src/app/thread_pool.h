// The asynchronous runtime: a pool of worker threads for command tasks and a
// pool of blocking threads for file and PDF work. Each pool starts a thread
// whenever a task arrives and no thread is idle (up to its cap), so a task
// that blocks (a prompt, a panel) never holds up the others for long. A
// started task runs to its end; the destructor runs every queued task, then
// joins the threads.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/runtime.h"

namespace orrimel {

class TaskPool {
 public:
  explicit TaskPool(size_t max_threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void run();

  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

class ThreadPoolRuntime final : public AsyncRuntime {
 public:
  ThreadPoolRuntime(size_t max_workers = 32, size_t max_blocking = 64);
  void spawn(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> work) override;

 private:
  // Blocking work is often started by a worker task and waited for, so the
  // blocking pool is destroyed after the workers (members die in reverse).
  TaskPool blocking_;
  TaskPool workers_;
};

}  // namespace orrimel
