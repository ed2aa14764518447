// engine/filters/LaplacianDenoise.cpp
#include "engine/filters/LaplacianDenoise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <emmintrin.h>

#include "engine/filters/GuidedFilter.h"
#include "engine/filters/GuidedFilterRows.h"
#include "engine/filters/HIFilter.h"
#include "engine/filters/PyramidKernels.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"

namespace hcim {

using xkral::ImageRGB;
using xkral::kLumaBDouble;
using xkral::kLumaGPrinted;
using xkral::kLumaRPrinted;

namespace {

int32_t levelCount(float levels) {
  const float whole = std::floor(levels);
  const float frac = levels - whole;
  if (!(levels > 0.f)) return 0;
  return static_cast<int32_t>(whole) + (frac <= 0.001f ? 0 : 1);
}

// The number of levels buildPyramid would make, without making them.
int32_t feasibleLevels(int32_t w, int32_t h, int32_t n) {
  int32_t count = n > 0 ? 1 : 0;
  while (count < n) {
    w /= 2;
    h /= 2;
    if (w < 32 || h < 32) break;
    ++count;
  }
  return count;
}

void copyPixels(const ImageRGB& from, ImageRGB& to) {
  if (from.data == to.data) return;
  // Rows in parallel: the target's pages are first touched by many threads.
  const std::size_t rowBytes = std::size_t(from.width) * sizeof(Pixel);
  xkral::parallelFor(from.height, [&](int64_t y) {
    std::memcpy(to.data + std::size_t(y) * std::size_t(from.width), from.data + std::size_t(y) * std::size_t(from.width),
                rowBytes);
  });
  to.colourSpace = from.colourSpace;
}

// Four pixels a lane each, in SSE2 (no fused multiply-add): every lane does the scalar code's
// operations in its order. A double-precision product of a float rounded to float is f(c × v);
// a float operation of two such values equals the double one rounded to float.
typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

inline v4f load4(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }
inline v4f splat(float x) { return v4f{x, x, x, x}; }

// A lane pick from two four-lane vectors (indices 0..7 over both); each compiler spells it its
// own way.
#if defined(__clang__)
#define XKRAL_PICK4(a, b, ...) __builtin_shufflevector((a), (b), __VA_ARGS__)
#else
#define XKRAL_PICK4(a, b, ...) __builtin_shuffle((a), (b), v4i{__VA_ARGS__})
#endif

// The R, G and B of four interleaved pixels, and back.
inline void deinterleave(const float* p, v4f& r, v4f& g, v4f& b) {
  const v4f v0 = load4(p), v1 = load4(p + 4), v2 = load4(p + 8);
  r = XKRAL_PICK4(XKRAL_PICK4(v0, v1, 0, 3, 6, 0), v2, 0, 1, 2, 5);
  g = XKRAL_PICK4(XKRAL_PICK4(v0, v1, 1, 4, 7, 0), v2, 0, 1, 2, 6);
  b = XKRAL_PICK4(XKRAL_PICK4(v0, v1, 2, 5, 0, 0), v2, 0, 1, 4, 7);
}
inline void interleave(float* p, v4f r, v4f g, v4f b) {
  store4(p, XKRAL_PICK4(XKRAL_PICK4(r, g, 0, 4, 0, 1), b, 0, 1, 4, 3));
  store4(p + 4, XKRAL_PICK4(XKRAL_PICK4(g, b, 1, 5, 0, 2), r, 0, 1, 6, 3));
  store4(p + 8, XKRAL_PICK4(XKRAL_PICK4(b, r, 2, 7, 0, 3), g, 0, 1, 7, 3));
}

inline __m128d lowHalf(v4f v) { return _mm_cvtps_pd(reinterpret_cast<__m128>(v)); }
inline __m128d highHalf(v4f v) {
  const __m128 x = reinterpret_cast<__m128>(v);
  return _mm_cvtps_pd(_mm_movehl_ps(x, x));
}
inline v4f toFloats(__m128d lo, __m128d hi) {
  return reinterpret_cast<v4f>(_mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
}
// f(c × v) of four lanes.
inline v4f product(double c, v4f v) {
  const __m128d k = _mm_set1_pd(c);
  return toFloats(_mm_mul_pd(k, lowHalf(v)), _mm_mul_pd(k, highHalf(v)));
}

// The scalar form of one pixel, for the ends of rows.
inline void blendPixel(const Pixel& a, const Pixel& d, Pixel& o, float lumAmount, float colorAmount,
                       float mixWeight) {
  const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  const double R = a.r, G = a.g, B = a.b, R2 = d.r, G2 = d.g, B2 = d.b;
  const double Yv = f(f(f(kLumaRPrinted * R) + f(kLumaGPrinted * G)) + f(kLumaBDouble * B));
  const double Cb = f(f(0.5 * B) - f(f(0.331 * G) + f(0.169 * R)));
  const double Cr = f(f(f(0.5 * R) - f(0.419 * G)) - f(0.081 * B));
  const double Y2 = f(f(f(kLumaRPrinted * R2) + f(kLumaGPrinted * G2)) + f(kLumaBDouble * B2));
  const double Cb2 = f(f(0.5 * B2) - f(f(0.331 * G2) + f(0.169 * R2)));
  const double Cr2 = f(f(f(0.5 * R2) - f(0.419 * G2)) - f(0.081 * B2));
  const double Ym = f(Yv + f(f(Y2 - Yv) * lumAmount));
  const double Cbm = f(Cb + f(f(Cb2 - Cb) * colorAmount));
  const double Crm = f(Cr + f(f(Cr2 - Cr) * colorAmount));
  const double Rm = f(Ym + f(1.402 * Crm));
  const double Gm = f(f(Ym - f(0.34400001 * Cbm)) - f(0.71399999 * Crm));
  const double Bm = f(Ym + f(1.772 * Cbm));
  o.r = static_cast<float>(R + f(f(Rm - R) * mixWeight));
  o.g = static_cast<float>(G + f(f(Gm - G) * mixWeight));
  o.b = static_cast<float>(B + f(f(Bm - B) * mixWeight));
}

// Four pixels of the blend: a (interleaved) moved toward the denoised R2, G2, B2, into o (may be a).
inline void blendFour(const float* a, v4f R2, v4f G2, v4f B2, float* o, v4f lum, v4f col, v4f mix) {
  v4f R, G, B;
  deinterleave(a, R, G, B);
  const v4f Yv = (product(kLumaRPrinted, R) + product(kLumaGPrinted, G)) + product(kLumaBDouble, B);
  const v4f Cb = product(0.5, B) - (product(0.331, G) + product(0.169, R));
  const v4f Cr = (product(0.5, R) - product(0.419, G)) - product(0.081, B);
  const v4f Y2 = (product(kLumaRPrinted, R2) + product(kLumaGPrinted, G2)) + product(kLumaBDouble, B2);
  const v4f Cb2 = product(0.5, B2) - (product(0.331, G2) + product(0.169, R2));
  const v4f Cr2 = (product(0.5, R2) - product(0.419, G2)) - product(0.081, B2);
  const v4f Ym = Yv + (Y2 - Yv) * lum;
  const v4f Cbm = Cb + (Cb2 - Cb) * col;
  const v4f Crm = Cr + (Cr2 - Cr) * col;
  const v4f Rm = Ym + product(1.402, Crm);
  const v4f Gm = (Ym - product(0.34400001, Cbm)) - product(0.71399999, Crm);
  const v4f Bm = Ym + product(1.772, Cbm);
  interleave(o, R + (Rm - R) * mix, G + (Gm - G) * mix, B + (Bm - B) * mix);
}

// The last smoothing of the denoised level, each finished row blended with the input's row
// straight into output: the blend needs no pass of its own over the three pictures. The same
// bits as guidedFilterRGB followed by blendDenoised. output may be level or input.
void smoothAndBlend(const ImageRGB& input, const ImageRGB& level, ImageRGB& output, float radius, float eps,
                    xkral::GuidedRgbWorkspace& workspace, float lumAmount, float colorAmount, float mixWeight) {
  const int32_t w = level.width;
  xkral::guidedFilterPlanesRows(
      w, level.height, 3, radius, eps,
      [&](int32_t y, float* const* rows) {
        const Pixel* p = level.row(y);
        int32_t x = 0;
        for (; x + 4 <= w; x += 4) {
          v4f r, g, b;
          deinterleave(&p[x].r, r, g, b);
          store4(rows[0] + x, r);
          store4(rows[1] + x, g);
          store4(rows[2] + x, b);
        }
        for (; x < w; ++x) {
          rows[0][x] = p[x].r;
          rows[1][x] = p[x].g;
          rows[2][x] = p[x].b;
        }
      },
      [&](int32_t y, const float* const* rows) {
        const Pixel* a = input.row(y);
        Pixel* o = output.row(y);
        const v4f lum = splat(lumAmount), col = splat(colorAmount), mix = splat(mixWeight);
        int32_t x = 0;
        for (; x + 4 <= w; x += 4)
          blendFour(&a[x].r, load4(rows[0] + x), load4(rows[1] + x), load4(rows[2] + x), &o[x].r, lum, col, mix);
        for (; x < w; ++x)
          blendPixel(a[x], Pixel{rows[0][x], rows[1][x], rows[2][x]}, o[x], lumAmount, colorAmount, mixWeight);
      },
      xkral::GuidedSums::channel, &workspace.rows);
  output.colourSpace = input.colourSpace;
}

}  // namespace

void denoiseLevelRgb(ImageRGB& level, float strength, float scale, float mix) {
  const ImageRGB source(level);
  denoiseLevelRgb(source, level, strength, scale, mix);
}

namespace {

// The smoothing radius of a level's width at a scale.
float levelRadius(int32_t width, float scale) { return float(width) * scale * 0.0009960937f; }

// denoiseLevelRgb up to its last smoothing, which the caller runs (radius levelRadius / 2).
void matchAndSmoothLevel(const ImageRGB& source, ImageRGB& level, float strength, float scale, float mix,
                         xkral::GuidedRgbWorkspace& workspace) {
  const int32_t w = level.width, h = level.height;
  const std::size_t n = std::size_t(level.pixelCount());
  // Only the guide is a plane of its own: the filter reads the channels from the interleaved
  // source and blends its results straight into the level.
  std::unique_ptr<float[]> guide(new float[n]);
  float* Y = guide.get();
  denoiseGuide(source, Y);
  denoiseInterleavedRgb(reinterpret_cast<const float*>(source.data), Y, reinterpret_cast<float*>(level.data), w, h,
                        strength, true, mix);
  guide.reset();
  level.colourSpace = source.colourSpace;
  xkral::guidedFilterRGB(level.data, level.data, w, h, levelRadius(w, scale), 0.0144f, workspace);
}

}  // namespace

void denoiseLevelRgb(const ImageRGB& source, ImageRGB& level, float strength, float scale, float mix) {
  if (level.empty()) return;
  xkral::GuidedRgbWorkspace workspace;
  matchAndSmoothLevel(source, level, strength, scale, mix, workspace);
  xkral::guidedFilterRGB(level.data, level.data, level.width, level.height, levelRadius(level.width, scale) * 0.5f,
                         0.0144f, workspace);
}

void laplacianDenoise(const ImageRGB& input, ImageRGB& output, float lumAmount, float colorAmount, float strength,
                      float levels, float scale) {
  const float mixWeight = std::clamp(scale, 0.f, 1.f);
  const int32_t n = levelCount(levels);
  // Nothing of the result would show: no level, too small a picture, or a zero mix.
  if (n == 0 || feasibleLevels(input.width, input.height, n) < n || !(mixWeight > 0.f) || input.empty()) {
    copyPixels(input, output);
    return;
  }
  // The denoised level is worked out in the output itself: the blend below reads each pixel's
  // denoised value before it writes the pixel, so no third picture is needed.
  std::unique_ptr<ImageRGB> own;  // only when asked to work in place
  if (input.data == output.data) own = std::make_unique<ImageRGB>(input.size(), input.colourSpace);
  ImageRGB& level = own ? *own : output;
  // The level's last smoothing blends each row it finishes into the output.
  xkral::GuidedRgbWorkspace workspace;
  matchAndSmoothLevel(input, level, strength, scale, 1.0f, workspace);
  const float second = levelRadius(level.width, scale) * 0.5f;
  if (lumAmount > 0.5f) {
    xkral::guidedFilterRGB(level.data, level.data, level.width, level.height, second, 0.0144f, workspace);
    smoothAndBlend(input, level, output, 5.0f, 0.0144f, workspace, lumAmount, colorAmount, mixWeight);
  } else {
    smoothAndBlend(input, level, output, second, 0.0144f, workspace, lumAmount, colorAmount, mixWeight);
  }
}

void denoiseGuide(const ImageRGB& source, float* Y) {
  const int32_t w = source.width;
  const Pixel* px = source.data;
  xkral::parallelFor(source.height, [&](int64_t y) {
    const std::size_t begin = std::size_t(y) * std::size_t(w), end = begin + std::size_t(w);
    std::size_t i = begin;
    const __m128d cr = _mm_set1_pd(kLumaRPrinted), cg = _mm_set1_pd(kLumaGPrinted), cb = _mm_set1_pd(kLumaBDouble);
    for (; i + 4 <= end; i += 4) {
      v4f r, g, b;
      deinterleave(&px[i].r, r, g, b);
      const __m128d lo = _mm_add_pd(_mm_add_pd(_mm_mul_pd(cr, lowHalf(r)), _mm_mul_pd(cg, lowHalf(g))),
                                    _mm_mul_pd(cb, lowHalf(b)));
      const __m128d hi = _mm_add_pd(_mm_add_pd(_mm_mul_pd(cr, highHalf(r)), _mm_mul_pd(cg, highHalf(g))),
                                    _mm_mul_pd(cb, highHalf(b)));
      const v4f l = toFloats(lo, hi);
      // std::clamp's choices, a NaN kept.
          const v4i below = l < splat(0.f), above = splat(1.f) < l;
      const v4i bits = (reinterpret_cast<v4i>(l) & ~(below | above)) | (reinterpret_cast<v4i>(splat(1.f)) & above);
      store4(Y + i, reinterpret_cast<v4f>(bits));
    }
    for (; i < end; ++i) {
      const double l =
          kLumaRPrinted * double(px[i].r) + kLumaGPrinted * double(px[i].g) + kLumaBDouble * double(px[i].b);
      Y[i] = std::clamp(static_cast<float>(l), 0.f, 1.f);
    }
  });
}

void blendDenoised(const ImageRGB& input, const ImageRGB& denoised, ImageRGB& output, float lumAmount,
                   float colorAmount, float mixWeight) {
  const Pixel* a = input.data;
  const Pixel* d = denoised.data;
  Pixel* o = output.data;
  const int32_t w = input.width;
  xkral::parallelFor(input.height, [&](int64_t y) {
    const std::size_t begin = std::size_t(y) * std::size_t(w), end = begin + std::size_t(w);
    std::size_t i = begin;
    const v4f lum = splat(lumAmount), col = splat(colorAmount), mix = splat(mixWeight);
    for (; i + 4 <= end; i += 4) {
      v4f R2, G2, B2;
      deinterleave(&d[i].r, R2, G2, B2);
      blendFour(&a[i].r, R2, G2, B2, &o[i].r, lum, col, mix);
    }
    for (; i < end; ++i) blendPixel(a[i], d[i], o[i], lumAmount, colorAmount, mixWeight);
  });
  output.colourSpace = input.colourSpace;
}

std::vector<xkral::ImageRGBPtr> buildPyramid(const ImageRGB& image, int32_t n) {
  std::vector<xkral::ImageRGBPtr> levels;
  if (n <= 0) return levels;
  levels.push_back(ImageRGB::copyOf(image));
  for (int32_t i = 0; i + 1 < n; ++i) {
    const ImageRGB& src = *levels.back();
    const int32_t w2 = src.width / 2, h2 = src.height / 2;
    if (w2 < 32 || h2 < 32) break;
    auto dst = ImageRGB::create(_Size_int{w2, h2}, xkral::kColourSpaceWorking);
    reduceLevel(src, *dst);
    levels.push_back(dst);
  }
  return levels;
}

void reduceLevel(const ImageRGB& src, ImageRGB& dst) {
  const int32_t W = src.width, H = src.height, W2 = dst.width, H2 = dst.height;
  ImageRGB temp(_Size_int{W, H2}, src.colourSpace);
  xkral::runTileTasks(H2, [&](std::uint64_t e) { pyramidReduceRows(W, H, src.data, temp.data, int32_t(e)); });
  xkral::runTileTasks(H2, [&](std::uint64_t f) { pyramidReduceColumns(W2, W, H2, temp.data, dst.data, int32_t(f)); });
}

void collapsePyramid(std::vector<xkral::ImageRGBPtr>& pyramid, int32_t stop) {
  for (int32_t k = static_cast<int32_t>(pyramid.size()) - 2; k >= stop && k >= 0; --k) {
    ImageRGB& fine = *pyramid[std::size_t(k)];
    const ImageRGB& coarse = *pyramid[std::size_t(k) + 1];
    xkral::parallelFor(fine.height, [&](int64_t a) {
      hifilterRowsVecA(fine.width, fine.data, coarse.width, coarse.height, coarse.data, int32_t(a));
    });
    pyramid.pop_back();
  }
}

}  // namespace hcim
