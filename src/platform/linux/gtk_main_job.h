// Main-thread jobs that answer over a one-shot channel: a worker thread
// queues a job on the default main context and waits for its one answer.
// The job gets a MainJobReply; answering is optional: a job whose reply is
// dropped unanswered (the job ended without answering, or the source was
// dropped before it ran) gives the worker "receiving on a closed channel".
//
// Never wait for a main-thread job on the main thread: the job could not
// run. call_on_main refuses that with a failure text.
#pragma once
#include <glib.h>

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/panels.h"

namespace orrimel {

template <typename T>
class MainJobReply {
 public:
  struct Channel {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool closed = false;
  };

  explicit MainJobReply(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  MainJobReply(MainJobReply&& other) noexcept = default;
  MainJobReply& operator=(MainJobReply&& other) noexcept {
    close();
    channel_ = std::move(other.channel_);
    return *this;
  }
  MainJobReply(const MainJobReply&) = delete;
  MainJobReply& operator=(const MainJobReply&) = delete;
  ~MainJobReply() { close(); }

  // Answers once; later answers are ignored.
  void send(T value) {
    if (!channel_) return;
    {
      std::lock_guard lock(channel_->mutex);
      if (!channel_->closed) channel_->value = std::move(value);
      channel_->closed = true;
    }
    channel_->changed.notify_all();
    channel_.reset();
  }

 private:
  void close() {
    if (!channel_) return;
    {
      std::lock_guard lock(channel_->mutex);
      channel_->closed = true;
    }
    channel_->changed.notify_all();
    channel_.reset();
  }
  std::shared_ptr<Channel> channel_;
};

// Queues `job` on the default main context (always queued, never run on the
// calling thread) and blocks until it answers or its reply is dropped.
template <typename T>
std::expected<T, std::string> call_on_main(std::function<void(MainJobReply<T>)> job) {
  if (g_main_context_is_owner(g_main_context_default())) {
    return std::unexpected(std::string("a main-thread job can't be waited for on the main thread"));
  }
  using Channel = typename MainJobReply<T>::Channel;
  auto channel = std::make_shared<Channel>();
  struct Queued {
    std::function<void(MainJobReply<T>)> job;
    std::optional<MainJobReply<T>> reply;
  };
  auto* queued = new Queued{std::move(job), MainJobReply<T>(channel)};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Queued*>(data);
        MainJobReply<T> reply = std::move(*self->reply);
        self->reply.reset();
        self->job(std::move(reply));
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer data) { delete static_cast<Queued*>(data); });
  std::unique_lock lock(channel->mutex);
  channel->changed.wait(lock, [&] { return channel->closed; });
  if (!channel->value) return std::unexpected(std::string(CLOSED_CHANNEL_TEXT));
  return std::move(*channel->value);
}

}  // namespace orrimel
