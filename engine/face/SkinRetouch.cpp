// engine/face/SkinRetouch.cpp: skin smoothing and red-skin correction.
#include "engine/face/SkinRetouch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/filters/EffectRowKernels.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/image/Hsl.h"
#include "engine/core/LumaWeights.h"
#include "engine/image/Resize.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr float kBandLow = 0.92f;
constexpr float kBandHigh = 0.07f;
constexpr float kTargetHue = 0.07f;
constexpr float kHueWidth = 0.15f;
// The smoothing works on the skin scaled so that the first face is this wide (and no face
// wider), whatever the size of the render: its filters (quarter-size guided filters over
// whole-pixel windows) act on pixels, and only at one scale of the face does a full-size
// export smooth as its preview.
constexpr double kWorkingFaceWidth = 400.0;
// The radius per pixel of the working face's width at radius factor 1: what a render 1440
// pixels wide gave a face of that width.
constexpr double kRadiusPerFaceWidth = 8.1380213e-6 * 1440.0;
// Scales this close to 1 work on the picture itself.
constexpr double kSameScale = 1e-3;

inline float clamp01(float v) { return std::min(std::max(v, 0.f), 1.f); }

}  // namespace

namespace {

// A plane of w × h resampled to size (area means when it shrinks, Lanczos when it grows).
std::vector<float> resampledPlane(const std::vector<float>& plane, int32_t w, int32_t h, _Size_int size) {
  std::vector<float> out(std::size_t(size.width) * std::size_t(size.height));
  resampleImage(plane.data(), _Size_int{w, h}, out.data(), size, 1, true, kWholeImage);
  return out;
}

// Smooths one rectangle of the picture, which holds all the filters see of its skin. scale:
// working pixels per picture pixel; radius in working pixels.
void smoothArea(ImageRGB& image, const MaskArea& area, const FaceMask& skin, double scale, float radius, float eps,
                float strength) {
  const ImageRGBPtr source = image.crop(area);
  if (!source) return;
  const int32_t w = source->width, h = source->height;
  const std::size_t n = std::size_t(w) * std::size_t(h);
  std::vector<float> y(n), cb(n), cr(n), mask(n);

  parallelFor(h, [&](std::int64_t row) {
    const std::size_t first = std::size_t(row) * std::size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      const std::size_t i = first + std::size_t(x);
      const PixelRGB<float>& p = source->data[i];
      const double r = p.r, g = p.g, b = p.b;
      y[i] = float(kLumaRPrinted * r + kLumaGPrinted * g + kLumaBDouble * b);
      cb[i] = float(0.5 * b - (0.169 * r + 0.331 * g) + 0.5);
      cr[i] = float(0.5 * r - 0.419 * g - 0.081 * b + 0.5);
      mask[i] = skin.valueAt(area.x + x, area.y + int32_t(row));
    }
  });
  // The two filter passes, on the planes at the working scale.
  const bool same = std::abs(scale - 1.0) < kSameScale;
  const _Size_int work = same ? _Size_int{w, h}
                              : _Size_int{std::max(1, int32_t(std::lround(w * scale))),
                                          std::max(1, int32_t(std::lround(h * scale)))};
  const std::size_t m = std::size_t(work.width) * std::size_t(work.height);
  const std::vector<float> wy = same ? y : resampledPlane(y, w, h, work);
  const std::vector<float> wcb = same ? cb : resampledPlane(cb, w, h, work);
  const std::vector<float> wcr = same ? cr : resampledPlane(cr, w, h, work);
  std::vector<float> y1(m), cb1(m), cr1(m), y2(m), cb2(m), cr2(m);
  fastGuidedFilter(wy.data(), y1.data(), work.width, work.height, radius * 0.25f, eps);
  fastGuidedFilter(wcb.data(), cb1.data(), work.width, work.height, radius * 0.5f, eps);
  fastGuidedFilter(wcr.data(), cr1.data(), work.width, work.height, radius * 0.5f, eps);
  fastGuidedFilter(y1.data(), y2.data(), work.width, work.height, radius, eps);
  fastGuidedFilter(cb1.data(), cb2.data(), work.width, work.height, radius, eps);
  fastGuidedFilter(cr1.data(), cr2.data(), work.width, work.height, radius, eps);
  if (!same)
    for (std::vector<float>* plane : {&y1, &cb1, &cr1, &y2, &cb2, &cr2})
      *plane = resampledPlane(*plane, work.width, work.height, _Size_int{w, h});

