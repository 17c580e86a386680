// Unbounded first-in first-out queue between one sending and one receiving thread; dropping either end
// closes the queue for the other.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ombric_core::channel {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<T> items;
  bool sender = true;
  bool receiver = true;
};

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<State<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { close(); }

  // Queues the value; hands it back when the receiving end is gone.
  std::optional<T> send(T value) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver) return std::optional<T>(std::move(value));
      state_->items.push_back(std::move(value));
    }
    state_->arrived.notify_one();
    return std::nullopt;
  }

 private:
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender = false;
    }
    state_->arrived.notify_one();
    state_.reset();
  }

  std::shared_ptr<State<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // Waits for the next value; none once the queue is empty and the sender is gone.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait(lock, [&] { return !state_->items.empty() || !state_->sender; });
    return pop();
  }

  // The next value when one is queued; never waits.
  std::optional<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    return pop();
  }

 private:
  std::optional<T> pop() {
    if (state_->items.empty()) return std::nullopt;
    std::optional<T> value(std::move(state_->items.front()));
    state_->items.pop_front();
    return value;
  }

  void close() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed outside the lock
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver = false;
      dropped.swap(state_->items);
    }
    state_.reset();
  }

  std::shared_ptr<State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> open() {
  auto state = std::make_shared<State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ombric_core::channel
