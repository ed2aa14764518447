// engine/face/DarkCircles.cpp: the under-eye correction.
#include "engine/face/DarkCircles.h"

#include <algorithm>
#include <cmath>

#include "engine/face/FaceToneCurve.h"
#include "engine/filters/BoxMean.h"
#include "engine/core/Log.h"
#include "engine/core/LumaWeights.h"

namespace xkral {

namespace {

// Half side k of the box passes for sigma: ceil(0.39 × sigma).
int32_t boxRadiusFor(float sigma) {
  // Worked example: a sigma of 16 gives 6.24, so the radius is 7 and each pass has a side of 15.
  const double e = double(sigma) * 0.38999999;
  // The negated test also turns a NaN sigma into radius 0.
  if (!(e > 0.0)) return 0;
  // The limit is applied while the value is still a double, so a huge sigma cannot overflow the
  // conversion to int32_t.
  return int32_t(std::min(std::ceil(e), double(kMaxBoxMeanRadius)));
}

inline float luma(const PixelRGB<float>& p) {
  return float(kLumaGPrinted * p.g + kLumaRPrinted * p.r + kLumaBDouble * p.b);
}

_Point_int halfway(_Point_int a, _Point_int b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace

bool boxBlurThrice(ImageRGB& destination, const ImageRGB& source, float sigma) {
  if (source.empty() || !sameSize(destination.size(), source.size())) return false;
  const int32_t r = boxRadiusFor(sigma);
  // One scratch image is enough: the passes go source to destination, destination to between,
  // between to destination. The odd number of passes leaves the result in destination, and no pass
  // reads the image it writes.
  ImageRGB between(source.size(), kColourSpaceNone);
  boxMeanRgb(rgbView(destination), rgbView(source), r);
  boxMeanRgb(rgbView(between), rgbView(destination), r);
  boxMeanRgb(rgbView(destination), rgbView(between), r);
  return true;
}

FaceMask cheekReferenceMask(const FaceGeometry& face, _Size_int size, int eye) {
  const Polygon o = cheekOutline(face);
  // The fixed indices below rely on exactly 14 points; any other outline yields an empty mask,
  // whose mean brightness is 0.
  if (o.size() != 14) return {};
  const _Point_int pa = halfway(o[6], o[7]);   // on the middle line, above the face
  const _Point_int pb = halfway(o[0], o[13]);  // between jaw landmarks 3 and 13
  Polygon half;
  // Eye 0 takes points 7 to 13 and the other eye 0 to 6. The two midpoints are appended in
  // opposite order so that each half closes along the middle line without crossing itself.
  if (eye == 0) {
    half.assign(o.begin() + 7, o.end());
    half.push_back(pb);
    half.push_back(pa);
  } else {
    half.assign(o.begin(), o.begin() + 7);
    half.push_back(pa);
    half.push_back(pb);
  }
  FaceMask m = FaceMask::zero(grownArea(polygonBounds(half), 1, size));
  if (m.empty()) return m;
  const PolygonPair regions = eyeBrowRegions(face);
  const PolygonPair eyes = eyePolygons(face);
  const std::size_t i = eye == 0 ? 0 : 1;
  // The mask plane covers only its own area, so picture coordinates are moved to that area's
  // origin before filling. The polygon is taken by value because its points are rewritten.
  auto fill = [&](Polygon p, float value) {
    for (_Point_int& q : p) {
      q.x = truncToInt(double(q.x) - m.area.x);
      q.y = truncToInt(double(q.y) - m.area.y);
    }
    fillPolygon(m.plane->data, m.area.width, m.area.height, p, value);
  };
  // The order matters: the half face is set to 1 first, then the two cut-outs overwrite parts of
  // it with 0.
  fill(half, 1.f);
  fill(regions[i], 0.f);
  fill(underEyePolygon(eyes[i], eyeAxis(eyes[i])), 0.f);
  return m;
}

FaceMask underEyeMask(const FaceGeometry& face, _Size_int size, const Polygon& eye) {
  return renderShapes({{{underEyePolygon(eye, eyeAxis(eye))}, featherRadius(face, 0.05)}}, size);
}

float meanBrightnessInMask(const ImageRGB& image, const FaceMask& mask) {
  const MaskArea area = grownArea(mask.area, 0, image.size());
  if (mask.empty() || areaEmpty(area)) return 0.f;
  double sum = 0.0;
  int64_t count = 0;
  for (int32_t y = area.y; y < area.y + area.height; ++y)
    for (int32_t x = area.x; x < area.x + area.width; ++x) {
      if (!(mask.at(x, y) > 0.5f)) continue;
      const PixelRGB<float>& p = image.at(x, y);
      sum += (double(p.g) + p.r + p.b) * 0.33333334;
      ++count;
    }
  return count > 0 ? float(sum / double(count)) : 0.f;
}

void correctDarkCircles(const ImageRGB& source, ImageRGB& output, const FaceGeometryList& faces, float amount) {
  if (faces.empty() || !(amount > 0.f) || !sameSize(source.size(), output.size())) return;
  const _Size_int size = source.size();
  // For a picture 4000 pixels wide, sigma is 16, the box radius 7 and the reach 22 pixels.
  const float sigma = float(double(size.width) * 0.004);
  // Three box passes reach three radii: each eye blurs only what its crescent sees.
  const int32_t reach = 3 * boxRadiusFor(sigma) + 1;
  const float* inverse = toneCurveInverse();
  for (const FaceGeometry& face : faces) {
    const PolygonPair eyes = eyePolygons(face);
    for (int eye = 0; eye < 2; ++eye) {
      const FaceMask mask = underEyeMask(face, size, eyes[std::size_t(eye)]);
      if (mask.empty()) continue;
      const MaskArea work = grownArea(mask.area, reach, size);
      const ImageRGBPtr patch = source.crop(work);
      if (!patch) continue;
      ImageRGB blurred(patch->size(), source.colourSpace);
      if (!boxBlurThrice(blurred, *patch, sigma)) {
        log::info("dark circles skipped: the blurred copy could not be made");
        return;
      }
      // The reference is measured on source, so it does not depend on eyes already written to
      // output.
      const float ref = meanBrightnessInMask(source, cheekReferenceMask(face, size, eye));
      const float refTable = inverse[toneTableIndex(ref)];
      forEachPixelOf(mask.area, [&](int32_t x, int32_t y) {
        const float m = mask.at(x, y);
        if (!(m > 0.f)) return;
        // The blurred patch starts at the corner of work, while x and y are picture coordinates.
        const float z = luma(blurred.at(x - work.x, y - work.y));
        // A reference of 0, as from an empty cheek mask, leaves every pixel with a luma of 0 or
        // more unchanged.
        if (!(ref > z)) return;
        // With ref 0.6, z 0.4 and amount 1, the gain is 0.2 × 0.5 + 1 = 1.1.
        const float gain = float(double(ref - z) * double(amount) * 0.5 + 1.0);
        const PixelRGB<float>& s = source.at(x, y);
        const PixelRGB<float> t{toneCurveLookup(s.r, gain, 0.8f, 0.5f), toneCurveLookup(s.g, gain, 0.8f, 0.5f),
                                toneCurveLookup(s.b, gain, 0.8f, 0.5f)};
        const float v = inverse[toneTableIndex(luma(t))];
        // Once v exceeds refTable the weight shrinks by their ratio: refTable 0.5 and v 0.625 give
        // 0.8, and a mask value of 0.5 makes that 0.4. A v of 0 skips the division and takes the
        // full mask value.
        const float weight = (v > 0.f ? std::clamp(refTable / v, 0.f, 1.f) : 1.f) * m;
        output.at(x, y) = {s.r + (t.r - s.r) * weight, s.g + (t.g - s.g) * weight, s.b + (t.b - s.b) * weight};
      });
    }
  }
}

}  // namespace xkral
