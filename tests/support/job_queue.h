// Jobs for one thread, run in the order posted, one at a time: the test
// host's main thread, or a test's stand-in for the thread that serves the
// page.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace orrimel::test {

class JobQueue {
 public:
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Runs jobs until an empty job is taken.
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (!job) return;
      job();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace orrimel::test
