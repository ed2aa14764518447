// The eight-lane sRGB kernel: the four-lane Cephes log and exp, the curves, the matrix and the
// rounding of ColourKernels.h, each operation on 256-bit vectors.
#include "engine/image/ColourKernelsWide.h"

// GCC 12 reports the undefined pass-through vectors inside its own AVX-512 intrinsics as
// values used uninitialised (a false warning about its headers, not about this code).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "engine/image/ColourKernels.h"
#include "engine/image/ProcessorFeatures.h"

namespace xkral {

namespace {

#define XKRAL_AVX2 __attribute__((target("avx2")))
#define XKRAL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

XKRAL_AVX2_INLINE __m256 set8(float v) { return _mm256_set1_ps(v); }

XKRAL_AVX2_INLINE __m256 log8(__m256 x) {
  const __m256 one = set8(1.0f);
  const __m256 invalid = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LE_OS);
  x = _mm256_max_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x00800000)));

  __m256i emm0 = _mm256_srli_epi32(_mm256_castps_si256(x), 23);
  x = _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(~0x7f800000)));
  x = _mm256_or_ps(x, set8(0.5f));
  emm0 = _mm256_sub_epi32(emm0, _mm256_set1_epi32(0x7f));
  __m256 e = _mm256_add_ps(_mm256_cvtepi32_ps(emm0), one);

  const __m256 mask = _mm256_cmp_ps(x, set8(0.707106781186547524f), _CMP_LT_OS);
  __m256 tmp = _mm256_and_ps(x, mask);
  x = _mm256_sub_ps(x, one);
  e = _mm256_sub_ps(e, _mm256_and_ps(one, mask));
  x = _mm256_add_ps(x, tmp);

  const __m256 z = _mm256_mul_ps(x, x);
  __m256 y = set8(7.0376836292E-2f);
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(-1.1514610310E-1f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(1.1676998740E-1f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(-1.2420140846E-1f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(1.4249322787E-1f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(-1.6668057665E-1f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(2.0000714765E-1f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(-2.4999993993E-1f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(3.3333331174E-1f));
  y = _mm256_mul_ps(_mm256_mul_ps(y, x), z);

  y = _mm256_add_ps(y, _mm256_mul_ps(e, set8(-2.12194440e-4f)));
  y = _mm256_sub_ps(y, _mm256_mul_ps(z, set8(0.5f)));
  x = _mm256_add_ps(x, y);
  x = _mm256_add_ps(x, _mm256_mul_ps(e, set8(0.693359375f)));
  return _mm256_or_ps(x, invalid);
}

XKRAL_AVX2_INLINE __m256 exp8(__m256 x) {
  const __m256 one = set8(1.0f);
  x = _mm256_min_ps(x, set8(88.3762626647949f));
  x = _mm256_max_ps(x, set8(-88.3762626647949f));

  __m256 fx = _mm256_add_ps(_mm256_mul_ps(x, set8(1.44269504088896341f)), set8(0.5f));
  const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(fx));
  fx = _mm256_sub_ps(t, _mm256_and_ps(_mm256_cmp_ps(t, fx, _CMP_GT_OS), one));

  x = _mm256_sub_ps(x, _mm256_mul_ps(fx, set8(0.693359375f)));
  x = _mm256_sub_ps(x, _mm256_mul_ps(fx, set8(-2.12194440e-4f)));

  const __m256 z = _mm256_mul_ps(x, x);
  __m256 y = set8(1.9875691500E-4f);
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(1.3981999507E-3f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(8.3334519073E-3f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(4.1665795894E-2f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(1.6666665459E-1f));
  y = _mm256_add_ps(_mm256_mul_ps(y, x), set8(5.0000001201E-1f));
  y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(y, z), x), one);

  __m256i n = _mm256_cvttps_epi32(fx);
  n = _mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(0x7f)), 23);
  return _mm256_mul_ps(y, _mm256_castsi256_ps(n));
}

XKRAL_AVX2_INLINE __m256 clamp01(__m256 v) { return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), set8(1.0f)); }

