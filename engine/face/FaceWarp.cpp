// engine/face/FaceWarp.cpp: eye enlargement and face slimming.
#include "engine/face/FaceWarp.h"

#include <algorithm>
#include <cmath>

#include "engine/filters/SamplingKernels.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// Two warps that work backwards: for each output pixel they compute where in an untouched copy its
// colour comes from. Both clip a rectangle to the picture, crop it, and let parallel rows write
// into the picture while reading only the crop. Eyes and faces are handled one after another, so
// where regions overlap a later one resamples what an earlier one already moved.
inline float clamp01(float v) { return std::min(std::max(v, 0.f), 1.f); }

// The part of [x, x + width) × [y, y + height) inside the picture.
_Rect_int clipToImage(int64_t x, int64_t y, int64_t width, int64_t height, _Size_int size) {
  // 64-bit sums keep a box near the int32 limits from wrapping; no overlap gives an all-zero
  // rectangle, which callers must reject.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(x + width, size.width), y1 = std::min<int64_t>(y + height, size.height);
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

void enlargeEye(const _Rect_int& box, ImageRGB& image, float s) {
  // With a 40 × 20 box and s of 0.5, a is 60 and b is 90, so the region is 220 × 140 before
  // clipping.
  const int64_t a = std::lround(double(box.width) * (double(s) + 1.0));
  const int64_t b = int64_t(1.5 * double(a));
  const _Rect_int region = clipToImage(int64_t(box.x) - b, int64_t(box.y) - a, int64_t(box.width) + 2 * b,
                                       int64_t(box.height) + 2 * a, image.size());
  if (region.width <= 0 || region.height <= 0) return;
  const ImageRGBPtr copy = image.crop(region);
  if (!copy) return;
  const int32_t w = copy->width, h = copy->height;
  const float mx = float(w) * 0.5f, my = float(h) * 0.5f;
  const float r = float(h) * 0.5f;
  if (!(r > 0.f)) return;
  parallelFor(h, [&](std::int64_t i) {
    PixelRGB<float>* out = image.row(region.y + int32_t(i)) + region.x;
    for (int32_t j = 0; j < w; ++j) {
      const float dx = float(j) - mx, dy = float(i) - my;
      // Halving dx makes the ellipse twice as wide as it is tall.
      const float d = std::sqrt(0.25f * dx * dx + dy * dy);
      // The horizontal pull ends at half the radius, the vertical one at the full radius.
      const float t = clamp01(d / (r * 0.5f));
      const float l = clamp01(d / r);
      // The vertical pull also fades towards the left and right sides of the region, where
      // the ellipse, wider than the region, would otherwise still move rows and leave a step.
      const float side = 2.f * dx / float(w);
      const float taper = std::max(0.f, 1.f - side * side);
      // At the centre the offset shrinks to (1 − s) · dx, which magnifies; at t of 1 it is dx
      // again, so the pixel stays put.
      const float sx = ((t * t - 1.f) * s + 1.f) * dx + mx;
      const float sy = ((l * l - 1.f) * s * taper + 1.f) * dy + my;
      out[j] = sampleBilinearRGB(sx / float(w), sy / float(h), w, h, copy->data, 0);
    }
  });
}

}  // namespace

float eyeEnlargementLimit(const FaceGeometry& face) {
  const _Rect_int& e1 = face.eyeBox1;
  const _Rect_int& e2 = face.eyeBox2;
  const int32_t m = std::min(e1.width, e2.width);
  if (m <= 0) return 0.f;
  // Half the space between the right edge of eyeBox1 and the left edge of eyeBox2. Boxes in the
  // opposite order give a negative gap and so a limit of 0.
  const int64_t gap = int64_t(e2.x) - (int64_t(e1.x) + e2.x + e1.width) / 2;
  // For 40-wide boxes at x 100 and 300 the gap is 80 and g is about 0.33; g reaches 1 at a gap of
  // three widths.
  const double g = 0.66666669 / double(m) * double(gap) - 1.0;
  return float(std::clamp(g, 0.0, 1.0));
}

void enlargeEyes(const FaceGeometry& face, ImageRGB& image, float s) {
  if (image.empty() || !(s > 0.f)) return;
  enlargeEye(face.eyeBox1, image, s);
  enlargeEye(face.eyeBox2, image, s);
}

void slimFace(ImageRGB& image, const FaceGeometryList& faces, float x, float a) {
  if (image.empty() || !(x > 0.f)) return;
  for (const FaceGeometry& face : faces) {
    const _Rect_int& bounds = face.bounds;
    // For a height of 200 and a of 0.2, g is 204 and the top moves up by 41.
    const int64_t g = int64_t(bounds.height) + std::llround(double(bounds.height) * a * 0.1);
    const int64_t top = int64_t(bounds.y) - std::llround(double(g) * a);
    const _Rect_int region = clipToImage(bounds.x, top, bounds.width, g, image.size());
    const int32_t n = region.width, t = region.height;
    // The weights divide by the half width less one and by the height less one.
    if (n < 4 || t < 4) continue;
    const ImageRGBPtr copy = image.crop(region);
    if (!copy) continue;
    const int32_t v = n / 2;
    const float centre = float(v);
    const float ca = std::cos(face.angle), sa = std::sin(face.angle);
    parallelFor(t, [&](std::int64_t k) {
      PixelRGB<float>* out = image.row(region.y + int32_t(k)) + region.x;
      for (int32_t j = 0; j < n; ++j) {
        // Both axes pivot on v, half the width, so the turn into the face's own axes and the turn
        // back must share it.
        const float dx = float(j - v), dy = float(int32_t(k) - v);
        float f = dx * ca + dy * sa + centre;
        const float gy = -dx * sa + dy * ca + centre;
        if (!(f >= 0.f && f <= float(n - 1) && gy >= 0.f && gy <= float(t - 1))) continue;
        // p runs from 0 on the axis to 1 at either side; the clamp matters for odd widths, where
        // the right end slightly exceeds 1.
        const float p = clamp01(f > centre ? (f - centre) / float(v - 1) : 1.f - f / centre);
        const float q = clamp01(gy / float(t - 1));
        // Both weights are 0 at 0 and 1, so the shift fades out at the edges and on the axis. kq
        // peaks at about 0.69 near q 0.7, lp at about 0.73 near p 0.77.
        const float kq = std::pow(1.f - q, 2.2f) * 2.f * q * q * q * q * (-0.60000002f - q) * (-0.60000002f - q) * 12.f;
        const float lp = 2.f * std::pow(p, 2.2f) * (1.f - p) * (-0.60000002f - p) * (-0.60000002f - p) * 1.5f;
        // Sampling further out draws the cheek inwards: with centre 100, f 23, q 0.7 and x 0.5,
        // the colour comes from about 17.
        if (f < centre)
          f *= 1.f - x * kq * lp;
        else if (f > centre)
          f += x * kq * lp * (float(n - 1) - f);
        const float sxv = (f - centre) * ca - (gy - centre) * sa + centre;
        const float syv = (gy - centre) * ca + (f - centre) * sa + centre;
        // A source outside the crop leaves the pixel as it was.
        if (sxv >= 0.f && sxv < float(n) && syv >= 0.f && syv < float(t))
          out[j] = sampleBilinearRGB(sxv / float(n - 1), syv / float(t - 1), n, t, copy->data, 1);
      }
    });
  }
}

}  // namespace xkral
