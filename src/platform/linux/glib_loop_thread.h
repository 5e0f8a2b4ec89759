// A thread that runs a GLib main loop on a context of its own. Everything
// GLib-side that a user creates in `start` lives on this thread: signal
// subscriptions and exported objects are served here.
#pragma once
#include <glib.h>

#include <functional>
#include <thread>

namespace orrimel {

class GlibLoopThread {
 public:
  // Starts the thread, runs `start` there with the context as the thread's
  // default, and returns when `start` has returned. The loop then runs until
  // the object is destroyed; `stop` runs on the thread after the loop ends.
  GlibLoopThread(std::function<void()> start, std::function<void()> stop);
  // Quits the loop (whether or not it has begun to run), runs `stop`, joins.
  ~GlibLoopThread();
  GlibLoopThread(const GlibLoopThread&) = delete;
  GlibLoopThread& operator=(const GlibLoopThread&) = delete;

  // Runs `job` on the loop's thread and waits until it has run.
  void run_and_wait(std::function<void()> job);

 private:
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace orrimel