XKRAL_AVX2_INLINE __m256 srgbDecode8(__m256 v) {
  const __m256 linear = _mm256_mul_ps(v, set8(0.0773993805f));
  const __m256 base = _mm256_mul_ps(_mm256_add_ps(v, set8(0.055f)), set8(0.947867274f));
  const __m256 power = exp8(_mm256_mul_ps(set8(2.4f), log8(base)));
  const __m256 useLinear = _mm256_cmp_ps(v, set8(0.04045f), _CMP_LE_OS);
  return _mm256_or_ps(_mm256_and_ps(useLinear, linear), _mm256_andnot_ps(useLinear, power));
}

XKRAL_AVX2_INLINE __m256 srgbEncode8(__m256 v) {
  const __m256 linear = _mm256_mul_ps(v, set8(12.92f));
  const __m256 power =
      _mm256_sub_ps(_mm256_mul_ps(set8(1.055f), exp8(_mm256_mul_ps(log8(v), set8(0.41666666f)))), set8(0.055f));
  const __m256 useLinear = _mm256_cmp_ps(v, set8(0.0031308f), _CMP_LE_OS);
  return _mm256_or_ps(_mm256_and_ps(useLinear, linear), _mm256_andnot_ps(useLinear, power));
}

// The pixels' linear sRGB values, before the encoding.
XKRAL_AVX2_INLINE void melissaToLinearSrgbLanes(__m256& r, __m256& g, __m256& b) {
  const __m256 R = srgbDecode8(clamp01(r));
  const __m256 G = srgbDecode8(clamp01(g));
  const __m256 B = srgbDecode8(clamp01(b));
  r = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(set8(2.033699f), R), _mm256_mul_ps(set8(-0.727523f), G)),
                    _mm256_mul_ps(set8(-0.308183f), B));
  g = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(set8(-0.228732f), R), _mm256_mul_ps(set8(1.231791f), G)),
                    _mm256_mul_ps(set8(-0.000867f), B));
  b = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(set8(-0.008519f), R), _mm256_mul_ps(set8(-0.153235f), G)),
                    _mm256_mul_ps(set8(1.161342f), B));
}

// Eight interleaved pixels as planar R, G, B: two quads of the four-lane loader.
XKRAL_AVX2_INLINE void loadEight(const float* p, __m256& r, __m256& g, __m256& b) {
  __m128 r0, g0, b0, r1, g1, b1;
  colourkernels::loadQuad(p, r0, g0, b0);
  colourkernels::loadQuad(p + 12, r1, g1, b1);
  r = _mm256_insertf128_ps(_mm256_castps128_ps256(r0), r1, 1);
  g = _mm256_insertf128_ps(_mm256_castps128_ps256(g0), g1, 1);
  b = _mm256_insertf128_ps(_mm256_castps128_ps256(b0), b1, 1);
}

// Planar R, G, B as eight interleaved pixels: two quads of the four-lane storer.
XKRAL_AVX2_INLINE void storeEight(float* p, __m256 r, __m256 g, __m256 b) {
  colourkernels::storeQuad(p, _mm256_castps256_ps128(r), _mm256_castps256_ps128(g), _mm256_castps256_ps128(b));
  colourkernels::storeQuad(p + 12, _mm256_extractf128_ps(r, 1), _mm256_extractf128_ps(g, 1), _mm256_extractf128_ps(b, 1));
}

XKRAL_AVX2_INLINE void toBytes(__m256 v, int32_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtps_epi32(_mm256_mul_ps(clamp01(v), set8(255.0f))));
}

// The encoding to 8 bits of one linear value, as the kernel does it: the exact form the table
// below is built from.
XKRAL_AVX2 int encodedByte(float v) {
  alignas(32) int32_t out[8];
  toBytes(clamp01(srgbEncode8(set8(v))), out);
  return out[0];
}

