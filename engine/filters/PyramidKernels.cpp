// engine/filters/PyramidKernels.cpp
#include "engine/filters/PyramidKernels.h"

#include <algorithm>

namespace hcim {

namespace {
// The weights 1, 3, 3, 1 over 8 sum to 1, so a flat area keeps its value through a reduction.
inline Pixel tap4(const Pixel& a, const Pixel& b, const Pixel& c, const Pixel& d) {
  // (d + (b + c) × 3 + a) × 0.125 with a the sample before b.
  return Pixel{(d.r + (b.r + c.r) * 3.f + a.r) * 0.125f, (d.g + (b.g + c.g) * 3.f + a.g) * 0.125f,
               (d.b + (b.b + c.b) * 3.f + a.b) * 0.125f};
}
inline Pixel mean2(const Pixel& a, const Pixel& b) {
  return Pixel{(a.r + b.r) * 0.5f, (a.g + b.g) * 0.5f, (a.b + b.b) * 0.5f};
}
}  // namespace

// Writes row e alone, which lets reduceLevel run the rows as separate tasks; out must not overlap
// in, since neighbouring rows read the same input. Rows past an edge repeat the edge row: e = 0
// reads rows 0, 0, 1, 2.
void pyramidReduceRows(int32_t width, int32_t inputRows, const Pixel* in, Pixel* out, int32_t e) {
  const auto row = [&](int32_t y) { return in + std::size_t(std::clamp(y, 0, inputRows - 1)) * std::size_t(width); };
  const Pixel *a = row(2 * e - 1), *b = row(2 * e), *c = row(2 * e + 1), *d = row(2 * e + 2);
  Pixel* o = out + std::size_t(e) * std::size_t(width);
  for (int32_t x = 0; x < width; ++x) o[x] = tap4(a[x], b[x], c[x], d[x]);
}

void pyramidReduceColumns(int32_t outputWidth, int32_t inputWidth, int32_t inputRows, const Pixel* in, Pixel* out,
                          int32_t f) {
  const Pixel* r = in + std::size_t(std::clamp(f, 0, inputRows - 1)) * std::size_t(inputWidth);
  // The last window can reach past the row: with inputWidth 64, i = 31 asks for 61 to 64 and 64
  // becomes 63.
  const auto at = [&](int32_t x) { return r[std::clamp(x, 0, inputWidth - 1)]; };
  Pixel* o = out + std::size_t(f) * std::size_t(outputWidth);
  for (int32_t i = 0; i < outputWidth; ++i) o[i] = tap4(at(2 * i - 1), at(2 * i), at(2 * i + 1), at(2 * i + 2));
}

// Coarse pixel (n, m) lands on fine pixel (2n, 2m), and the odd positions between average their
// two or four neighbours. The row is overwritten in place, so it must be expanded exactly once,
// after coarse is final.
void hifilterRowsVecA(int32_t fineWidth, Pixel* fine, int32_t coarseWidth, int32_t coarseRows, const Pixel* coarse,
                      int32_t a) {
  const int32_t m = a / 2;
  const auto C = [&](int32_t n, int32_t row) {
    return coarse[std::size_t(std::clamp(row, 0, coarseRows - 1)) * std::size_t(coarseWidth) +
                  std::size_t(std::clamp(n, 0, coarseWidth - 1))];
  };
  Pixel* f = fine + std::size_t(a) * std::size_t(fineWidth);
  for (int32_t x = 0; x < fineWidth; ++x) {
    const int32_t n = x / 2;
    Pixel u;
    if (a % 2 == 0 && x % 2 == 0) {
      u = C(n, m);
    } else if (a % 2 == 0) {
      u = mean2(C(n, m), C(n + 1, m));
    } else if (x % 2 == 0) {
      u = mean2(C(n, m), C(n, m + 1));
    } else {
      const Pixel p = C(n + 1, m), q = C(n + 1, m + 1), s = C(n, m), t = C(n, m + 1);
      u = Pixel{(p.r + (q.r + (s.r + t.r))) * 0.25f, (p.g + (q.g + (s.g + t.g))) * 0.25f,
                (p.b + (q.b + (s.b + t.b))) * 0.25f};
    }
    // The fine level holds its detail halved around 0.5: a stored 0.6 over an expanded 0.3 gives
    // 0.1 × 2 + 0.3 = 0.5.
    f[x] = Pixel{(f[x].r - 0.5f) * 2.f + u.r, (f[x].g - 0.5f) * 2.f + u.g, (f[x].b - 0.5f) * 2.f + u.b};
  }
}

// Scales contrast around 0.5 without clamping: amount 1 takes 0.75 to 1.0, and amount -1 flattens
// everything to 0.5.
void hifilterRowsVecC(Pixel* image, float amount, int64_t begin, int64_t end) {
  const float k = amount + 1.f;
  for (int64_t i = begin; i < end; ++i) {
    Pixel& p = image[i];
    p = Pixel{(p.r - 0.5f) * k + 0.5f, (p.g - 0.5f) * k + 0.5f, (p.b - 0.5f) * k + 0.5f};
  }
}

void hifilterRowsVecB(const Pixel* chroma, Pixel* destination, const float* luma, float amount, int64_t begin,
                      int64_t end) {
  for (int64_t i = begin; i < end; ++i) {
    const Pixel& s = chroma[i];
    // Both sets of weights sum to zero, so a grey chroma pixel yields r = g = b = y.
    const float cb = 0.5f * s.b - (0.169f * s.r + 0.331f * s.g);
    const float cr = 0.5f * s.r - 0.419f * s.g - 0.081f * s.b;
    const float y = luma[i];
    const float r = y + 1.402f * cr, g = y - 0.344f * cb - 0.714f * cr, b = y + 1.772f * cb;
    Pixel& d = destination[i];
    d = Pixel{d.r + (r - d.r) * amount, d.g + (g - d.g) * amount, d.b + (b - d.b) * amount};
  }
}

}  // namespace hcim
