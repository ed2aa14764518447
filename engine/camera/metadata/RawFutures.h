#pragma once
// Values a RAW open computes in the background: the embedded preview, the automatic exposure
// and the fisheye distortion estimate. Each is a task started at once on its own thread; the
// camera record (DorvaneExifData) carries the last two to development and lens correction.
// Whoever lets go of a future last never waits for its task; a stop ends a wait for one.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "engine/camera/metadata/DorvaneExifData.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

/** A value computed in the background. get() waits and returns it (rethrowing what the task
 *  threw); valid() is false when the future holds no task. The engine's futures end the wait
 *  with WorkCancelled when the task group the caller works in is cancelled meanwhile (a
 *  stopped run, a paused or closed development); the task goes on for later askers. */
template <typename T>
class IFuture {
public:
  virtual ~IFuture() = default;
  virtual T get() = 0;
  virtual bool valid() const = 0;
};

/** Whether the task group the calling thread works in has been cancelled; false on a thread
 *  that works in none. */
bool callerWorkCancelled() noexcept;

/** future.get(), except that while the task runs a cancel of the caller's task group ends the
 *  wait with WorkCancelled. Nobody signals that cancel: it is looked at every few ms. */
template <typename T>
T getUnlessCancelled(const std::shared_future<T>& future) {
  while (future.wait_for(std::chrono::milliseconds(5)) == std::future_status::timeout)
    if (callerWorkCancelled()) throw WorkCancelled();
  return future.get();
}

/** IFuture over a std::shared_future: every get() returns a copy of the one result. */
template <typename T>
class SharedFuture final : public IFuture<T> {
public:
  explicit SharedFuture(std::shared_future<T> future) : future_(std::move(future)) {}
  T get() override { return getUnlessCancelled(future_); }
  bool valid() const override { return future_.valid(); }

private:
  std::shared_future<T> future_;
};

/** Runs wait on a thread of its own and lets go of what it holds there, or does both here
 *  when no thread can be had. The end of the process gives the waits under way a few seconds
 *  to end. */
void waitAside(std::function<void()> wait) noexcept;

/** IFuture over the future of a task std::async runs. Letting go of the last share of such a
 *  future waits for the task: a close would wait for a detection of the photo it closes. A
 *  task still running at the release is waited for aside instead (waitAside). */
template <typename T>
class AsyncFuture final : public IFuture<T> {
public:
  explicit AsyncFuture(std::future<T> future) : future_(future.share()) {}
  ~AsyncFuture() override {
    if (!future_.valid() || future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
    try {
      waitAside([future = std::move(future_)] { future.wait(); });
    } catch (...) {
      // No memory for the wait aside: the future goes here and waits, as it always did.
    }
  }
  AsyncFuture(const AsyncFuture&) = delete;
  AsyncFuture& operator=(const AsyncFuture&) = delete;
  T get() override { return getUnlessCancelled(future_); }
  bool valid() const override { return future_.valid(); }

private:
  std::shared_future<T> future_;
};

/** Runs task at once on a thread of its own; the future's get() waits for it (unless the
 *  caller's work is cancelled), letting go of the future never does. */
template <typename T, typename F>
std::shared_ptr<IFuture<T>> startFuture(F&& task) {
  return std::make_shared<AsyncFuture<T>>(std::async(std::launch::async, std::forward<F>(task)));
}

/** Exposure (EV) that brings the RAW development closest to the camera's embedded preview. */
struct DorvaneExifData::AutoDetectedTone {
  float exposure = 0.0f;
  int reserved = 0;  // always 0
};

/** Fisheye strength and scale (of fisheyeMapPoint, engine/image/Sampling.h) that bring the
 *  RAW development's geometry closest to the embedded preview. {0, 1} means no distortion. */
struct DetectedDistortion {
  float strength = 0.0f;
  float scale = 1.0f;
};

using AutoToneFuture = std::shared_ptr<IFuture<DorvaneExifData::AutoDetectedTone>>;
using DistortionFuture = std::shared_ptr<IFuture<DetectedDistortion>>;

}  // namespace xkral