// The 8-bit encoding of a linear value by table: the floats from kFirstBits up to 2 fall into
// buckets of 2^13 consecutive bit patterns (a relative width of 1/1024, well below the
// narrowest step between two byte levels, 0.9 % at white), and within a bucket the byte is
// its base, plus one from the bucket's threshold on. The linear branch below kFirstBits stays
// under half a level (byte 0); 2 and above encode past white (byte 255). The test of the
// kernel compares every float of the table's range with the exact encoding.
struct EncodeTable {
  static constexpr int kShift = 13;
  static constexpr uint32_t kFirstBits = 0x39000000u;  // 1.22e-4
  static constexpr uint32_t kEndBits = 0x40000000u;    // 2.0
  static constexpr uint32_t kFirstBucket = kFirstBits >> kShift;
  static constexpr uint32_t kBuckets = (kEndBits >> kShift) - kFirstBucket;
  alignas(32) float threshold[kBuckets];
  alignas(32) int32_t base[kBuckets];

  EncodeTable() {
    for (uint32_t k = 0; k < kBuckets; ++k) {
      const uint32_t lo = (kFirstBucket + k) << kShift, hi = lo + (1u << kShift) - 1;
      const int first = encodedByte(asFloat(lo)), last = encodedByte(asFloat(hi));
      base[k] = first;
      threshold[k] = INFINITY;
      if (last == first) continue;
      // The first pattern of the bucket whose byte is past the base.
      uint32_t a = lo, b = hi;
      while (a + 1 < b) {
        const uint32_t m = a + (b - a) / 2;
        (encodedByte(asFloat(m)) > first ? b : a) = m;
      }
      threshold[k] = asFloat(b);
    }
  }
  static float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
};

const EncodeTable& encodeTable() {
  // Filled serially (no parallel loop runs in it) at the first 8-bit conversion.
  static const EncodeTable table;
  return table;
}

// The bytes of eight linear values by the table.
XKRAL_AVX2_INLINE __m256i tableBytes(const EncodeTable& t, __m256 v) {
  const __m256i bits = _mm256_castps_si256(v);
  const __m256 inTable = _mm256_and_ps(_mm256_cmp_ps(v, set8(EncodeTable::asFloat(EncodeTable::kFirstBits)), _CMP_GE_OQ),
                                       _mm256_cmp_ps(v, set8(2.f), _CMP_LT_OQ));
  const __m256i index = _mm256_and_si256(
      _mm256_castps_si256(inTable),
      _mm256_sub_epi32(_mm256_srli_epi32(bits, EncodeTable::kShift), _mm256_set1_epi32(int(EncodeTable::kFirstBucket))));
  const __m256 threshold = _mm256_i32gather_ps(t.threshold, index, 4);
  const __m256i base = _mm256_i32gather_epi32(t.base, index, 4);
  // A comparison's true lanes are −1: subtracting it adds one.
  const __m256i fromTable =
      _mm256_sub_epi32(base, _mm256_castps_si256(_mm256_cmp_ps(v, threshold, _CMP_GE_OQ)));
  const __m256i white = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(v, set8(2.f), _CMP_GE_OQ)),
                                         _mm256_set1_epi32(255));
  return _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(inTable), fromTable), white);
}

}  // namespace

bool wideColourKernelsAvailable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

