// engine/face/RedEyes.cpp: red-eye correction of one face.
#include "engine/face/RedEyes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/face/FaceMasks.h"
#include "engine/filters/BoxMean.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr int32_t kMinEyeArea = 32;

struct Run {
  int32_t length = 0;
  int32_t start = 0;
  int32_t line = 0;
};

// The longest run of marked cells along lines: cell(line, i) for i in [0, count). A run still
// open at the end of a line is dropped; on equal length the earlier run stays.
template <class Cell>
Run longestRun(int32_t lines, int32_t count, const Cell& cell) {
  Run best;
  for (int32_t line = 0; line < lines; ++line) {
    int32_t length = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (cell(line, i)) {
        ++length;
        continue;
      }
      if (length > best.length) best = {length, i - length, line};
      length = 0;
    }
  }
  return best;
}

// Returns false when this face's eyes are too small to be treated at all.
bool correctEye(const FaceGeometry& face, const _Rect_int& box, const Polygon& eye, const ImageRGB& read,
                ImageRGB& write, float s) {
  const int64_t pad = std::lround(0.34999999 * box.width);
  const int64_t x0 = std::max<int64_t>(0, int64_t(box.x) - pad), y0 = std::max<int64_t>(0, int64_t(box.y) - pad);
  const int64_t x1 = std::min<int64_t>(int64_t(box.x) + box.width + pad, read.width);
  const int64_t y1 = std::min<int64_t>(int64_t(box.y) + box.height + pad, read.height);
  if (x1 <= x0 || y1 <= y0) return true;  // this eye is outside the picture
  const _Rect_int region{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
  const ImageRGBPtr copy = read.crop(region);
  if (!copy) return true;
  const int32_t w = copy->width, h = copy->height;
  if (w < kMinEyeArea || h < kMinEyeArea) return false;

  ImageRGB blurred(copy->size(), copy->colourSpace);
  boxMeanRgb(rgbView(blurred), rgbView(*copy), int32_t(0.1 * w));

  // Only the eye opening (slightly widened) may hold a pupil: the skin around it and the
  // brows are never taken for one.
  const MaskImagePtr opening = makeFilledPlane(copy->size(), 0.f);
  {
    Polygon local = eye;
    for (_Point_int& p : local) {
      p.x = truncToInt(double(p.x) - region.x);
      p.y = truncToInt(double(p.y) - region.y);
    }
    const MaskImagePtr filled = makeFilledPlane(copy->size(), 0.f);
    fillPolygon(filled->data, w, h, local, 1.f);
    boxMeanPlane(planeView(*opening), planeView(*filled), featherRadius(face, 0.02));
  }
  auto inside = [&](int32_t x, int32_t y) { return opening->at(x, y) > 0.f; };
  auto redBlurred = [&](int32_t x, int32_t y) { return inside(x, y) && isRedEyePixel(blurred.at(x, y)); };

  const Run across = longestRun(h, w, [&](int32_t y, int32_t x) { return redBlurred(x, y); });
  const Run down = longestRun(w, h, [&](int32_t x, int32_t y) { return redBlurred(x, y); });
  if (across.length == 0 || down.length == 0) return true;
  if (down.line < across.start || down.line >= across.start + across.length || across.line < down.start ||
      across.line >= down.start + down.length)
    return true;

  const float cx = float(across.start + across.length / 2) - 0.5f;
  const float cy = float(down.start + down.length / 2) - 0.5f;
  const float reach = float(w / 2);
  const MaskImagePtr marks = makeFilledPlane(copy->size(), 0.f);
  parallelFor(h, [&](std::int64_t row) {
    const int32_t y = int32_t(row);
    for (int32_t x = 0; x < w; ++x)
      if (std::hypot(cx - float(x), cy - float(y)) < reach && inside(x, y) && isRedEyePixel(copy->at(x, y)))
        marks->at(x, y) = s;
  });

  const MaskImagePtr feathered = ImagePlane::allocatePlane(copy->size(), kColourSpaceNone);
  boxMeanPlane(planeView(*feathered), planeView(*marks), std::max(3, int32_t(0.05 * std::min(w, h))));
  parallelFor(h, [&](std::int64_t row) {
    const int32_t y = int32_t(row);
    for (int32_t x = 0; x < w; ++x) {
      // Red pixels take the full strength; the feathering only softens what lies around them.
      const float a = std::max(feathered->at(x, y), marks->at(x, y));
      if (!(a > 0.f)) continue;
      const PixelRGB<float> p = read.at(region.x + x, region.y + y);
      const float grey = std::clamp((kLumaR * p.r + kLumaG * p.g + kLumaB * p.b - 0.5f) * 4.f + 0.5f, 0.f, 1.f);
      write.at(region.x + x, region.y + y) = {p.r + (grey - p.r) * a, p.g + (grey - p.g) * a, p.b + (grey - p.b) * a};
    }
  });
  return true;
}

}  // namespace

bool isRedEyePixel(const PixelRGB<float>& p) {
  const double r = p.r, g = p.g, b = p.b;
  if (!(r > 0.0)) return false;
  const double mean = (g + b) * 0.5;
  const bool aboveMean = mean > 0.0 ? r / mean > 1.35 : true;
  return aboveMean && r >= 2.0 * g && r >= 2.0 * b;
}

void correctRedEyes(const FaceGeometry& face, const ImageRGB& read, ImageRGB& write, float s) {
  if (read.empty() || !sameSize(read.size(), write.size()) || !(s > 0.f)) return;
  const PolygonPair eyes = eyePolygons(face);
  if (!correctEye(face, face.eyeBox1, eyes[0], read, write, s)) return;
  correctEye(face, face.eyeBox2, eyes[1], read, write, s);
}

}  // namespace xkral
