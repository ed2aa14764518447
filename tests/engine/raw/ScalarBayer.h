#pragma once
// The Bayer demosaic and green equilibration one value at a time, as the development did them
// before they ran four values per step: the reference the faster passes must match bit for bit.
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/filters/ToneCurve.h"
#include "engine/parallel/Parallel.h"
#include "engine/image/ImageData.h"

namespace xkral {
namespace scalarbayer {

// Means of the existing neighbours of (x, y) in plane p (w x h).
struct Neighbours {
  const float* p;
  int32_t w;
  int32_t h;
  float at(int32_t x, int32_t y) const { return p[std::size_t(y) * w + x]; }
  float vert(int32_t x, int32_t y) const {
    float s = 0;
    int n = 0;
    if (y > 0) s += at(x, y - 1), ++n;
    if (y + 1 < h) s += at(x, y + 1), ++n;
    return n ? s / float(n) : at(x, y);
  }
  float horiz(int32_t x, int32_t y) const {
    float s = 0;
    int n = 0;
    if (x > 0) s += at(x - 1, y), ++n;
    if (x + 1 < w) s += at(x + 1, y), ++n;
    return n ? s / float(n) : at(x, y);
  }
  float cross(int32_t x, int32_t y) const {
    float s = 0;
    int n = 0;
    if (y > 0) s += at(x, y - 1), ++n;
    if (y + 1 < h) s += at(x, y + 1), ++n;
    if (x > 0) s += at(x - 1, y), ++n;
    if (x + 1 < w) s += at(x + 1, y), ++n;
    return n ? s / float(n) : at(x, y);
  }
  float diag(int32_t x, int32_t y) const {
    float s = 0;
    int n = 0;
    const bool up = y > 0, down = y + 1 < h, left = x > 0, right = x + 1 < w;
    if (up && left) s += at(x - 1, y - 1), ++n;
    if (up && right) s += at(x + 1, y - 1), ++n;
    if (down && left) s += at(x - 1, y + 1), ++n;
    if (down && right) s += at(x + 1, y + 1), ++n;
    return n ? s / float(n) : at(x, y);
  }
};

// 0 red, 1 green, 2 blue of (x, y).
inline int siteColour(int32_t x, int32_t y, int px, int py) { return ((x ^ px) & 1) + ((y ^ py) & 1); }

// The same means for a pixel whose neighbours all exist (two away for the gradients): no edge
// tests, the same sums in the same order, so the same values as Neighbours gives.
struct InteriorNeighbours {
  const float* p;
  int32_t w;
  int32_t h;
  float at(int32_t x, int32_t y) const { return p[std::size_t(y) * w + x]; }
  float vert(int32_t x, int32_t y) const {
    float s = 0;
    s += at(x, y - 1);
    s += at(x, y + 1);
    return s / 2.0f;
  }
  float horiz(int32_t x, int32_t y) const {
    float s = 0;
    s += at(x - 1, y);
    s += at(x + 1, y);
    return s / 2.0f;
  }
  float cross(int32_t x, int32_t y) const {
    float s = 0;
    s += at(x, y - 1);
    s += at(x, y + 1);
    s += at(x - 1, y);
    s += at(x + 1, y);
    return s / 4.0f;
  }
  float diag(int32_t x, int32_t y) const {
    float s = 0;
    s += at(x - 1, y - 1);
    s += at(x + 1, y - 1);
    s += at(x - 1, y + 1);
    s += at(x + 1, y + 1);
    return s / 4.0f;
  }
};

// Green and the diagonal colour of site (x, y) from the encoded samples E. gradients: the
// pixel lies two or more from every edge.
template <class N>
inline PixelRGB<float> interpolatedSite(const N& E, int32_t x, int32_t y, int px, int py, bool redRow, bool gradients) {
  const float e = E.at(x, y);
  const int colour = siteColour(x, y, px, py);
  if (colour == 1)
    return redRow ? PixelRGB<float>{E.horiz(x, y), e, E.vert(x, y)} : PixelRGB<float>{E.vert(x, y), e, E.horiz(x, y)};
  float green = E.cross(x, y);
  if (gradients) {
    const float gh = std::fabs(E.at(x - 2, y) - 2 * e + E.at(x + 2, y)) + std::fabs(E.at(x - 1, y) - E.at(x + 1, y));
    const float gv = std::fabs(E.at(x, y - 2) - 2 * e + E.at(x, y + 2)) + std::fabs(E.at(x, y - 1) - E.at(x, y + 1));
    if (std::fabs(gh - gv) < 0.007843138f) {
      green = (2 * (E.at(x, y - 1) + E.at(x, y + 1) + E.at(x - 1, y) + E.at(x + 1, y)) + 4 * e - E.at(x, y - 2) -
               E.at(x, y + 2) - E.at(x - 2, y) - E.at(x + 2, y)) / 8;
    } else if (gh >= gv) {
      green = (2 * E.at(x, y - 1) + 2 * e + 2 * E.at(x, y + 1) - E.at(x, y - 2) - E.at(x, y + 2)) / 4;
    } else {
      green = (2 * E.at(x - 1, y) + 2 * e + 2 * E.at(x + 1, y) - E.at(x - 2, y) - E.at(x + 2, y)) / 4;
    }
  }
  const float other = E.diag(x, y);
  return colour == 0 ? PixelRGB<float>{e, green, other} : PixelRGB<float>{other, green, e};
}

// Red and blue of p (green known) from the colour differences D, then decoded to linear.
template <class N>
inline void completeSite(const N& D, PixelRGB<float>& p, int32_t x, int32_t y, int px, int py, bool redRow,
                         const grfx::curve_ext_t& decode) {
  const float g = p.g;
  switch (siteColour(x, y, px, py)) {
    case 1:
      if (redRow) {
        p.r = D.horiz(x, y) + g;
        p.b = D.vert(x, y) + g;
      } else {
        p.r = D.vert(x, y) + g;
        p.b = D.horiz(x, y) + g;
      }
      break;
    case 0:
      p.b = D.diag(x, y) + g;
      break;
    default:
      p.r = D.diag(x, y) + g;
      break;
  }
  p = {decode.evaluate(p.r), decode.evaluate(p.g), decode.evaluate(p.b)};
}

inline void equilibrateGreenPlanes(float* plane, int32_t w, int32_t h, float t, int px, int py) {
  if (w < 11 || h < 9) return;
  const int32_t half = (w + 1) / 2;
  // Filled by the workers, row by row; the one cell a row may have no green for is zeroed.
  std::unique_ptr<float[]> greens(new float[std::size_t(half) * h]);
  auto firstGreen = [&](int32_t y) { return int32_t((1 + px + py + y) % 2); };
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    greens[std::size_t(y) * half + half - 1] = 0.0f;
    for (int32_t x = firstGreen(y); x < w; x += 2) greens[std::size_t(y) * half + x / 2] = plane[std::size_t(y) * w + x];
  });
  // Only green positions are read: (x, y) green means (x +- 1, y +- 1) and (x +- 2, y) are too.
  auto g = [&](int32_t x, int32_t y) { return greens[std::size_t(y) * half + x / 2]; };
  parallelFor(4, int64_t(h) - 4, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    int32_t x = firstGreen(y);
    while (x < 4) x += 2;
    for (; x < w - 6; x += 2) {
      const float v = g(x, y);
      const float f = g(x - 1, y - 1), hh = g(x + 1, y - 1), gg = g(x - 1, y + 1), l = g(x + 1, y + 1);
      const float m = g(x, y - 2), o = g(x - 2, y), u = g(x + 2, y), s = g(x, y + 2);
      const float spread = std::fabs(m - o) + std::fabs(m - s) + std::fabs(m - u) + std::fabs(s - o) +
                           std::fabs(o - u) + std::fabs(s - u) + std::fabs(f - gg) + std::fabs(f - hh) +
                           std::fabs(f - l) + std::fabs(hh - gg) + std::fabs(gg - l) + std::fabs(hh - l);
      if (!(std::fabs((f + hh + gg + l) - (m + o + u + s)) * 6.0f * t > spread)) continue;
      const float dNW = v - g(x - 2, y - 2), dNE = v - g(x + 2, y - 2), dSW = v - g(x - 2, y + 2),
                  dSE = v - g(x + 2, y + 2);
      const float eNW = g(x - 3, y - 3) - f, eNE = g(x + 3, y - 3) - hh, eSW = g(x - 3, y + 3) - gg,
                  eSE = g(x + 3, y + 3) - l;
      const float wNW = 1.0f / (dNW * dNW + 1.0f + eNW * eNW), wNE = 1.0f / (dNE * dNE + 1.0f + eNE * eNE),
                  wSW = 1.0f / (dSW * dSW + 1.0f + eSW * eSW), wSE = 1.0f / (dSE * dSE + 1.0f + eSE * eSE);
      const float e = (wNW * (f + dNW / 2) + wNE * (hh + dNE / 2) + wSW * (gg + dSW / 2) + wSE * (l + dSE / 2)) /
                      (wNW + wNE + wSW + wSE);
      // Only a small relative mismatch (t percent of the level) is a channel offset to even
      // out; a larger one is detail on the sensor and stays.
      if (std::fabs(e - v) * 100.0f < (e + v) * t) plane[std::size_t(y) * w + x] = (e + v) / 2;
    }
  });
}

