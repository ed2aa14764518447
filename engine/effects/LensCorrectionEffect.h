#pragma once
// What the image layer asks of the lens correction before it makes a picture for it.
#include "engine/effects/Effect.h"

namespace xkral {

/** True when `effect` is the lens correction and its run on `record` would hand back the
 *  input's pixels where they are, every one covered: a correction that moves no point and
 *  changes no gain, on the photo at its own size. The caller then keeps the input instead of
 *  running it (record.output may be empty), and the effect publishes no mask, as after such
 *  a run. */
bool lensCorrectionKeepsPicture(const EffectPtr& effect, const EffectRenderRecord& record);

}  // namespace xkral
