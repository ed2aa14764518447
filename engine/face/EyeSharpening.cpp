// engine/face/EyeSharpening.cpp: luma sharpening of the eyes with an edge mask.
#include "engine/face/EyeSharpening.h"

#include <algorithm>
#include <cmath>

#include "engine/face/FaceToneCurve.h"
#include "engine/filters/Gaussian.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

inline float clamp01(float v) { return std::min(std::max(v, 0.f), 1.f); }

}  // namespace

// The factor falls linearly and reaches 0 at |x| = 0.15625. For x = 0.05 it is 0.68, so q is
// 0.034. A positive q stays below 0.04, where the logarithm is negative and clamps to 0, which
// leaves 0.6 q, here about 0.02. A negative x returns q without that reduction.
float sharpenResponseShape(float x) {
  const float q = (1.f - std::min(std::max(std::fabs(16.f * x) * 0.4f, 0.f), 1.f)) * x;
  if (!(q > 0.f)) return q;
  return q + (std::min(std::max(0.1f * std::log(q), 0.f), 1.f) - q) * 0.4f;
}

grfx::curve_ext_t sharpenResponseCurve() { return grfx::curve_ext_t(std::function<float(float)>(sharpenResponseShape)); }

std::vector<float> lumaEdgeMask(const ImageRGB& image) {
  const int32_t w = image.width, h = image.height;
  const std::int64_t n = image.pixelCount();
  std::vector<float> luma(static_cast<std::size_t>(n)), blurred(luma.size()), edges(luma.size());
  parallelFor(n, [&](std::int64_t i) {
    const PixelRGB<float>& p = image.data[i];
    luma[std::size_t(i)] = kLumaG * p.g + kLumaR * p.r + kLumaB * p.b;
  });
  // The whole plane is blurred before the gradient loop starts, because each row there also reads
  // the rows above and below it.
  gaussianBlurPlane(blurred.data(), luma.data(), w, h, 5.f);
  parallelFor(h, [&](std::int64_t yy) {
    const int32_t y = int32_t(yy);
    for (int32_t x = 0; x < w; ++x) {
      const float c = blurred[std::size_t(y) * w + x];
      // A neighbour outside the plane counts as the centre.
      auto at = [&](int32_t dx, int32_t dy) {
        const int32_t xx = x + dx, yv = y + dy;
        if (xx < 0 || yv < 0 || xx >= w || yv >= h) return c;
        return blurred[std::size_t(yv) * w + xx];
      };
      const float gx = (3.f * at(-1, -1) - 3.f * at(1, -1) + 10.f * at(-1, 0) - 10.f * at(1, 0) + 3.f * at(-1, 1) -
                        3.f * at(1, 1)) * 0.25f;
      const float gy = (3.f * at(-1, -1) + 10.f * at(0, -1) + 3.f * at(1, -1) - 3.f * at(-1, 1) - 10.f * at(0, 1) -
                        3.f * at(1, 1)) * 0.25f;
      // A horizontal ramp of 0.1 per pixel gives |gx| = 0.2 × 16 × 0.25 = 0.8, and so an edge
      // value of 10 × 0.8 / 9, about 0.89, before the tone curve.
      const float e = clamp01(10.f * std::sqrt((gy * 0.11111111f) * (gy * 0.11111111f) +
                                               (gx * 0.11111111f) * (gx * 0.11111111f)));
      edges[std::size_t(y) * w + x] = clamp01(toneCurveLookup(e, 1.f, 0.8f, 0.5f));
    }
  });
  return edges;
}