inline void preprocessCfaInPlace(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py, float t) {
  if (w <= 0 || h <= 0) return;
  px &= 1;
  py &= 1;
  const std::size_t n = std::size_t(w) * std::size_t(h);
  float* const encoded = samples;
  const grfx::curve_ext_t& encode = linearToSrgbCurve();
  parallelFor(h, [&](int64_t y) {
    float* e = encoded + std::size_t(y) * w;
    for (int32_t x = 0; x < w; ++x) e[x] = encode.evaluate(e[x]);
  });
  if (t > 0) equilibrateGreenPlanes(encoded, w, h, t, px, py);

  const Neighbours E{encoded, w, h};
  const InteriorNeighbours EI{encoded, w, h};
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    PixelRGB<float>* out = rgb + std::size_t(y) * w;
    const bool redRow = (y & 1) == py;
    const bool middleRow = y >= 2 && y < h - 2;
    const int32_t left = middleRow ? std::min<int32_t>(2, w) : w, right = middleRow ? std::max<int32_t>(w - 2, left) : w;
    for (int32_t x = 0; x < left; ++x) out[x] = interpolatedSite(E, x, y, px, py, redRow, false);
    for (int32_t x = left; x < right; ++x) out[x] = interpolatedSite(EI, x, y, px, py, redRow, true);
    for (int32_t x = right; x < w; ++x) out[x] = interpolatedSite(E, x, y, px, py, redRow, false);
  });
  // The encoded samples are read no more: they become the colour differences to green in
  // place, instead of in a mosaic-sized plane of their own.
  parallelForRange(int64_t(n), [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) encoded[i] -= rgb[i].g;
  });
  const Neighbours D{encoded, w, h};
  const InteriorNeighbours DI{encoded, w, h};
  const grfx::curve_ext_t& decode = srgbToLinearCurve();
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    PixelRGB<float>* out = rgb + std::size_t(y) * w;
    const bool redRow = (y & 1) == py;
    const bool middleRow = y >= 1 && y < h - 1;
    const int32_t left = middleRow ? std::min<int32_t>(1, w) : w, right = middleRow ? std::max<int32_t>(w - 1, left) : w;
    for (int32_t x = 0; x < left; ++x) completeSite(D, out[x], x, y, px, py, redRow, decode);
    for (int32_t x = left; x < right; ++x) completeSite(DI, out[x], x, y, px, py, redRow, decode);
    for (int32_t x = right; x < w; ++x) completeSite(D, out[x], x, y, px, py, redRow, decode);
  });
}


}  // namespace scalarbayer
}  // namespace xkral
