#pragma once
// A background detection's future whose result is held back until the test lets it go, and
// that tells when somebody first waits for it: the waits of a run can be stopped while they
// are known to be under way.
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "engine/camera/metadata/RawFutures.h"

namespace xkral::heldtest {

/** The engine's own future (a task on a thread of its own, or one over a promise) that gives
 *  value once release() is called. */
template <typename T>
class HeldDetection final : public IFuture<T> {
public:
  enum class Kind { task, promise };

  HeldDetection(T value, Kind kind) : value_(std::move(value)), held_(std::make_shared<Held>()) {
    if (kind == Kind::task) {
      future_ = startFuture<T>([held = held_, value = value_] {
        std::unique_lock<std::mutex> lock(held->mutex);
        held->changed.wait(lock, [&] { return held->released; });
        return value;
      });
    } else {
      future_ = std::make_shared<SharedFuture<T>>(held_->promise.get_future().share());
    }
  }
  ~HeldDetection() override { release(); }
  HeldDetection(const HeldDetection&) = delete;
  HeldDetection& operator=(const HeldDetection&) = delete;

  T get() override {
    {
      std::lock_guard<std::mutex> lock(held_->mutex);
      held_->asked = true;
    }
    held_->changed.notify_all();
    return future_->get();
  }
  bool valid() const override { return true; }

  bool waitUntilAsked(std::chrono::seconds ceiling) {
    std::unique_lock<std::mutex> lock(held_->mutex);
    return held_->changed.wait_for(lock, ceiling, [&] { return held_->asked; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(held_->mutex);
      if (held_->released) return;
      held_->released = true;
    }
    held_->promise.set_value(value_);
    held_->changed.notify_all();
  }

private:
  struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, released = false;
    std::promise<T> promise;
  };
  T value_;
  std::shared_ptr<Held> held_;  // shared with the task
  std::shared_ptr<IFuture<T>> future_;
};

}  // namespace xkral::heldtest