namespace {

// Sharpens one rectangle of the picture, which holds all the blurs see of its mask.
void sharpenArea(ImageRGB& image, const MaskArea& area, float size, float amount, float masking, const FaceMask& mask,
                 const grfx::curve_ext_t& response) {
  // The crop is a separate copy, so the rows can write into image while the edge mask, the blur
  // and the pixel loop keep reading unsharpened values.
  const ImageRGBPtr source = image.crop(area);
  if (!source) return;
  const int32_t w = source->width, h = source->height;
  const std::vector<float> edges = lumaEdgeMask(*source);
  ImageRGB blurred(source->size(), source->colourSpace);
  gaussianBlurRgb(blurred.data, source->data, w, h, size);

  parallelFor(h, [&](std::int64_t yy) {
    const int32_t y = int32_t(yy);
    for (int32_t x = 0; x < w; ++x) {
      // The mask is addressed in picture coordinates, the cropped planes in coordinates relative
      // to area.
      const float m = mask.valueAt(area.x + x, area.y + y);
      if (!(m > 0.f)) continue;
      const PixelRGB<float>& s = source->at(x, y);
      const PixelRGB<float>& b = blurred.at(x, y);
      const PixelRGB<float> sc{clamp01(s.r), clamp01(s.g), clamp01(s.b)};
      // The part of a channel above 1 is set aside here and added back in finish, since the luma
      // and chroma steps work on values from 0 to 1. A channel of 1.3 is handled as 1 plus 0.3.
      const PixelRGB<float> over{std::min(std::max(s.r - 1.f, 0.f), 1.f), std::min(std::max(s.g - 1.f, 0.f), 1.f),
                                 std::min(std::max(s.b - 1.f, 0.f), 1.f)};
      const float yl = clamp01(kLumaG * sc.g + kLumaR * sc.r + kLumaB * sc.b);
      const float yb = std::min(kLumaG * clamp01(b.g) + kLumaR * clamp01(b.r) + kLumaB * clamp01(b.b), 1.f);
      // The response scales the luma instead of being added to it, so black stays black. With yl
      // 0.5, yb 0.45 and amount 10, the response is about 0.02 and y2 about 0.6.
      const float y2 = clamp01((response.evaluate(yl - yb) * amount + 1.f) * yl);
      // Chroma comes from the unsharpened colour, using the full-range BT.601 YCbCr weights; the
      // three channel lines below invert them with y2 in place of the old luma.
      const float cr = 0.5f * sc.r - 0.41870001f * sc.g - 0.081299998f * sc.b;
      const float cb = 0.5f * sc.b - (0.16869999f * sc.r + 0.33129999f * sc.g);
      const float q = toneCurveLookup(edges[std::size_t(y) * w + x], 2.f - 0.60000002f * masking, 0.9f, 0.5f);
      // The factor 2.8571429 is 1 / 0.35. Masking 0 gives weight 1 whatever the edge value;
      // masking 1 gives weight 1 at q = 1 and 0 at q = 0.65.
      const float weight = (q - 1.f) * masking * 2.8571429f + 1.f;
      const float r2 = sc.r + (y2 + 1.402f * cr - sc.r) * weight;
      const float g2 = sc.g + (y2 - 0.34413999f * cb - 0.71414f * cr - sc.g) * weight;
      const float b2 = sc.b + (y2 + 1.772f * cb - sc.b) * weight;
      // The clamp comes before the overshoot is added back, so highlights above 1 survive; m then
      // blends from the source value to the result.
      auto finish = [&](float v, float o, float src) { return src + (clamp01(v) + o - src) * m; };
      image.at(area.x + x, area.y + y) = {finish(r2, over.r, s.r), finish(g2, over.g, s.g), finish(b2, over.b, s.b)};
    }
  });
}

}  // namespace

void sharpenEyes(ImageRGB& image, float amount, float radius, float masking, const FaceMask& mask) {
  if (mask.empty() || image.empty() || !(amount > 0.f)) return;
  const int32_t width = image.width;
  // Up to a width of 1024 the size equals radius; beyond that it grows in proportion, so radius 1
  // at 4096 pixels gives 4.
  const float size = float(double(width) * radius / double(std::min(width, 1024)));
  // The two blurs and the gradient reach this far outside the mask.
  const int32_t margin = int32_t(std::ceil(std::max(5.f, size))) + 4;
  const grfx::curve_ext_t response = sharpenResponseCurve();
  // Each area is cropped from the picture that earlier areas have already changed, so the areas
  // must not overlap, or shared pixels would be sharpened twice.
  for (const MaskArea& area : disjointAreas(mask.parts, margin, image.size()))
    sharpenArea(image, area, size, amount, masking, mask, response);
}

}  // namespace xkral
