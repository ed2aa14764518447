// engine/effects/ContrastAutoEffect.h: the level measurement of the automatic contrast
// effect, for callers that want the levels without the effect.
#pragma once

#include <cstdint>

#include "engine/image/ImageData.h"

namespace xkral {

struct ContrastLevels {
  float low = 0.f;
  float high = 0.f;
};

/** The levels of a picture's per-pixel largest channel: high is where the running count of
 *  a 65535-bin histogram over [0, 2) first reaches fraction × pixels, low the last level at
 *  or below the remaining tail. Values at or below 0 (and NaN) count in the first bin,
 *  values of 2 and above in the last. Both 0 for an empty picture or one of one pixel. */
ContrastLevels computeLevels(const PixelRGB<float>* pixels, int32_t width, int32_t height, double fraction);

}  // namespace xkral
