#pragma once
// The automatic distortion estimate a RAW file's opening makes (strength and zoom of the
// fisheye profile), as the lens correction reads it. RAW decoding computes it in the
// background and registers how the result is fetched; until it does, or for a photo without
// one, there is no estimate (strength 0).
#include <functional>

#include "engine/image/ImageMetadata.h"

namespace xkral {

struct DistortionEstimate {
  float strength = 0.0f;
  float factor = 1.0f;
};

/** Fetches the estimate of a photo's metadata record (waiting for it when it is still being
 *  computed); false when the record has none. May throw: the effect then corrects without. */
using DistortionEstimateReader = std::function<bool(const ImageMetadata&, DistortionEstimate&)>;

/** Installs the reader (RAW decoding does, once); an empty one removes it. */
void setDistortionEstimateReader(DistortionEstimateReader reader);

/** The photo's estimate through the installed reader; strength 0, factor 1 without one. */
DistortionEstimate readDistortionEstimate(const ImageMetadata& metadata);

}  // namespace xkral
