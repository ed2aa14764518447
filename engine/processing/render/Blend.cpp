// The compositing blend and its parallel row loops.
#include "engine/processing/render/Blend.h"

#include <algorithm>
#include <string>

#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"

namespace xkral {

namespace {

inline void blendPixel(const PixelRGB<float>& a, const PixelRGB<float>& b, PixelRGB<float>& o, float k) {
  o.r = b.r + (a.r - b.r) * k;
  o.g = b.g + (a.g - b.g) * k;
  o.b = b.b + (a.b - b.b) * k;
}

// Pixels [begin, end) of the whole arrays.
void blendSpan(const PixelRGB<float>* a, const PixelRGB<float>* b, PixelRGB<float>* out, const float* mask,
               float strength, int64_t begin, int64_t end) {
  if (mask) {
    for (int64_t i = begin; i < end; ++i) blendPixel(a[i], b[i], out[i], strength * mask[i]);
  } else {
    for (int64_t i = begin; i < end; ++i) blendPixel(a[i], b[i], out[i], strength);
  }
}

bool sameShape(const ImageRGB& p, const ImageRGB& q) {
  return p.width == q.width && p.height == q.height && p.colourSpace == q.colourSpace;
}

}  // namespace

void blendRows(const PixelRGB<float>* a, const PixelRGB<float>* b, PixelRGB<float>* out, const float* mask,
               float strength, int64_t count, _Rect_int rect, _Size_int size) {
  if (count <= 0) return;
  if (isWholeImage(rect) || (size.width == 0 && size.height == 0)) {
    parallelForRange(count, [&](int64_t begin, int64_t end) { blendSpan(a, b, out, mask, strength, begin, end); });
    return;
  }
  // Only the part of rect that lies inside the image is written.
  const int32_t x0 = std::max(rect.x, 0);
  const int32_t y0 = std::max(rect.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, size.width);
  const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, size.height);
  if (x1 <= x0 || y1 <= y0) return;
  if (int64_t(size.width) * size.height > count) return;  // the arrays do not hold the image
  parallelFor(y1 - y0, [&](int64_t r) {
    const int64_t first = (y0 + r) * size.width + x0;
    blendSpan(a, b, out, mask, strength, first, first + (x1 - x0));
  });
}

void blendImages(ImageRGBPtr above, ImageRGBPtr below, ImageRGBPtr out, const MaskImagePtr& mask, float strength,
                 int32_t blendMode, _Rect_int rect) {
  if (!above || !below || !sameShape(*above, *below)) return;
  if (mask && (mask->width != above->width || mask->height != above->height)) return;
  if (!out)
    out = ImageRGB::copyOf(*above);
  else if (!sameShape(*out, *below))
    return;
  if (blendMode != 0)
    throw EngineError("render/compose", "blend mode " + std::to_string(blendMode) + " is not implemented");
  blendRows(above->data, below->data, out->data, mask ? mask->data : nullptr, strength, above->pixelCount(), rect,
            above->size());
}

}  // namespace xkral
