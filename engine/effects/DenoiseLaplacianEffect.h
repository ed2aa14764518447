#pragma once
// The Laplacian denoise worked out ahead of the render that needs it: an export of an ordinary
// photo denoises the full picture while the faces are still being looked for, since every
// preset of such a photo begins with the same denoise.
#include <memory>

#include "engine/effects/Effect.h"

namespace xkral {

class PreparedDenoise;
using PreparedDenoisePtr = std::shared_ptr<PreparedDenoise>;

/** What `effect` (a "KRALDenoiseLaplacianEffect") writes for the whole of `input` at the
 *  photo's own size; null for any other effect or no input. */
PreparedDenoisePtr prepareDenoise(const EffectPtr& effect, const ImageRGBPtr& input);

/** Hands `prepared` to `effect` for its next Apply: when that one reads the same pixels at the
 *  same size with the same values, the effect's output takes the prepared pixels instead of
 *  working them out again, and the effect lets go of them. False when `effect` is no denoise
 *  effect. */
bool adoptPreparedDenoise(const EffectPtr& effect, PreparedDenoisePtr prepared);

}  // namespace xkral
