// The four-lane ZoradodORU → sRGB kernels: vector maths against the C library, the block
// kernels against the scalar conversion, stores, rounding and clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/image/ColourKernels.h"
#include "engine/image/ColourManagement.h"

using namespace xkral;

namespace {

__m128 quad(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }

void lanes(__m128 v, float out[4]) { _mm_storeu_ps(out, v); }

// Pixels of a block, all the same colour.
std::vector<float> repeated(std::size_t count, float r, float g, float b) {
  std::vector<float> v;
  for (std::size_t i = 0; i < count; ++i) v.insert(v.end(), {r, g, b});
  return v;
}

}  // namespace

TEST(ColourKernelMaths, LogAndExpMatchTheCLibrary) {
  for (float x = 1e-6f; x < 200.0f; x *= 1.37f) {
    float out[4];
    lanes(colourkernels::logQuad(quad(x, x * 1.1f, x * 0.3f, x * 2.0f)), out);
    const float in[4] = {x, x * 1.1f, x * 0.3f, x * 2.0f};
    for (int i = 0; i < 4; ++i) ASSERT_NEAR(out[i], std::log(in[i]), 2e-6f * std::max(1.0f, std::fabs(std::log(in[i])))) << in[i];
  }
  for (float x = -80.0f; x < 80.0f; x += 0.731f) {
    float out[4];
    lanes(colourkernels::expQuad(quad(x, -x, x / 3, 0.0f)), out);
    const float in[4] = {x, -x, x / 3, 0.0f};
    for (int i = 0; i < 4; ++i) ASSERT_NEAR(out[i] / std::exp(in[i]), 1.0f, 3e-7f * 8) << in[i];
  }
  float out[4];
  lanes(colourkernels::logQuad(quad(0.0f, -1.0f, 1.0f, 2.0f)), out);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_NEAR(out[2], 0.0f, 1e-7f);
}

TEST(ColourKernelMaths, CurvesMatchTheScalarFormulas) {
  for (int i = 0; i <= 1000; ++i) {
    const float v = float(i) / 1000.0f;
    float dec[4], enc[4];
    lanes(colourkernels::srgbDecodeQuad(_mm_set1_ps(v)), dec);
    lanes(colourkernels::srgbEncodeQuad(_mm_set1_ps(v)), enc);
    const float d = v > 0.04045f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f;
    const float e = v > 0.0031308f ? 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f : v * 12.92f;
    ASSERT_NEAR(dec[0], d, 2e-6f) << v;
    ASSERT_NEAR(enc[0], e, 2e-6f) << v;
  }
}

TEST(ColourKernels, CountZeroWritesNothing) {
  const std::vector<float> in = repeated(16, 0.5f, 0.5f, 0.5f);
  std::vector<float> f(48, -7.0f);
  std::vector<uint16_t> s(48, 7);
  std::vector<uint8_t> b(48, 7);
  melissaToSrgbFloatBlocks(in.data(), f.data(), 0);
  melissaToSrgb16Blocks(in.data(), s.data(), 0);
  melissaToSrgb8Blocks(in.data(), b.data(), 0);
  for (float v : f) EXPECT_EQ(v, -7.0f);
  for (uint16_t v : s) EXPECT_EQ(v, 7);
  for (uint8_t v : b) EXPECT_EQ(v, 7);
}

struct KnownColour {
  const char* name;
  float in[3];
  float expectFloat[3];
  float floatTolerance;
  int expect16[3];
  int tolerance16;
  int expect8[3];
};

class ColourKernelKnown : public ::testing::TestWithParam<KnownColour> {};

