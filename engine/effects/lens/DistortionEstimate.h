#pragma once
// The automatic distortion estimate a RAW file's opening makes (strength and zoom of the
// fisheye profile), as the lens correction reads it: from the detection's future in the
// metadata record, or through a reader installed in its place (tests, other sources). A photo
// without one has no estimate (strength 0).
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

/** Installs a reader in place of the record's future; an empty one removes it. */
void setDistortionEstimateReader(DistortionEstimateReader reader);

/** The photo's estimate (waiting for the detection); strength 0, factor 1 without one. A
 *  detection that failed rethrows its failure; a cancel of the caller's task group (a stop)
 *  ends the wait with WorkCancelled. */
DistortionEstimate readDistortionEstimate(const ImageMetadata& metadata);

}  // namespace xkral
