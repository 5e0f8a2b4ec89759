/*
 * Runs queued tasks on threads started on demand: submit adds to the queue, run takes from its
 * front, and the destructor lets the threads drain it before joining them.
 */
#include "app/thread_pool.h"

namespace orrimel {

TaskPool::TaskPool(size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::submit(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // A notified thread counts as idle until it wakes, so the queue length is compared: one idle
  // thread and two queued tasks start another thread.
  if (idle_ < queue_.size() && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { run(); });
  } else {
    wake_.notify_one();
  }
}

void TaskPool::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    // Destroys the captures before relocking, so one whose destructor calls submit cannot
    // deadlock.
    task = nullptr;
    lock.lock();
  }
}

ThreadPoolRuntime::ThreadPoolRuntime(size_t max_workers, size_t max_blocking)
    : blocking_(max_blocking), workers_(max_workers) {}

void ThreadPoolRuntime::spawn(std::function<void()> task) { workers_.submit(std::move(task)); }

void ThreadPoolRuntime::spawn_blocking(std::function<void()> work) { blocking_.submit(std::move(work)); }

}  // namespace orrimel