XKRAL_AVX2 void melissaToSrgb8BlocksWide(const float* source, uint8_t* target, std::size_t count) {
  const EncodeTable& table = encodeTable();
  alignas(32) int32_t r[16], g[16], b[16];
  for (std::size_t i = 0; i + 16 <= count; i += 16) {
    for (int h = 0; h < 2; ++h) {
      __m256 R, G, B;
      loadEight(source + 3 * (i + 8 * std::size_t(h)), R, G, B);
      melissaToLinearSrgbLanes(R, G, B);
      _mm256_store_si256(reinterpret_cast<__m256i*>(r + 8 * h), tableBytes(table, R));
      _mm256_store_si256(reinterpret_cast<__m256i*>(g + 8 * h), tableBytes(table, G));
      _mm256_store_si256(reinterpret_cast<__m256i*>(b + 8 * h), tableBytes(table, B));
    }
    uint8_t* out = target + 3 * i;
    for (int k = 0; k < 16; ++k) {
      out[3 * k] = static_cast<uint8_t>(r[k] < 0 ? 0 : (r[k] > 255 ? 255 : r[k]));
      out[3 * k + 1] = static_cast<uint8_t>(g[k] < 0 ? 0 : (g[k] > 255 ? 255 : g[k]));
      out[3 * k + 2] = static_cast<uint8_t>(b[k] < 0 ? 0 : (b[k] > 255 ? 255 : b[k]));
    }
  }
}

XKRAL_AVX2 void melissaToSrgbFloatBlocksWide(const float* source, float* target, std::size_t count) {
  for (std::size_t i = 0; i + 8 <= count; i += 8) {
    __m256 R, G, B;
    loadEight(source + 3 * i, R, G, B);
    melissaToLinearSrgbLanes(R, G, B);
    storeEight(target + 3 * i, clamp01(srgbEncode8(R)), clamp01(srgbEncode8(G)), clamp01(srgbEncode8(B)));
  }
}

}  // namespace xkral

namespace xkral {

XKRAL_AVX2 void encodeLinearToBytesWide(const float* linear, int32_t* bytes, std::size_t n, bool exact) {
  const EncodeTable& table = encodeTable();
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const __m256 v = _mm256_loadu_ps(linear + i);
    if (exact)
      toBytes(clamp01(srgbEncode8(v)), bytes + i);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), tableBytes(table, v));
  }
}

}  // namespace xkral

// ---------------------------------------------------------------------------------------------
// Sixteen lanes: the eight-lane kernel's operations on 512-bit vectors. AVX-512F has no
// bitwise float operations and no vector comparison results; a lane mask selects what the
// and/or of an all-ones comparison selected, so each lane computes the same bits.

namespace xkral {

namespace {

#define XKRAL_AVX512 __attribute__((target("avx512f")))
#define XKRAL_AVX512_INLINE __attribute__((target("avx512f"), always_inline)) inline

XKRAL_AVX512_INLINE __m512 set16(float v) { return _mm512_set1_ps(v); }

XKRAL_AVX512_INLINE __m512 and16(__m512 a, __m512i bits) {
  return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(a), bits));
}

