/*
 * Makes flat test pictures, paints discs into them and measures which pixels differ between two
 * pictures. The box that changed() returns can go straight to inside(), to check that an operation
 * stayed within its area.
 */
#pragma once
// Pictures and comparisons shared by the tests of the retouching operations.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/image/ImageData.h"

namespace facetest {

using xkral::ImageRGB;
using xkral::ImageRGBPtr;
using xkral::kColourSpaceSRGB;
using xkral::PixelRGB;

inline constexpr PixelRGB<float> kSkin{0.78f, 0.58f, 0.47f};

inline ImageRGBPtr filledImage(_Size_int size, PixelRGB<float> c) {
  return ImageRGB::create(size, c, kColourSpaceSRGB);
}

// The scan covers only the picture, so a disc across the border is clipped. The rim counts: radius
// 1 around a whole pixel paints 5 pixels.
inline void paintDisc(ImageRGB& im, float cx, float cy, float r, PixelRGB<float> c) {
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x)
      if (std::hypot(x - cx, y - cy) <= r) im.at(x, y) = c;
}

inline bool samePixel(const PixelRGB<float>& a, const PixelRGB<float>& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Changed pixels of b against a, with their bounding box.
struct Change {
  int64_t count = 0;
  _Rect_int box{0, 0, 0, 0};
};
// b must be at least as large as a, whose size sets the loops. A NaN difference counts as changed.
inline Change changed(const ImageRGB& a, const ImageRGB& b, float tol = 0.f) {
  Change c;
  int32_t x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x) {
      const PixelRGB<float>& p = a.at(x, y);
      const PixelRGB<float>& q = b.at(x, y);
      if (std::fabs(p.r - q.r) <= tol && std::fabs(p.g - q.g) <= tol && std::fabs(p.b - q.b) <= tol) continue;
      ++c.count;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  // x1 and y1 are inclusive, hence the + 1: one changed pixel at (3, 4) gives {3, 4, 1, 1}.
  // Without changes the inverted start corners would give a negative size.
  if (c.count) c.box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  return c;
}

// Shared edges count as inside.
inline bool inside(const _Rect_int& inner, const _Rect_int& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace facetest
