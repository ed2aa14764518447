/*
 * One process-wide flag, set but never cleared, makes later checks throw; relaxed order suffices
 * because it guards no other data.
 */
#include "engine/face/DetectionStop.h"

#include <atomic>

#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {
std::atomic<bool> g_stopped{false};
}  // namespace

void stopFaceDetections() noexcept { g_stopped.store(true, std::memory_order_relaxed); }

void throwIfFaceDetectionsStopped() {
  if (g_stopped.load(std::memory_order_relaxed)) throw WorkCancelled();
}

}  // namespace xkral
