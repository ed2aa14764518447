// Process-wide state of the C interface and the processing run.
#include "engine/core/EngineState.h"

#include <cstdlib>

namespace xkral {

EngineState::~EngineState() {
  for (auto& entry : slideImageMap) std::free(entry.second);
}

EngineState& engineState() {
  static EngineState state;
  return state;
}

void setEngineProgress(int32_t value) {
  std::lock_guard<std::mutex> lock(engineState().mutex);
  engineState().progress.store(value);
}

void setStopRequested(bool value) {
  std::lock_guard<std::mutex> lock(engineState().mutex);
  engineState().stopRequested.store(value);
}

void setRunState(int32_t progress, bool stopRequested) {
  std::lock_guard<std::mutex> lock(engineState().mutex);
  engineState().progress.store(progress);
  engineState().stopRequested.store(stopRequested);
}

void storeRunEndLocked(int32_t progress) {
  engineState().progress.store(engineState().waitingExports > 0 ? 1 : progress);
}

void setRunFailed() {
  std::lock_guard<std::mutex> lock(engineState().mutex);
  storeRunEndLocked(0);
}

bool isStopRequested() { return engineState().stopRequested.load(); }

bool applySwitch(int32_t kind, int32_t value) {
  auto& s = engineState();
  switch (kind) {
    case 1:
    case 5:
      return true;  // accepted, read by nothing
    case 2:
      s.autoCorrectionEnabled = value != 0;
      return true;
    case 3:
      s.faceEnhanceEnabled = value != 0;
      return true;
    case 4:
      s.eyesEnlargeEnabled = value != 0;
      return true;
    case 6:
      if (value >= -1 && value <= 5) s.lutStyleIndex = value;
      return true;
    case 7:
      s.enhanceStrength = value;
      return true;
    default:
      return false;
  }
}

const unsigned char* slideImage(int32_t step) {
  EngineState& state = engineState();
  std::lock_guard<std::mutex> lock(state.slideMutex);
  auto& map = state.slideImageMap;
  const auto it = map.find(step);
  if (it == map.end()) return nullptr;
  // Keys 0 to 10 are the steps; the strength key never carries an image.
  if (!it->second && step >= 0 && step <= 10 && state.stepImageMaker) it->second = state.stepImageMaker(step);
  return it->second;
}

void clearSlideImages() {
  std::lock_guard<std::mutex> lock(engineState().slideMutex);
  auto& map = engineState().slideImageMap;
  for (auto& entry : map) std::free(entry.second);
  map.clear();
  engineState().stepImageMaker = nullptr;
}

}  // namespace xkral
