#pragma once
// Affine warp of an RGB image into an existing target: every target pixel is mapped back
// into the source and sampled bilinearly, with corner supersampling on reductions.
#include <memory>

#include "engine/image/AffineTransform.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** The colour of target pixels whose samples all fall outside the source. */
inline constexpr PixelRGB<float> kWarpBackground{0.2f, 0.2f, 0.2f};

struct ScaleRange {
  AffineTransform2D toSource;  // target pixels → source pixels
  float smallest;
  float largest;
};

/** The target → source matrix of a warp (rect of the transformed picture shown by the whole
 *  target; transform maps source pixels into the transformed picture) and its singular values. */
ScaleRange affine_scale_range(const AffineTransform2D& transform, const _Rect_float& rect, _Size_int target);

struct BilinearSample {
  bool inside;
  PixelRGB<float> colour;
};

/** Bilinear sample at p; (false, background) when ⌊p⌋ lies outside the image. */
BilinearSample sampleBilinearRgb(const PixelRGB<float>* pixels, int32_t width, int32_t height, Point2f p,
                                 PixelRGB<float> background);

/** Fills region of target (kWholeImage = all of it, clipped to the target) from source; pixels
 *  outside the region are untouched. The target's stage becomes the source's. Nothing happens
 *  without a target: the warp never allocates it. */
void warpImage(const ImageRGB& source, const std::shared_ptr<ImageRGB>& target, _Rect_float rect,
               const AffineTransform2D& transform, _Rect_int region = kWholeImage);

}  // namespace xkral