XKRAL_AVX512_INLINE __m512 log16(__m512 x) {
  const __m512 one = set16(1.0f);
  const __mmask16 invalid = _mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_LE_OS);
  x = _mm512_max_ps(x, _mm512_castsi512_ps(_mm512_set1_epi32(0x00800000)));

  __m512i emm0 = _mm512_srli_epi32(_mm512_castps_si512(x), 23);
  x = and16(x, _mm512_set1_epi32(~0x7f800000));
  x = _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(x), _mm512_castps_si512(set16(0.5f))));
  emm0 = _mm512_sub_epi32(emm0, _mm512_set1_epi32(0x7f));
  __m512 e = _mm512_add_ps(_mm512_cvtepi32_ps(emm0), one);

  const __mmask16 mask = _mm512_cmp_ps_mask(x, set16(0.707106781186547524f), _CMP_LT_OS);
  const __m512 tmp = _mm512_maskz_mov_ps(mask, x);
  x = _mm512_sub_ps(x, one);
  e = _mm512_sub_ps(e, _mm512_maskz_mov_ps(mask, one));
  x = _mm512_add_ps(x, tmp);

  const __m512 z = _mm512_mul_ps(x, x);
  __m512 y = set16(7.0376836292E-2f);
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(-1.1514610310E-1f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(1.1676998740E-1f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(-1.2420140846E-1f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(1.4249322787E-1f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(-1.6668057665E-1f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(2.0000714765E-1f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(-2.4999993993E-1f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(3.3333331174E-1f));
  y = _mm512_mul_ps(_mm512_mul_ps(y, x), z);

  y = _mm512_add_ps(y, _mm512_mul_ps(e, set16(-2.12194440e-4f)));
  y = _mm512_sub_ps(y, _mm512_mul_ps(z, set16(0.5f)));
  x = _mm512_add_ps(x, y);
  x = _mm512_add_ps(x, _mm512_mul_ps(e, set16(0.693359375f)));
  return _mm512_mask_mov_ps(x, invalid, _mm512_castsi512_ps(_mm512_set1_epi32(-1)));
}

XKRAL_AVX512_INLINE __m512 exp16(__m512 x) {
  const __m512 one = set16(1.0f);
  x = _mm512_min_ps(x, set16(88.3762626647949f));
  x = _mm512_max_ps(x, set16(-88.3762626647949f));

  __m512 fx = _mm512_add_ps(_mm512_mul_ps(x, set16(1.44269504088896341f)), set16(0.5f));
  const __m512 t = _mm512_cvtepi32_ps(_mm512_cvttps_epi32(fx));
  fx = _mm512_sub_ps(t, _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(t, fx, _CMP_GT_OS), one));

  x = _mm512_sub_ps(x, _mm512_mul_ps(fx, set16(0.693359375f)));
  x = _mm512_sub_ps(x, _mm512_mul_ps(fx, set16(-2.12194440e-4f)));

  const __m512 z = _mm512_mul_ps(x, x);
  __m512 y = set16(1.9875691500E-4f);
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(1.3981999507E-3f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(8.3334519073E-3f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(4.1665795894E-2f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(1.6666665459E-1f));
  y = _mm512_add_ps(_mm512_mul_ps(y, x), set16(5.0000001201E-1f));
  y = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(y, z), x), one);

  __m512i n = _mm512_cvttps_epi32(fx);
  n = _mm512_slli_epi32(_mm512_add_epi32(n, _mm512_set1_epi32(0x7f)), 23);
  return _mm512_mul_ps(y, _mm512_castsi512_ps(n));
}

XKRAL_AVX512_INLINE __m512 clamp01x16(__m512 v) {
  return _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), set16(1.0f));
}

XKRAL_AVX512_INLINE __m512 srgbDecode16(__m512 v) {
  const __m512 linear = _mm512_mul_ps(v, set16(0.0773993805f));
  const __m512 base = _mm512_mul_ps(_mm512_add_ps(v, set16(0.055f)), set16(0.947867274f));
  const __m512 power = exp16(_mm512_mul_ps(set16(2.4f), log16(base)));
  const __mmask16 useLinear = _mm512_cmp_ps_mask(v, set16(0.04045f), _CMP_LE_OS);
  return _mm512_mask_blend_ps(useLinear, power, linear);
}

XKRAL_AVX512_INLINE void melissaToLinearSrgb16(__m512& r, __m512& g, __m512& b) {
  const __m512 R = srgbDecode16(clamp01x16(r));
  const __m512 G = srgbDecode16(clamp01x16(g));
  const __m512 B = srgbDecode16(clamp01x16(b));
  r = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(set16(2.033699f), R), _mm512_mul_ps(set16(-0.727523f), G)),
                    _mm512_mul_ps(set16(-0.308183f), B));
  g = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(set16(-0.228732f), R), _mm512_mul_ps(set16(1.231791f), G)),
                    _mm512_mul_ps(set16(-0.000867f), B));
  b = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(set16(-0.008519f), R), _mm512_mul_ps(set16(-0.153235f), G)),
                    _mm512_mul_ps(set16(1.161342f), B));
}

