#pragma once
// What one render asks of a layer: the part of the source, the output size and the geometry.
// It lives with the effects, the lowest floor that reads it; the processing layers hand it down.
#include <array>
#include <cmath>
#include <cstdint>
#include <algorithm>

#include "engine/image/AffineTransform.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Two alternatives: index 0 (nothing) or 1 (an affine matrix in `values`). A stored index
 *  −1 − n counts as n. */
struct TransformVariant {
  int32_t index = 0;
  std::array<float, 6> values{};  // a, b, c, d, tx, ty

  int32_t heldIndex() const { return index < 0 ? -1 - index : index; }
  bool operator==(const TransformVariant& o) const {
    if (heldIndex() != o.heldIndex()) return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (!nearlyEqual(values[i], o.values[i])) return false;
    return true;
  }
  bool operator!=(const TransformVariant& o) const { return !(*this == o); }
};

class ImageTransformSettings {
public:
  _Size_int sourceSize{0, 0};       // kNativeSize
  _Rect_float sourceRect{0, 0, 0, 0};  // the float form of kWholeImage
  _Size_int outputSize{0, 0};       // kNativeSize
  /** 0: no transform. Anything else asks for a transform and a mask unit; rendering it fails. */
  int32_t kind = 0;
  TransformVariant transform;
  CropRotation cropRotation;
  /** Takes part only in the comparison. */
  int32_t tag = 1;

  /** Sizes and tag equal, rectangle and crop rotation nearly equal; the transform only
   *  counts when kind is 1. */
  bool operator==(const ImageTransformSettings& o) const {
    if (kind != o.kind) return false;
    if (kind == 1 && transform != o.transform) return false;
    return sameSize(sourceSize, o.sourceSize) && nearlyEqual(sourceRect.x, o.sourceRect.x) &&
           nearlyEqual(sourceRect.y, o.sourceRect.y) && nearlyEqual(sourceRect.width, o.sourceRect.width) &&
           nearlyEqual(sourceRect.height, o.sourceRect.height) && sameSize(outputSize, o.outputSize) &&
           cropRotation.equals(o.cropRotation) && tag == o.tag;
  }
  bool operator!=(const ImageTransformSettings& o) const { return !(*this == o); }

  bool hasDefaultCropRotation() const { return cropRotation.equals(CropRotation{}); }
};

/** A float rectangle whose values are all nearly 0 (kWholeImage). */
inline bool isWholeFloatRect(const _Rect_float& r) {
  return nearlyEqual(r.x, 0.0f) && nearlyEqual(r.y, 0.0f) && nearlyEqual(r.width, 0.0f) &&
         nearlyEqual(r.height, 0.0f);
}

/** The picture a unit's thumbnail covers: the source size, or the crop's when there is a crop. */
inline _Size_int unitPictureSize(const ImageTransformSettings& s) {
  if (s.hasDefaultCropRotation()) return s.sourceSize;
  return _Size_int{s.cropRotation.width, s.cropRotation.height};
}

/** Thumbnail size of a unit: a quarter of the picture's width, at most 120 pixels, with the
 *  picture's aspect; 0 × 0 when the quarter is 0. */
inline _Size_int unitThumbnailSize(const ImageTransformSettings& s) {
  const _Size_int p = unitPictureSize(s);
  const int32_t quarter = p.width / 4;
  const int32_t w = std::min<int32_t>(quarter, 120);
  if (quarter == 0) return _Size_int{w, 0};
  const float h = std::roundf(float(w) / float(p.width) * float(p.height));
  return _Size_int{w, int32_t(h)};
}

/** Source rectangle of a unit's thumbnail: {0, 0, W, H} of unitPictureSize. */
inline _Rect_float unitSourceRect(const ImageTransformSettings& s) {
  const _Size_int p = unitPictureSize(s);
  return _Rect_float{0.0f, 0.0f, float(p.width), float(p.height)};
}

}  // namespace xkral
