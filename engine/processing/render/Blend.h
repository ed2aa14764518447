#pragma once
// The pixel blend of layer compositing: out = below + (above − below) × strength [× mask].
#include <cstdint>

#include "engine/image/ImageData.h"

namespace xkral {

/** out = b + (a − b) × k per channel, k = strength, or strength × mask value of the pixel
 *  when mask is given. A whole-image rect (all zero) or a 0 × 0 size blends all count pixels;
 *  otherwise only the pixels of rect (limited to size) are written, one row per task. */
void blendRows(const PixelRGB<float>* a, const PixelRGB<float>* b, PixelRGB<float>* out, const float* mask,
               float strength, int64_t count, _Rect_int rect, _Size_int size);

/** Blends above over below into out with blend mode 0. Nothing happens when above and below
 *  differ in size or colour space, when a mask differs in size from above, or when out differs
 *  from below (an empty out becomes a local copy of above, which the caller does not see).
 *  Any other blend mode throws EngineError. */
void blendImages(ImageRGBPtr above, ImageRGBPtr below, ImageRGBPtr out, const MaskImagePtr& mask, float strength,
                 int32_t blendMode, _Rect_int rect);

}  // namespace xkral
