/*
 * Supplies synthetic pictures, ready-made effects and measures that reduce a picture to one number
 * or a yes or no. A test typically builds a picture, renders it through an effect from the
 * registry and compares measures of input and output. The functions keep no state of their own and
 * leave the pictures they measure unchanged. They are inline, so several test files can include
 * them.
 */
#pragma once
// Pictures and measures for the local contrast and highlights tests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/effects/EffectTestSupport.h"
#include "engine/image/ImageData.h"
#include "tests/support/ImageCompare.h"

namespace localtest {

using xkral::ImageRGB;
using xkral::ImageRGBPtr;
using xkral::PixelRGB;

// The weights add up to 1, so a grey pixel's luma is its own value.
inline float luma(const PixelRGB<float>& p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; }

/** Soft, low-contrast detail over a gentle gradient, slightly tinted: what local contrast
 *  is meant to bring out. */
inline ImageRGBPtr makeSoftDetail(int32_t w, int32_t h) {
  return effecttest::makePicture(w, h, [w](int32_t x, int32_t y) {
    // Detail of ±0.06 keeps v between 0.29 and 0.61, so even the red factor of 1.05 stays below 1.
    const float detail = 0.06f * std::sin(float(x) / 7.f) * std::cos(float(y) / 9.f);
    const float v = 0.35f + 0.2f * float(x) / float(w) + detail;
    return PixelRGB<float>{v * 1.05f, v, v * 0.9f};
  });
}

/** A dark half (0.1 … 0.2) and a bright half (0.8 … 0.9) with mild texture. */
inline ImageRGBPtr makeDarkAndBright(int32_t w, int32_t h) {
  return effecttest::makePicture(w, h, [w](int32_t x, int32_t y) {
    const float t = 0.05f * (0.5f + 0.5f * std::sin(float(x + 2 * y) * 0.3f));
    // With an odd width the extra column is bright: 25 columns give 12 dark and 13 bright.
    const float v = x < w / 2 ? 0.12f + t : 0.82f + t;
    return PixelRGB<float>{v, v * 0.97f, v * 0.94f};
  });
}

/** Mean over the picture of the standard deviation of luma in (2r + 1)² windows. */
inline double meanLocalStdDev(const ImageRGB& img, int32_t r = 3) {
  double total = 0.0;
  int64_t count = 0;
  // Only windows wholly inside count, so at r = 3 a picture under 7 pixels on a side returns 0.
  for (int32_t y = r; y < img.height - r; ++y) {
    for (int32_t x = r; x < img.width - r; ++x) {
      double s = 0.0, s2 = 0.0;
      for (int32_t j = -r; j <= r; ++j)
        for (int32_t i = -r; i <= r; ++i) {
          const double v = luma(img.at(x + i, y + j));
          s += v;
          s2 += v * v;
        }
      const double n = double((2 * r + 1) * (2 * r + 1));
      // Rounding can make the variance of a flat window slightly negative, and its root would be
      // NaN.
      total += std::sqrt(std::max(0.0, s2 / n - (s / n) * (s / n)));
      ++count;
    }
  }
  return count ? total / double(count) : 0.0;
}

/** Mean absolute 4-neighbour Laplacian of luma over the inner pixels. */
inline double meanAbsLaplacian(const ImageRGB& img) {
  double total = 0.0;
  int64_t count = 0;
  for (int32_t y = 1; y + 1 < img.height; ++y)
    for (int32_t x = 1; x + 1 < img.width; ++x) {
      const double c = luma(img.at(x, y));
      // An even gradient cancels out, so only curvature counts.
      const double l = luma(img.at(x - 1, y)) + luma(img.at(x + 1, y)) + luma(img.at(x, y - 1)) +
                       luma(img.at(x, y + 1)) - 4.0 * c;
      total += std::fabs(l);
      ++count;
    }
  return count ? total / double(count) : 0.0;
}

// Columns run from x0 up to but not including x1 and are not clipped to the picture; an empty
// range gives 0.
inline double meanLuma(const ImageRGB& img, int32_t x0, int32_t x1) {
  double s = 0.0;
  int64_t n = 0;
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = x0; x < x1; ++x, ++n) s += luma(img.at(x, y));
  return n ? s / double(n) : 0.0;
}

inline bool allFinite(const ImageRGB& img) {
  const float* v = reinterpret_cast<const float*>(img.data);
  return std::all_of(v, v + 3 * img.pixelCount(), [](float f) { return std::isfinite(f); });
}

inline bool samePixels(const ImageRGB& a, const ImageRGB& b) {
  // Sizes must be checked first, because std::equal is given no end for the second picture. NaN
  // never matches, not even itself.
  if (!xkral::sameSize(a.size(), b.size())) return false;
  const float* p = reinterpret_cast<const float*>(a.data);
  const float* q = reinterpret_cast<const float*>(b.data);
  return std::equal(p, p + 3 * a.pixelCount(), q);
}

using testsupport::maxDifference;

/** The largest spread of one channel over the picture's pixels (0 for a flat picture). */
inline float spread(const ImageRGB& img) {
  const float* v = reinterpret_cast<const float*>(img.data);
  float widest = 0.f;
  for (int c = 0; c < 3; ++c) {
    // The first pixel is read before the loop, so the picture must not be empty.
    float lo = v[c], hi = v[c];
    for (int64_t i = 0; i < img.pixelCount(); ++i) {
      lo = std::min(lo, v[3 * i + c]);
      hi = std::max(hi, v[3 * i + c]);
    }
    widest = std::max(widest, hi - lo);
  }
  return widest;
}

// Returns null if the registry creates nothing. Otherwise the effect gets its own context and
// settings, shared with no other effect.
inline xkral::EffectPtr makeEffect(const char* id) {
  auto e = xkral::EffectRegistry::instance().createEffect(id);
  if (e) {
    e->setPrimaryInput(std::make_shared<xkral::EffectContext>());
    e->setSecondaryInput(std::make_shared<xkral::EffectAdditionalSettings>());
  }
  return e;
}

}  // namespace localtest

// Stands outside the namespace so that gtest finds it by argument lookup, _Rect_int being a global
// type.
inline std::ostream& operator<<(std::ostream& os, const _Rect_int& r) {
  return os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
