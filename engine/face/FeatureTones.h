// engine/face/FeatureTones.h: tone retouches of small face features, each confined by a mask:
// eyebrows and lips darkened below their mean tone, eye contrast and exposure, richer but
// never brighter lips, and teeth whitened through the face tone curve. Pixels where the mask
// is 0 never change.
#pragma once

#include "engine/face/FaceGeometry.h"
#include "engine/face/FaceMasks.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Σ (R + G + B) × mask / (3 Σ mask); false when the mask sums to 0. */
bool maskWeightedMean(const ImageRGB& image, const FaceMask& mask, double& mean);

/** Channels below the mask's mean tone move away from it by k ≥ 1; those above stay. */
void darkenByMask(ImageRGB& image, const FaceMask& mask, float k);
/** Every channel moves away from the mask's mean tone by k, weighted by the mask. */
void contrastByMask(ImageRGB& image, const FaceMask& mask, float k);

/** Eye exposure (0 … 0.1, through the tone curve) and then eye contrast (1 … 1.5) inside the
 *  feathered eye polygons. */
void adjustEyes(ImageRGB& image, const FaceGeometryList& faces, float contrast, float exposure);

/** Lip colour strengthened by k ≥ 1 (chroma scaled), a channel never raised. */
void saturateLips(ImageRGB& image, const FaceMask& lips, float k);

/** Teeth through the tone curve with amount 1 … 1.05 inside the feathered inner lips. */
void whitenTeeth(ImageRGB& image, const FaceGeometryList& faces, float amount);

}  // namespace xkral
