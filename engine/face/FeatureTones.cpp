// engine/face/FeatureTones.cpp: eyebrows, eyes, lips and teeth.
#include "engine/face/FeatureTones.h"

#include <algorithm>

#include "engine/face/FaceToneCurve.h"
#include "engine/core/LumaWeights.h"

namespace xkral {

namespace {

// Retouches features in place by computing a fully changed colour for each pixel and moving
// towards it by the mask value, so feathered edges fade out. Eye exposure, teeth and lips need
// only the pixel itself. Darkening and contrast take two passes, first the mask's weighted mean
// and then the move about it, and do nothing when there is no mean.
MaskArea inside(const FaceMask& mask, const ImageRGB& image) { return grownArea(mask.area, 0, image.size()); }

// Channels go through separately with the same amount, so an amount of 1 gives back nearly the
// same colour.
PixelRGB<float> throughCurve(const PixelRGB<float>& p, float amount) {
  return {toneCurveLookup(p.r, amount, 0.9f, 0.5f), toneCurveLookup(p.g, amount, 0.9f, 0.5f),
          toneCurveLookup(p.b, amount, 0.9f, 0.5f)};
}

void blendTowards(PixelRGB<float>& p, const PixelRGB<float>& t, float m) {
  p = {p.r + (t.r - p.r) * m, p.g + (t.g - p.g) * m, p.b + (t.b - p.b) * m};
}

}  // namespace

// On false, mean is left unwritten, so callers must test the result first. Grey 0.2 at weight 1
// and grey 0.8 at weight 0.5 give 1.8 / 4.5 = 0.4.
bool maskWeightedMean(const ImageRGB& image, const FaceMask& mask, double& mean) {
  const MaskArea area = inside(mask, image);
  if (mask.empty() || areaEmpty(area)) return false;
  double sum = 0.0, weight = 0.0;
  for (int32_t y = area.y; y < area.y + area.height; ++y)
    for (int32_t x = area.x; x < area.x + area.width; ++x) {
      const float m = mask.at(x, y);
      const PixelRGB<float>& p = image.at(x, y);
      sum += (double(p.r) + p.g + p.b) * m;
      weight += m;
    }
  if (!(weight > 0.0)) return false;
  mean = sum / (3.0 * weight);
  return true;
}

namespace {

// Every channel v of the pixels under the mask becomes v + (moved(v, mean) − v) × m, with the
// mask's mean tone.
template <class Move>
void moveAgainstMean(ImageRGB& image, const FaceMask& mask, const Move& moved) {
  double meanD = 0.0;
  // The mean is fixed before any pixel changes, so the order of pixels cannot affect the result.
  if (!maskWeightedMean(image, mask, meanD)) return;
  const float mean = float(meanD);
  forEachPixelOf(inside(mask, image), [&](int32_t x, int32_t y) {
    const float m = mask.at(x, y);
    if (!(m > 0.f)) return;
    PixelRGB<float>& p = image.at(x, y);
    auto one = [&](float v) { return v + (moved(v, mean) - v) * m; };
    p = {one(p.r), one(p.g), one(p.b)};
  });
}

}  // namespace

void darkenByMask(ImageRGB& image, const FaceMask& mask, float k) {
  // With mean 0.4 and k 1.5, 0.3 falls to 0.25, while 0.5 would rise to 0.55 and min keeps it at
  // 0.5.
  moveAgainstMean(image, mask, [k](float v, float mean) { return std::min(v, (v - mean) * k + mean); });
}

void contrastByMask(ImageRGB& image, const FaceMask& mask, float k) {
  moveAgainstMean(image, mask, [k](float v, float mean) { return (v - mean) * k + mean; });
}

void adjustEyes(ImageRGB& image, const FaceGeometryList& faces, float contrast, float exposure) {
  const FaceMask eyes = buildEyesMask(faces, image.size());
  if (eyes.empty()) return;
  // Exposure goes first, so the contrast step measures its mean on the already brightened eyes.
  // The neutral values, 0 and 1, skip their steps.
  if (exposure > 0.f) {
    forEachPixelOf(inside(eyes, image), [&](int32_t x, int32_t y) {
      const float m = eyes.at(x, y);
      if (!(m > 0.f)) return;
      PixelRGB<float>& p = image.at(x, y);
      blendTowards(p, throughCurve(p, 1.f + exposure), m);
    });
  }
  if (contrast > 1.f) contrastByMask(image, eyes, contrast);
}

void saturateLips(ImageRGB& image, const FaceMask& lips, float k) {
  forEachPixelOf(inside(lips, image), [&](int32_t x, int32_t y) {
    const float m = lips.at(x, y);
    if (!(m > 0.f)) return;
    PixelRGB<float>& p = image.at(x, y);
    const float l = kLumaR * p.r + kLumaG * p.g + kLumaB * p.b;
    // 0.565 × 1.77 and 0.713 × 1.403 are both about 1, so k of 1 returns nearly the same red and
    // blue.
    const float cb = (p.b - l) * 0.565f * k;
    const float cr = (p.r - l) * 0.713f * k;
    // For 0.6, 0.3, 0.3 with l of 0.4 and k of 1.5, red would reach 0.70 but is held at 0.6, green
    // falls to about 0.28 and blue to 0.25.
    const PixelRGB<float> t{std::min(p.r, cr * 1.403f + l), std::min(l - cb * 0.34400001f - cr * 0.71399999f, p.g),
                            std::min(p.b, cb * 1.77f + l)};
    blendTowards(p, t, m);
  });
}

void whitenTeeth(ImageRGB& image, const FaceGeometryList& faces, float amount) {
  const FaceMask teeth = buildTeethMask(faces, image.size());
  forEachPixelOf(inside(teeth, image), [&](int32_t x, int32_t y) {
    const float m = teeth.at(x, y);
    if (!(m > 0.f)) return;
    PixelRGB<float>& p = image.at(x, y);
    // Here amount is the curve's factor itself, whereas adjustEyes adds 1 to its exposure.
    blendTowards(p, throughCurve(p, amount), m);
  });
}

}  // namespace xkral
