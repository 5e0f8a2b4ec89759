#include "platform/linux/glib_loop_thread.h"

#include <future>

namespace orrimel {

namespace {

// Attaches a one-shot source to `context` that calls `job` on its thread.
void attach_once(GMainContext* context, std::function<void()>* job) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source, [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, nullptr);
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace

GlibLoopThread::GlibLoopThread(std::function<void()> start, std::function<void()> stop) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<void> started;
  thread_ = std::thread([this, &start, &started, stop = std::move(stop)] {
    g_main_context_push_thread_default(context_);
    start();
    started.set_value();
    g_main_loop_run(loop_);
    stop();
    // Let GLib run what the teardown left behind.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  });
  started.get_future().wait();
}

GlibLoopThread::~GlibLoopThread() {
  // A quit through a source of the loop's own context is not lost if the
  // loop has not begun to run yet.
  std::function<void()> quit = [this] { g_main_loop_quit(loop_); };
  attach_once(context_, &quit);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void GlibLoopThread::run_and_wait(std::function<void()> job) {
  std::promise<void> done;
  std::function<void()> wrapped = [&] {
    job();
    done.set_value();
  };
  attach_once(context_, &wrapped);
  done.get_future().wait();
}

}  // namespace orrimel
