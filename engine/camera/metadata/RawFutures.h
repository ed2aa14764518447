#pragma once
// Values a RAW open computes in the background: the embedded preview, the automatic exposure
// and the fisheye distortion estimate. Each is a task started at once on its own thread; the
// camera record (DorvaneExifData) carries the last two to development and lens correction.
#include <future>
#include <memory>
#include <utility>

#include "engine/camera/metadata/DorvaneExifData.h"

namespace xkral {

/** A value computed in the background. get() waits and returns it (rethrowing what the task
 *  threw); valid() is false when the future holds no task. */
template <typename T>
class IFuture {
public:
  virtual ~IFuture() = default;
  virtual T get() = 0;
  virtual bool valid() const = 0;
};

/** IFuture over a std::shared_future: every get() returns a copy of the one result. */
template <typename T>
class SharedFuture final : public IFuture<T> {
public:
  explicit SharedFuture(std::shared_future<T> future) : future_(std::move(future)) {}
  T get() override { return future_.get(); }
  bool valid() const override { return future_.valid(); }

private:
  std::shared_future<T> future_;
};

/** Runs task at once on a thread of its own; the future's get() waits for it. */
template <typename T, typename F>
std::shared_ptr<IFuture<T>> startFuture(F&& task) {
  return std::make_shared<SharedFuture<T>>(std::async(std::launch::async, std::forward<F>(task)).share());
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
