// engine/face/EyeSharpening.h: crisper eyes.
//
// The luma is raised in local contrast against a Gaussian-blurred copy through a response
// curve that limits bright halos, the colour is rebuilt from the new luma and the source's
// chroma, an edge mask holds the sharpening back on flat areas, and the result is blended in
// through the eyes-sharpen mask.
#pragma once

#include <vector>

#include "engine/face/FaceMasks.h"
#include "engine/filters/ToneCurve.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** The sharpening response to a luma difference x: small differences pass, large ones fade
 *  to 0, positive ones (bright halos) are held back to about 0.6. */
float sharpenResponseShape(float x);
/** sharpenResponseShape sampled into an extended curve with knee 0.85. */
grfx::curve_ext_t sharpenResponseCurve();

/** Edge strength 0 … 1 of every pixel: Scharr gradients of the Gaussian-blurred (size 5)
 *  luma, shaped by the tone curve. */
std::vector<float> lumaEdgeMask(const ImageRGB& image);

/** Sharpens image in place inside mask: amount 0 … 30, radius 0.6 … 2 (the blur grows with
 *  the picture's width above 1024 pixels), edge masking 0 … 1. */
void sharpenEyes(ImageRGB& image, float amount, float radius, float masking, const FaceMask& mask);

}  // namespace xkral