  // The fine detail put back is the picture's own, at its own resolution.
  ImageRGB result(source->size(), source->colourSpace);
  const faceYCbCrRowsVec combine{y.data(),  cb.data(),  cr.data(),  y1.data(),   cb1.data(),  cr1.data(),
                                 y2.data(), cb2.data(), cr2.data(), result.data, source->data, mask.data(),
                                 strength};
  faceYCbCrRows(combine, std::int64_t(n));
  parallelFor(h, [&](std::int64_t k) {
    std::copy_n(result.row(int32_t(k)), w, image.row(area.y + int32_t(k)) + area.x);
  });
}

// The widest face whose bounds meet area (0: none).
int32_t widestFaceIn(const FaceGeometryList& faces, const MaskArea& area) {
  int32_t widest = 0;
  for (const FaceGeometry& f : faces) {
    const _Rect_int& b = f.bounds;
    if (b.x < area.x + area.width && area.x < b.x + b.width && b.y < area.y + area.height && area.y < b.y + b.height)
      widest = std::max(widest, b.width);
  }
  return widest;
}

}  // namespace

void smoothSkin(ImageRGB& image, const FaceGeometryList& faces, float strength, float radiusFactor,
                float edgeFactor, const FaceMask& skin) {
  if (faces.empty() || skin.empty() || image.empty() || !(strength > 0.f)) return;
  const int32_t faceWidth = faces.front().bounds.width;
  if (faceWidth <= 0) return;
  const double scale = kWorkingFaceWidth / double(faceWidth);
  const float radius = float(kWorkingFaceWidth * kRadiusPerFaceWidth * double(radiusFactor));
  const float eps = edgeFactor * 0.2f;
  // No face is worked wider than the first: beside a small first face a large one would
  // otherwise be scaled up as much (a 20-pixel face beside a 360-pixel one, some gigabytes).
  // Such an area works at its own smaller scale with the same radius in picture pixels.
  int32_t widest = faceWidth;
  for (const FaceGeometry& f : faces) widest = std::max(widest, f.bounds.width);
  const auto areaScale = [&](int32_t width) {
    return width > faceWidth ? kWorkingFaceWidth / double(width) : scale;
  };
  // The filters reach about three radii (two passes of windows averaged twice) and four
  // working pixels more through their quarter-size planes, and the resampling a few more;
  // beyond that the skin sees nothing, so faces far apart are smoothed one by one. The
  // smallest scale reaches furthest.
  const double least = areaScale(widest);
  const int32_t margin = truncToInt((3.0 * radius * (least / scale) + 16.0) / least) + 4;
  for (const MaskArea& area : disjointAreas(skin.parts, margin, image.size())) {
    const double own = areaScale(widestFaceIn(faces, area));
    smoothArea(image, area, skin, own, float(double(radius) * (own / scale)), eps, strength);
  }
}

float redSkinHue(float h) {
  if (!(h > kBandLow || h < kBandHigh)) return h;
  const float target = kTargetHue + (h > kTargetHue ? 1.f : 0.f);
  float shifted = target - (target - h) * (target - h) / kHueWidth;
  if (shifted < 0.f) shifted += 1.f;
  if (shifted > 1.f) shifted -= 1.f;
  return shifted;
}

void fixRedSkin(ImageRGB& image, const FaceMask& mask, float strength) {
  if (mask.empty() || !(strength > 0.f)) return;
  forEachPixelOf(grownArea(mask.area, 0, image.size()), [&](int32_t x, int32_t y) {
    const float m = mask.at(x, y);
    if (!(m > 0.f)) return;
    PixelRGB<float>& p = image.at(x, y);
    // The conversion sees the colour inside 0 … 1; what lies beyond stays as it was.
    const float r = clamp01(p.r), g = clamp01(p.g), b = clamp01(p.b);
    const Hsl hsl = rgbToHslDegrees(r, g, b);
    const float hue = hsl.h / 360.f;
    const float shifted = redSkinHue(hue);
    if (shifted == hue) return;
    const PixelRGB<float> q = hslDegreesToRgb(shifted * 360.f, hsl.s, hsl.l);
    const float k = m * strength;
    p = {p.r + (q.r - r) * k, p.g + (q.g - g) * k, p.b + (q.b - b) * k};
  });
}

}  // namespace xkral
