#pragma once
// Engine start-up: what the library does when it is loaded and what Vexel_init runs.
#include "engine/core/EngineSettings.h"

namespace xkral {

/** Sets the heap policy for large blocks, opens the engine log and loads the OpenCL run time;
 *  run once when the library is loaded. */
void startEngineLibrary() noexcept;

/** The body of Vexel_init: sets the heap policy for large blocks, makes context current,
 *  then reads "settings.json" (skipped for an empty settings folder or a missing file), loads
 *  the face models when "face_model_68.dat" exists, and loads the camera property list. Each
 *  step that fails is logged and the next step still runs; nothing is thrown. */
void initEngine(const SKralContext& context) noexcept;

}  // namespace xkral
