// Containment test, clamped box mean in bands, edge-clamped bilinear sample, fisheye mapping.
#include "engine/image/Sampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/parallel/Parallel.h"

namespace xkral {

bool rectContains(const _Rect_int& outer, const _Rect_float& inner) {
  // 64-bit sums: an extreme rectangle must not overflow.
  const float outerRight = float(int64_t(outer.x) + outer.width);
  const float outerBottom = float(int64_t(outer.y) + outer.height);
  return inner.x >= float(outer.x) && outerRight >= inner.x + inner.width && inner.y >= float(outer.y) &&
         outerBottom >= inner.y + inner.height;
}

void boxMeanClamped(PlaneView target, PlaneView source, int32_t first, int32_t end, int32_t rows, int32_t r) {
  if (target.width <= 0 || target.height <= 0 || source.width <= 0 || source.height <= 0 || !target.data ||
      !source.data || first >= end || rows <= 0 || r < 0) {
    return;
  }
  auto src = [&](int32_t c, int32_t y) {
    c = std::clamp(c, 0, source.width - 1);
    y = std::clamp(y, 0, source.height - 1);
    return source.data[std::ptrdiff_t(y) * source.width + c];
  };
  auto dst = [&](int32_t c, int32_t y) -> float& {
    c = std::clamp(c, 0, target.width - 1);
    y = std::clamp(y, 0, target.height - 1);
    return target.data[std::ptrdiff_t(y) * target.width + c];
  };

  // One running sum per column of [first − r, end + r).
  const int32_t base = first - r;
  std::vector<float> sums(std::size_t(end - first) + 2 * std::size_t(r), 0.0f);
  for (std::size_t k = 0; k < sums.size(); ++k) {
    const int32_t c = base + int32_t(k);
    float s = 0.0f;
    for (int32_t y = -r; y <= r; ++y) s += src(c, y);
    sums[k] = s;
  }
  const int32_t side = 2 * r + 1;
  const float factor = 1.0f / float(side * side);

  for (int32_t y = 0; y < rows; ++y) {
    float s = 0.0f;
    for (int32_t k = 0; k < side; ++k) s += sums[std::size_t(k)];
    dst(first, y) = s * factor;
    for (int32_t c = first + 1; c < end; ++c) {
      s = s - sums[std::size_t(c - r - 1 - base)] + sums[std::size_t(c + r - base)];
      dst(c, y) = s * factor;
    }
    for (std::size_t k = 0; k < sums.size(); ++k) {
      const int32_t c = base + int32_t(k);
      sums[k] += src(c, y + r + 1) - src(c, y - r);
    }
  }
}

void boxMeanBands::operator()(std::int64_t begin, std::int64_t end) const {
  for (std::int64_t t = begin; t < end; ++t) {
    const int32_t firstColumn = int32_t(t * width / bands);
    const int32_t endColumn = int32_t((t + 1) * width / bands);
    boxMeanClamped(target, source, firstColumn, endColumn, rows, radius);
  }
}

void boxMeanInBands(PlaneView target, PlaneView source, int32_t rows, int32_t radius, int32_t bands) {
  if (bands <= 0) return;
  parallelForRange(bands, boxMeanBands{target, source, target.width, bands, rows, radius});
}

RgbSample sampleRgbClampToEdge(const PixelRGB<float>* pixels, int32_t width, int32_t height, float x, float y) {
  if (width <= 0 || height <= 0 || !pixels) return {0.0f, 0.0f, 0.0f, 0.0f};
  // "x > 0 ? x : 0" also turns a NaN into 0.
  float cx = x > 0.0f ? x : 0.0f;
  float cy = y > 0.0f ? y : 0.0f;
  const float maxX = float(double(width) - 1.0);
  const float maxY = float(double(height) - 1.0);
  if (cx > maxX) cx = maxX;
  if (cy > maxY) cy = maxY;
  const int32_t ix = int32_t(cx);
  const int32_t iy = int32_t(cy);
  const float fx = cx - float(ix);
  const float fy = cy - float(iy);
  const std::ptrdiff_t right = ix + 1 < width ? 1 : 0;
  const std::ptrdiff_t down = iy + 1 < height ? width : 0;
  const std::ptrdiff_t i = std::ptrdiff_t(iy) * width + ix;

  const float gx = float(1.0 - double(fx));
  const float gy = float(1.0 - double(fy));
  const float w00 = gx * gy, w10 = fx * gy, w01 = gx * fy, w11 = fx * fy;
  const PixelRGB<float>& p00 = pixels[i];
  const PixelRGB<float>& p10 = pixels[i + right];
  const PixelRGB<float>& p01 = pixels[i + down];
  const PixelRGB<float>& p11 = pixels[i + right + down];
  return {w00 + w10 + w01 + w11, w00 * p00.r + w10 * p10.r + w01 * p01.r + w11 * p11.r,
          w00 * p00.g + w10 * p10.g + w01 * p01.g + w11 * p11.g,
          w00 * p00.b + w10 * p10.b + w01 * p01.b + w11 * p11.b};
}

void fisheyeMapPoint(float /*ignored*/, float height, float strength, float zoom, float width, float x, float y,
                     float* outX, float* outY) {
  const float m = float(1.0 / double(width));
  const float nw = float(1.0 / double(width)) * width;
  const float nh = m * height;
  const float cx = nw * 0.5f;
  const float cy = nh * 0.5f;
  float g = strength * 3.0f;
  if (g == 0.0f) g = 0.00001f;
  const float diagonal = std::sqrt(nh * nh + nw * nw);
  const float k = float(1.0 / double(diagonal * float(1.0 / double(g))));
  const float dx = m * x - cx;
  const float dy = m * y - cy;
  const float t = k * std::sqrt(dx * dx + dy * dy);
  const float f = t > 0.0f ? float(double(std::atan(t)) / double(t)) : 1.0f;
  const float back = float(1.0 / double(m));
  if (outX) *outX = (f * dx * zoom + cx) * back;
  if (outY) *outY = (f * dy * zoom + cy) * back;
}

}  // namespace xkral
