#pragma once
// Process-wide state shared by the C interface and the processing run: progress, stop flag,
// the switches of Vexel_update_settings and the strength-step images of the last preview.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace xkral {

struct EngineState {
  EngineState() = default;
  /** Frees the step images still held when the process ends. */
  ~EngineState();

  /** Guards every store of progress and stopRequested (single stores, never across work). */
  std::mutex mutex;
  /** Progress of the current run or export, 0 to 100; read without the lock. */
  std::atomic<int32_t> progress{1};
  /** Set by Vexel_stop; the run ends when it sees it. Read without the lock. */
  std::atomic<bool> stopRequested{false};
  /** Threaded exports called that have not begun (under the mutex): while one waits, the runs
   *  before it end at progress 1, so that its poller never reads their end. */
  int32_t waitingExports = 0;

  // Switches (kinds 2, 3, 4, 6, 7 of Vexel_update_settings); changed only between runs.
  bool autoCorrectionEnabled = true;
  bool faceEnhanceEnabled = true;
  bool eyesEnlargeEnabled = true;
  int32_t lutStyleIndex = -1;
  int32_t enhanceStrength = 10;

  /** Step → complete 24-bit BMP file image in one malloc block, owned by the engine.
   *  Changed only by the run under way, under slideMutex; Vexel_get_slide_img looks into it
   *  under slideMutex from any thread. */
  std::map<int32_t, unsigned char*> slideImageMap;
  /** Makes the image of a step key of the last preview that is still null; set by that
   *  preview's composition, cleared with its images. Called under slideMutex. */
  std::function<unsigned char*(int32_t)> stepImageMaker;
  std::mutex slideMutex;
};

/** The one instance, built on first use. */
EngineState& engineState();

/** Stores progress under the mutex. */
void setEngineProgress(int32_t value);
/** Stores the stop flag under the mutex. */
void setStopRequested(bool value);
/** Both under one lock: what a run does when it begins and ends. */
void setRunState(int32_t progress, bool stopRequested);
/** The progress a run ends with (100 or 0), or 1 while a threaded export waits; under the
 *  mutex, which the caller holds. */
void storeRunEndLocked(int32_t progress);
/** storeRunEndLocked(0) under the mutex: a run that failed. */
void setRunFailed();
/** True when a stop was asked for (no lock). */
bool isStopRequested();

/** Sets the switch of kind (Vexel_update_settings): 2, 3, 4 bools (non-zero is on), 6 LUT style
 *  (only -1 to 5 are taken), 7 strength; 1 and 5 change nothing. False for any other kind. */
bool applySwitch(int32_t kind, int32_t value);

/** The step image of step, or null; a look-up (under slideMutex) that never records a key: a
 *  recorded key could change the strength of the next run's final blend. A step of the last
 *  preview is made by stepImageMaker the first time it is asked for, and kept. */
const unsigned char* slideImage(int32_t step);

/** Frees every step image, empties slideImageMap and drops stepImageMaker. */
void clearSlideImages();

/** The identifier of the lens-correction effect, with which layers compare effect ids. */
inline constexpr const char* kLensCorrectionEffectId = "KRALLensCorrectionEffect";

}  // namespace xkral