TEST_P(ColourKernelKnown, EveryTarget) {
  const KnownColour& c = GetParam();
  const std::vector<float> in = repeated(16, c.in[0], c.in[1], c.in[2]);
  std::vector<float> f(48);
  std::vector<uint16_t> s(48);
  std::vector<uint8_t> b(48);
  melissaToSrgbFloatBlocks(in.data(), f.data(), 16);
  melissaToSrgb16Blocks(in.data(), s.data(), 16);
  melissaToSrgb8Blocks(in.data(), b.data(), 16);
  for (int p = 0; p < 16; ++p)
    for (int ch = 0; ch < 3; ++ch) {
      ASSERT_NEAR(f[3 * p + ch], c.expectFloat[ch], c.floatTolerance) << "pixel " << p << " channel " << ch;
      ASSERT_NEAR(s[3 * p + ch], c.expect16[ch], c.tolerance16) << "pixel " << p << " channel " << ch;
      ASSERT_EQ(b[3 * p + ch], c.expect8[ch]) << "pixel " << p << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ColourKernelKnown,
    ::testing::Values(
        KnownColour{"black", {0, 0, 0}, {0, 0, 0}, 0.0f, {0, 0, 0}, 0, {0, 0, 0}},
        KnownColour{"white", {1, 1, 1}, {0.99912f, 1.0f, 0.99982f}, 1e-4f, {65477, 65535, 65523}, 3, {255, 255, 255}},
        // Clamped before decoding: (2, −1, 0.5) converts like (1, 0, 0.5).
        KnownColour{"outOfRange", {2, -1, 0.5f}, {1.0f, 0.0f, 0.52717f}, 2e-5f, {65535, 0, 34548}, 1, {255, 0, 134}},
        // Saturated ProPhoto green leaves the sRGB gamut: R′, B′ below 0, G′ above 1.
        KnownColour{"saturatedGreen", {0, 1, 0}, {0, 1, 0}, 0.0f, {0, 65535, 0}, 0, {0, 255, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColourKernels, OutOfRangeEqualsClampedInput) {
  const std::vector<float> a = repeated(8, 2.0f, -1.0f, 0.5f);
  const std::vector<float> b = repeated(8, 1.0f, 0.0f, 0.5f);
  std::vector<float> fa(24), fb(24);
  melissaToSrgbFloatBlocks(a.data(), fa.data(), 8);
  melissaToSrgbFloatBlocks(b.data(), fb.data(), 8);
  EXPECT_EQ(std::memcmp(fa.data(), fb.data(), fa.size() * sizeof(float)), 0);
}

TEST(ColourKernels, BlocksMatchTheScalarConversionPixelByPixel) {
  // Distinct pixels, so a wrong regrouping of the interleaved lanes shows.
  const std::size_t n = 64;
  std::vector<float> in(n * 3);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = float((i * 53) % 97) / 96.0f;
  std::vector<float> f(n * 3);
  std::vector<uint16_t> s(n * 3);
  std::vector<uint8_t> b(n * 3);
  melissaToSrgbFloatBlocks(in.data(), f.data(), n);
  melissaToSrgb16Blocks(in.data(), s.data(), n);
  melissaToSrgb8Blocks(in.data(), b.data(), n);
  for (std::size_t p = 0; p < n; ++p) {
    const PixelRGB<float> e = melissaToSrgbPixel({in[3 * p], in[3 * p + 1], in[3 * p + 2]});
    const float ch[3] = {e.r, e.g, e.b};
    for (int c = 0; c < 3; ++c) {
      ASSERT_NEAR(f[3 * p + c], ch[c], 2e-5f) << p << "/" << c;
      // Nearest integer of the kernel's own float result.
      ASSERT_EQ(s[3 * p + c], uint16_t(std::nearbyint(f[3 * p + c] * 65535.0f))) << p << "/" << c;
      ASSERT_EQ(b[3 * p + c], uint8_t(std::nearbyint(f[3 * p + c] * 255.0f))) << p << "/" << c;
    }
  }
}

TEST(ColourKernels, EightBitRoundsToNearest) {
  // Search a grey whose float result lands just below and just above a half step; the 8-bit
  // kernel must round both to the nearest value (254.49 → 254, 254.745 → 255 style).
  bool sawDown = false, sawUp = false;
  for (int i = 0; i < 4096 && !(sawDown && sawUp); ++i) {
    const float v = 0.9f + 0.1f * float(i) / 4096.0f;
    const std::vector<float> in = repeated(16, v, v, v);
    std::vector<float> f(48);
    std::vector<uint8_t> b(48);
    melissaToSrgbFloatBlocks(in.data(), f.data(), 16);
    melissaToSrgb8Blocks(in.data(), b.data(), 16);
    const float scaled = f[1] * 255.0f;
    const float frac = scaled - std::floor(scaled);
    if (frac > 0.3f && frac < 0.5f) {
      EXPECT_EQ(b[1], uint8_t(std::floor(scaled)));
      sawDown = true;
    } else if (frac > 0.5f && frac < 0.8f) {
      EXPECT_EQ(b[1], uint8_t(std::floor(scaled) + 1));
      sawUp = true;
    }
  }
  EXPECT_TRUE(sawDown && sawUp);
}