// Sixteen interleaved pixels as planar R, G, B: four quads of the four-lane loader.
XKRAL_AVX512_INLINE void loadSixteen(const float* p, __m512& r, __m512& g, __m512& b) {
  __m128 rq[4], gq[4], bq[4];
  for (int q = 0; q < 4; ++q) colourkernels::loadQuad(p + 12 * q, rq[q], gq[q], bq[q]);
  r = _mm512_castps128_ps512(rq[0]);
  g = _mm512_castps128_ps512(gq[0]);
  b = _mm512_castps128_ps512(bq[0]);
  r = _mm512_insertf32x4(r, rq[1], 1);
  g = _mm512_insertf32x4(g, gq[1], 1);
  b = _mm512_insertf32x4(b, bq[1], 1);
  r = _mm512_insertf32x4(r, rq[2], 2);
  g = _mm512_insertf32x4(g, gq[2], 2);
  b = _mm512_insertf32x4(b, bq[2], 2);
  r = _mm512_insertf32x4(r, rq[3], 3);
  g = _mm512_insertf32x4(g, gq[3], 3);
  b = _mm512_insertf32x4(b, bq[3], 3);
}

XKRAL_AVX512_INLINE __m512i tableBytes16(const EncodeTable& t, __m512 v) {
  const __m512i bits = _mm512_castps_si512(v);
  const __mmask16 inTable = _mm512_cmp_ps_mask(v, set16(EncodeTable::asFloat(EncodeTable::kFirstBits)), _CMP_GE_OQ) &
                            _mm512_cmp_ps_mask(v, set16(2.f), _CMP_LT_OQ);
  const __m512i index = _mm512_maskz_mov_epi32(
      inTable,
      _mm512_sub_epi32(_mm512_srli_epi32(bits, EncodeTable::kShift), _mm512_set1_epi32(int(EncodeTable::kFirstBucket))));
  const __m512 threshold = _mm512_i32gather_ps(index, t.threshold, 4);
  const __m512i base = _mm512_i32gather_epi32(index, t.base, 4);
  const __m512i fromTable =
      _mm512_mask_add_epi32(base, _mm512_cmp_ps_mask(v, threshold, _CMP_GE_OQ), base, _mm512_set1_epi32(1));
  const __m512i white = _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(v, set16(2.f), _CMP_GE_OQ), _mm512_set1_epi32(255));
  return _mm512_or_si512(_mm512_maskz_mov_epi32(inTable, fromTable), white);
}

}  // namespace

bool widestColourKernelsAvailable() { return processorHasAvx512(); }

XKRAL_AVX512 void melissaToSrgb8Blocks16(const float* source, uint8_t* target, std::size_t count) {
  const EncodeTable& table = encodeTable();
  alignas(64) int32_t r[16], g[16], b[16];
  for (std::size_t i = 0; i + 16 <= count; i += 16) {
    __m512 R, G, B;
    loadSixteen(source + 3 * i, R, G, B);
    melissaToLinearSrgb16(R, G, B);
    _mm512_store_si512(reinterpret_cast<__m512i*>(r), tableBytes16(table, R));
    _mm512_store_si512(reinterpret_cast<__m512i*>(g), tableBytes16(table, G));
    _mm512_store_si512(reinterpret_cast<__m512i*>(b), tableBytes16(table, B));
    uint8_t* out = target + 3 * i;
    for (int k = 0; k < 16; ++k) {
      out[3 * k] = static_cast<uint8_t>(r[k] < 0 ? 0 : (r[k] > 255 ? 255 : r[k]));
      out[3 * k + 1] = static_cast<uint8_t>(g[k] < 0 ? 0 : (g[k] > 255 ? 255 : g[k]));
      out[3 * k + 2] = static_cast<uint8_t>(b[k] < 0 ? 0 : (b[k] > 255 ? 255 : b[k]));
    }
  }
}

}  // namespace xkral
