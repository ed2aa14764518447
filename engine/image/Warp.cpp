// Parallel affine warp with bilinear sampling and corner supersampling.
#include "engine/image/Warp.h"

#include <algorithm>
#include <cmath>

#include "engine/parallel/Parallel.h"

namespace xkral {

ScaleRange affine_scale_range(const AffineTransform2D& transform, const _Rect_float& rect, _Size_int target) {
  AffineTransform2D m;
  m.translate(std::round(rect.x), std::round(rect.y));
  m.scale(std::round(rect.width) / float(target.width), std::round(rect.height) / float(target.height));
  AffineTransform2D inverse = transform;
  inverse.invert();  // a singular transform stays as it is
  m.premultiply(inverse);

  const float f = m.a * m.a + m.c * m.c;
  const float g = m.b * m.b + m.d * m.d;
  const float h = m.a * m.b + m.c * m.d;
  const float mean = (f + g) / 2.0f;
  const float half = (f - g) / 2.0f;
  const float root = std::sqrt(h * h + half * half);
  // max(…, 0): rounding must not turn a zero singular value into a NaN.
  return {m, std::sqrt(std::max(mean - root, 0.0f)), std::sqrt(mean + root)};
}

BilinearSample sampleBilinearRgb(const PixelRGB<float>* pixels, int32_t width, int32_t height, Point2f p,
                                 PixelRGB<float> background) {
  // ⌊p⌋ inside the image, written so that a NaN or a huge coordinate is simply outside.
  if (!(p.x >= 0.0f && p.x < float(width) && p.y >= 0.0f && p.y < float(height))) return {false, background};
  const float fx0 = std::floor(p.x);
  const float fy0 = std::floor(p.y);
  const int32_t ix = std::min(int32_t(fx0), width - 1);
  const int32_t iy = std::min(int32_t(fy0), height - 1);
  const float fx = p.x - fx0;
  const float fy = p.y - fy0;
  const int32_t ix1 = std::min(ix + 1, width - 1);
  const int32_t iy1 = std::min(iy + 1, height - 1);
  const PixelRGB<float>& p00 = pixels[std::ptrdiff_t(iy) * width + ix];
  const PixelRGB<float>& p10 = pixels[std::ptrdiff_t(iy) * width + ix1];
  const PixelRGB<float>& p01 = pixels[std::ptrdiff_t(iy1) * width + ix];
  const PixelRGB<float>& p11 = pixels[std::ptrdiff_t(iy1) * width + ix1];
  auto lerp = [](float u, float v, float t) { return u + (v - u) * t; };
  const PixelRGB<float> top{lerp(p00.r, p10.r, fx), lerp(p00.g, p10.g, fx), lerp(p00.b, p10.b, fx)};
  const PixelRGB<float> bottom{lerp(p01.r, p11.r, fx), lerp(p01.g, p11.g, fx), lerp(p01.b, p11.b, fx)};
  return {true, {lerp(top.r, bottom.r, fy), lerp(top.g, bottom.g, fy), lerp(top.b, bottom.b, fy)}};
}

void warpImage(const ImageRGB& source, const std::shared_ptr<ImageRGB>& target, _Rect_float rect,
               const AffineTransform2D& transform, _Rect_int region) {
  if (!target) return;
  ImageRGB& out = *target;
  const ScaleRange range = affine_scale_range(transform, rect, out.size());
  const AffineTransform2D m = range.toSource;
  static constexpr float kOffsets[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const bool supersample = double(range.largest) >= 1.1;

  if (isWholeImage(region)) region = _Rect_int{0, 0, out.width, out.height};
  const int32_t x0 = std::max(region.x, 0);
  const int32_t y0 = std::max(region.y, 0);
  const int32_t w = int32_t(std::min<int64_t>(int64_t(region.x) + region.width, out.width) - x0);
  const int32_t h = int32_t(std::min<int64_t>(int64_t(region.y) + region.height, out.height) - y0);
  if (w < 1 || h < 1) return;  // nothing is written, the stage included
  {
    const PixelRGB<float>* pixels = source.data;
    const int32_t sw = source.width;
    const int32_t sh = source.height;
    parallelFor(h, [&](std::int64_t r) {
      const int32_t y = y0 + int32_t(r);
      PixelRGB<float>* row = out.row(y);
      for (int32_t i = 0; i < w; ++i) {
        const int32_t x = x0 + i;
        int count = 0;
        PixelRGB<float> sum{0.0f, 0.0f, 0.0f};
        for (const auto& o : kOffsets) {
          const Point2f q = m.apply({float(x) + o[0], float(y) + o[1]});
          const BilinearSample s = sampleBilinearRgb(pixels, sw, sh, q, kWarpBackground);
          if (!s.inside) continue;
          ++count;
          sum.r += s.colour.r;
          sum.g += s.colour.g;
          sum.b += s.colour.b;
          if (!supersample) break;
        }
        if (count > 0) {
          const float k = float(1.0 / double(count));
          row[x] = {sum.r * k, sum.g * k, sum.b * k};
        } else {
          row[x] = kWarpBackground;
        }
      }
    });
  }
  out.stage = source.stage;
}

}  // namespace xkral
