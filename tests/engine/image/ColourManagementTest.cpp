// Colour management: built-in profiles, round trips through every colour space, the fast
// ZoradodORU → sRGB path against Little CMS, and the failure paths.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/image/ColourKernels.h"
#include "engine/image/ColourKernelsWide.h"
#include "engine/image/ColourManagement.h"

using namespace xkral;

namespace {

// One 8-bit step: the agreement the fast path owes the Little CMS transform.
constexpr float kOneStep = 1.0f / 255.0f;
// Little CMS float transforms through 16-bit sampled curves round-trip to about this.
constexpr float kRoundTrip = 2e-3f;

std::vector<float> grid(int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        v.push_back(float(i) / float(n - 1));
        v.push_back(float(j) / float(n - 1));
        v.push_back(float(k) / float(n - 1));
      }
  return v;
}

_Size_int sizeOf(const std::vector<float>& v) { return {int32_t(v.size() / 3), 1}; }

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// The tone curve of each space, to compare in linear light: near black a pure gamma curve
// turns the tiny errors of the fixed-point profile data into large encoded differences.
float toLinear(int32_t id, float v) {
  switch (id) {
    case kColourSpaceSRGB:
    case kColourSpaceZoradodORU: return v > 0.04045f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f;
    case kColourSpaceProPhoto: return std::pow(std::max(v, 0.0f), 460.0f / 256.0f);
    case kColourSpaceAdobeRGB1998: return std::pow(std::max(v, 0.0f), 563.0f / 256.0f);
    case kColourSpaceDCIP3: return std::pow(std::max(v, 0.0f), 666.0f / 256.0f);
    default: return v;
  }
}

std::vector<float> viaLittleCms(const std::vector<float>& in, int32_t from, int32_t to) {
  std::vector<float> out(in.size());
  IccTransform t = createColorSpaceTransform(from, to);
  EXPECT_NE(t, nullptr);
  if (t) cmsDoTransform(static_cast<cmsHTRANSFORM>(t), in.data(), out.data(), cmsUInt32Number(in.size() / 3));
  deleteIccTransform(t);
  return out;
}

uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

TEST(BuiltinProfiles, TableOrderNamesAndBytes) {
  std::size_t count = 0;
  const BuiltinIccProfile* table = builtinIccProfiles(&count);
  ASSERT_EQ(count, 9u);
  const char* names[9] = {"AdobeRGB1998.icc", "AppleRGB.icc", "ZoradodORU.icc", "prophoto-linear.icc", "ProPhoto.icc",
                          "sRGB-linear.icc",  "sRGB.icc",     "D65_XYZ.icc",    "DCI-P3.icc"};
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(table[i].name, names[i]);
    const IccProfileBytes p = table[i].bytes;
    ASSERT_NE(p.data, nullptr);
    ASSERT_GT(p.size, 128u);
    EXPECT_EQ(bigEndian32(p.data), p.size);  // the header's own size: the whole profile
    cmsHPROFILE h = cmsOpenProfileFromMem(p.data, cmsUInt32Number(p.size));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(h), cmsSigXYZData);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    EXPECT_EQ(int(cmsGetProfileVersion(h)), std::strcmp(names[i], "D65_XYZ.icc") == 0 ? 4 : 2);
    cmsCloseProfile(h);
    // Found by name, byte for byte the same entry.
    EXPECT_EQ(findBuiltinIccProfile(names[i]).data, p.data);
  }
}

TEST(BuiltinProfiles, LookupByNameAndId) {
  EXPECT_EQ(findBuiltinIccProfile("srgb.icc").data, nullptr);  // case matters
  EXPECT_EQ(findBuiltinIccProfile("sRGB.ICC").size, 0u);
  EXPECT_EQ(findBuiltinIccProfile(nullptr).data, nullptr);
  const char* byId[7] = {"sRGB.icc", "sRGB-linear.icc", "ZoradodORU.icc", "ProPhoto.icc",
                         "AdobeRGB1998.icc", "D65_XYZ.icc", "DCI-P3.icc"};
  for (int id = 0; id < 7; ++id) {
    const IccProfileBytes p = builtinProfileForColorSpace(id);
    EXPECT_EQ(p.data, findBuiltinIccProfile(byId[id]).data) << id;
    EXPECT_EQ(p.size, findBuiltinIccProfile(byId[id]).size) << id;
  }
  for (int id : {-1, 7, 8, 100}) {
    EXPECT_EQ(builtinProfileForColorSpace(id).data, nullptr) << id;
    EXPECT_EQ(createColorSpaceTransform(id, 0), nullptr) << id;
  }
  EXPECT_EQ(lcmsRgbFormat(kBuffer8), uint32_t(TYPE_RGB_8));
  EXPECT_EQ(lcmsRgbFormat(kBuffer16), uint32_t(TYPE_RGB_16));
  EXPECT_EQ(lcmsRgbFormat(kBufferFloat), uint32_t(TYPE_RGB_FLT));
  EXPECT_EQ(lcmsRgbFormat(3), 0u);
}

// Known colours of sRGB in the other spaces.
TEST(ColourConversion, KnownValues) {
  struct Case {
    int32_t to;
    PixelRGB<float> in, expected;
    float tolerance;
  } cases[] = {
      {kColourSpaceSRGBLinear, {0.5f, 0.5f, 0.5f}, {0.21404f, 0.21404f, 0.21404f}, 2e-3f},
      {kColourSpaceSRGBLinear, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 2e-3f},
      {kColourSpaceD65XYZ, {1.0f, 1.0f, 1.0f}, {0.9505f, 1.0f, 1.089f}, 3e-3f},
      {kColourSpaceD65XYZ, {1.0f, 0.0f, 0.0f}, {0.4124f, 0.2126f, 0.0193f}, 3e-3f},
      {kColourSpaceProPhoto, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 2e-3f},
      {kColourSpaceAdobeRGB1998, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1e-4f},
      // Gamma curves are steep at 0: a linear error of 1e-5 shows as 0.006 there.
      {kColourSpaceAdobeRGB1998, {1.0f, 0.0f, 0.0f}, {0.8588f, 0.0f, 0.0f}, 1e-2f},
      {kColourSpaceDCIP3, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    PixelRGB<float> out{-9, -9, -9};
    ASSERT_TRUE(convertColorSpace(&c.in.r, &out.r, kColourSpaceSRGB, c.to, {1, 1}));
    EXPECT_NEAR(out.r, c.expected.r, c.tolerance);
    EXPECT_NEAR(out.g, c.expected.g, c.tolerance);
    EXPECT_NEAR(out.b, c.expected.b, c.tolerance);
  }
}

class ColourRoundTrip : public ::testing::TestWithParam<int32_t> {};

// sRGB colours lie inside every space, so sRGB → space → sRGB comes back.
TEST_P(ColourRoundTrip, FromSrgbAndBack) {
  const int32_t id = GetParam();
  const std::vector<float> in = grid(9);
  std::vector<float> there(in.size()), back(in.size());
  ASSERT_TRUE(convertColorSpace(in.data(), there.data(), kColourSpaceSRGB, id, sizeOf(in)));
  if (id == kColourSpaceZoradodORU) {
    // Back through Little CMS, not the fast path, so both directions are the profiles'.
    back = viaLittleCms(there, id, kColourSpaceSRGB);
  } else {
    ASSERT_TRUE(convertColorSpace(there.data(), back.data(), id, kColourSpaceSRGB, sizeOf(in)));
  }
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(back[i], in[i], kRoundTrip) << "sample " << i;
}

// Every space's own colours survive the trip through the working space (compared in linear
// light). The working space's curve is a table, which clips at 0 and 1: ProPhoto's extreme blue
// and the whites of the D65 and DCI spaces lie a hair outside it and lose up to 2e-3 there.
TEST_P(ColourRoundTrip, ThroughWorkingSpace) {
  const int32_t id = GetParam();
  std::vector<float> in = grid(7);
  if (id == kColourSpaceD65XYZ) {
    // Most of an XYZ cube is no colour at all; take the XYZ of the sRGB cube instead.
    std::vector<float> xyz(in.size());
    ASSERT_TRUE(convertColorSpace(in.data(), xyz.data(), kColourSpaceSRGB, id, sizeOf(in)));
    in = xyz;
  }
  std::vector<float> there(in.size()), back(in.size());
  ASSERT_TRUE(convertColorSpace(in.data(), there.data(), id, kColourSpaceZoradodORU, sizeOf(in)));
  // 2 → 0 would take the fast path; come back to sRGB through linear sRGB instead.
  const int32_t backId = id == kColourSpaceSRGB ? kColourSpaceSRGBLinear : id;
  ASSERT_TRUE(convertColorSpace(there.data(), back.data(), kColourSpaceZoradodORU, backId, sizeOf(in)));
  const float tolerance = 2e-3f;
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(toLinear(backId, back[i]), toLinear(id, in[i]), tolerance) << "sample " << i;
  }
}

TEST_P(ColourRoundTrip, EqualIdsGoThroughLittleCms) {
  const int32_t id = GetParam();
  const std::vector<float> in = grid(5);
  std::vector<float> out(in.size());
  ASSERT_TRUE(convertColorSpace(in.data(), out.data(), id, id, sizeOf(in)));
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], kRoundTrip);
}

INSTANTIATE_TEST_SUITE_P(AllSpaces, ColourRoundTrip, ::testing::Range(0, 7));

TEST(ColourConversion, FastPathAgreesWithLittleCmsOnAGrid) {
  const std::vector<float> in = grid(17);
  std::vector<float> fast(in.size());
  ASSERT_TRUE(convertColorSpace(in.data(), fast.data(), kColourSpaceZoradodORU, kColourSpaceSRGB, sizeOf(in)));
  const std::vector<float> reference = viaLittleCms(in, kColourSpaceZoradodORU, kColourSpaceSRGB);
  float worst = 0.0f;
  for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::fabs(fast[i] - clamp01(reference[i])));
  EXPECT_LE(worst, kOneStep);
  RecordProperty("worstDifferenceIn255ths", std::to_string(worst * 255.0f));

  // The integer fast paths against the same reference.
  std::vector<uint8_t> out8(in.size());
  std::vector<uint16_t> out16(in.size());
  ASSERT_TRUE(melissaToSrgb8(in.data(), out8.data(), sizeOf(in)));
  ASSERT_TRUE(melissaToSrgb16(in.data(), out16.data(), sizeOf(in)));
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_LE(std::fabs(out8[i] / 255.0f - clamp01(reference[i])), kOneStep + 1e-6f) << i;
    ASSERT_LE(std::fabs(out16[i] / 65535.0f - clamp01(reference[i])), kOneStep) << i;
  }
}

TEST(ColourConversion, FastPathTailUsesTheScalarFormula) {
  for (int32_t n : {1, 2, 3, 5, 7, 4001}) {
    std::vector<float> in(std::size_t(n) * 3);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float((i * 37) % 101) / 100.0f;
    std::vector<float> out(in.size(), -1.0f);
    ASSERT_TRUE(convertColorSpace(in.data(), out.data(), kColourSpaceZoradodORU, kColourSpaceSRGB, {n, 1}));
    for (int32_t p = 0; p < n; ++p) {
      const PixelRGB<float> e = melissaToSrgbPixel({in[3 * p], in[3 * p + 1], in[3 * p + 2]});
      const bool tail = p >= n / 4 * 4;
      const float tol = tail ? 0.0f : 2e-5f;  // the block kernels: the same formula in vector form
      ASSERT_NEAR(out[3 * p], e.r, tol) << n << " pixel " << p;
      ASSERT_NEAR(out[3 * p + 1], e.g, tol) << n << " pixel " << p;
      ASSERT_NEAR(out[3 * p + 2], e.b, tol) << n << " pixel " << p;
    }
  }
}

// Groups of eight give the four-lane kernel's floats bit for bit, at lengths that end in a
// group of four and in single pixels, on values inside, at and outside 0 to 1 and NaN.
TEST(ColourConversion, EightPixelGroupsGiveTheFourLaneFloats) {
  const float specials[] = {0.0f, -0.0f, 1.0f, 0.04045f, 0.0031308f, -0.5f, 1.5f, NAN, INFINITY, 1e-40f};
  for (int32_t n : {8, 12, 13, 4096 + 7}) {
    std::vector<float> in(std::size_t(n) * 3);
    for (size_t i = 0; i < in.size(); ++i)
      in[i] = i % 7 == 3 ? specials[(i / 7) % 10] : float((i * 7919) % 1201) / 1000.0f - 0.05f;
    std::vector<float> out(in.size(), -1.0f), quads(in.size(), -1.0f);
    ASSERT_TRUE(convertColorSpace(in.data(), out.data(), kColourSpaceZoradodORU, kColourSpaceSRGB, {n, 1}));
    melissaToSrgbFloatBlocks(in.data(), quads.data(), std::size_t(n) / 4 * 4);
    for (size_t i = 0; i < std::size_t(n) / 4 * 12; ++i) {
      uint32_t a, b;
      std::memcpy(&a, &out[i], 4);
      std::memcpy(&b, &quads[i], 4);
      ASSERT_EQ(a, b) << n << " pixels, value " << i << " of " << in[i];
    }
  }
}

TEST(ColourConversion, ScalarPixel) {
  const PixelRGB<float> black = melissaToSrgbPixel({0, 0, 0});
  EXPECT_EQ(black.r, 0.0f);
  EXPECT_EQ(black.g, 0.0f);
  EXPECT_EQ(black.b, 0.0f);
  const PixelRGB<float> white = melissaToSrgbPixel({1, 1, 1});
  EXPECT_NEAR(white.r, 0.99912f, 2e-4f);
  EXPECT_NEAR(white.g, 1.0f, 1e-6f);
  EXPECT_NEAR(white.b, 0.99982f, 2e-4f);
  // Each channel is clamped by itself before decoding.
  for (float red : {0.0f, 0.5f, 1.0f}) {
    const PixelRGB<float> a = melissaToSrgbPixel({red, -0.7f, 0.4f});
    const PixelRGB<float> b = melissaToSrgbPixel({red, 0.0f, 0.4f});
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    const PixelRGB<float> c = melissaToSrgbPixel({red, 0.3f, -2.0f});
    const PixelRGB<float> d = melissaToSrgbPixel({red, 0.3f, 0.0f});
    EXPECT_EQ(c.b, d.b);
  }
}

TEST(ColourConversion, IntegerFastPathsBlocksRoundTailTruncates) {
  // 17 pixels: one block of 16 for the 8-bit path, two blocks of 8 for the 16-bit path; the
  // last pixel goes the scalar way.
  std::vector<float> in;
  for (int i = 0; i < 17; ++i) {
    const float v = 0.2f + 0.047f * float(i);
    in.insert(in.end(), {v, std::min(v * 1.1f, 1.0f), v * 0.5f});
  }
  std::vector<uint8_t> out8(in.size());
  std::vector<uint16_t> out16(in.size());
  ASSERT_TRUE(melissaToSrgb8(in.data(), out8.data(), {17, 1}));
  ASSERT_TRUE(melissaToSrgb16(in.data(), out16.data(), {17, 1}));
  for (int p = 0; p < 17; ++p) {
    const PixelRGB<float> e = melissaToSrgbPixel({in[3 * p], in[3 * p + 1], in[3 * p + 2]});
    const float ch[3] = {e.r, e.g, e.b};
    for (int c = 0; c < 3; ++c) {
      if (p == 16) {
        EXPECT_EQ(out8[3 * p + c], uint8_t(ch[c] * 255.0f));
        EXPECT_EQ(out16[3 * p + c], uint16_t(ch[c] * 65535.0f));
      } else {
        EXPECT_NEAR(out8[3 * p + c], std::nearbyint(ch[c] * 255.0f), 0.51f);
        EXPECT_NEAR(out16[3 * p + c], std::nearbyint(ch[c] * 65535.0f), 3.0f);
      }
    }
  }
  // The scalar tail truncates: a value of 0.999 becomes 254.
  EXPECT_EQ(uint8_t(0.999f * 255.0f), 254);
}

TEST(ColourConversion, FailuresLeaveTheTargetUntouched) {
  const float in[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  float out[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(convertColorSpace(in, out, kColourSpaceSRGB, kColourSpaceNone, {2, 1}));
  EXPECT_FALSE(convertColorSpace(in, out, kColourSpaceNone, kColourSpaceSRGB, {2, 1}));
  EXPECT_FALSE(convertColorSpace(nullptr, out, kColourSpaceZoradodORU, kColourSpaceSRGB, {2, 1}));
  EXPECT_FALSE(convertColorSpace(in, nullptr, kColourSpaceSRGB, kColourSpaceProPhoto, {2, 1}));
  uint8_t o8[6] = {};
  uint16_t o16[6] = {};
  EXPECT_FALSE(melissaToSrgb8(nullptr, o8, {2, 1}));
  EXPECT_FALSE(melissaToSrgb16(in, nullptr, {2, 1}));
  EXPECT_FALSE(melissaToSrgb16(nullptr, o16, {2, 1}));
  for (float v : out) EXPECT_EQ(v, 9.0f);

  const IccProfileBytes srgb = builtinProfileForColorSpace(kColourSpaceSRGB);
  EXPECT_FALSE(convertWithIccProfiles(in, out, nullptr, 0, srgb.data, srgb.size, {2, 1}));
  const uint8_t junk[200] = {1, 2, 3};
  EXPECT_FALSE(convertWithIccProfiles(in, out, junk, sizeof(junk), srgb.data, srgb.size, {2, 1}));
  const uint16_t in16[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(convertRgb16WithProfile(out, in16, srgb.data, srgb.size, nullptr, 0, {2, 1}));
  EXPECT_FALSE(convertRgb16WithProfile(out, nullptr, srgb.data, srgb.size, srgb.data, srgb.size, {2, 1}));
  for (float v : out) EXPECT_EQ(v, 9.0f);
  EXPECT_EQ(createIccTransform(srgb.data, srgb.size, 7, srgb.data, srgb.size, kBufferFloat), nullptr);
}

TEST(ColourConversion, EmptyImagesConvert) {
  EXPECT_TRUE(convertColorSpace(nullptr, nullptr, kColourSpaceZoradodORU, kColourSpaceSRGB, {0, 0}));
  EXPECT_TRUE(convertColorSpace(nullptr, nullptr, kColourSpaceSRGB, kColourSpaceProPhoto, {0, 3}));
  EXPECT_FALSE(convertColorSpace(nullptr, nullptr, kColourSpaceSRGB, kColourSpaceNone, {0, 0}));
  auto empty = ImageRGB::create({0, 0}, kColourSpaceZoradodORU);
  ImageRGBPtr target;
  EXPECT_TRUE(empty->convertTo(target));
}

TEST(ColourConversion, WithProfiles) {
  const IccProfileBytes srgb = builtinProfileForColorSpace(kColourSpaceSRGB);
  const IccProfileBytes work = builtinProfileForColorSpace(kColourSpaceZoradodORU);
  const std::vector<float> in = grid(6);
  std::vector<float> expected(in.size()), viaProfiles(in.size()), from16(in.size());
  ASSERT_TRUE(convertColorSpace(in.data(), expected.data(), kColourSpaceSRGB, kColourSpaceZoradodORU, sizeOf(in)));
  ASSERT_TRUE(convertWithIccProfiles(in.data(), viaProfiles.data(), srgb.data, srgb.size, work.data, work.size,
                                     sizeOf(in)));
  std::vector<uint16_t> in16(in.size());
  for (size_t i = 0; i < in.size(); ++i) in16[i] = uint16_t(std::lround(in[i] * 65535.0f));
  ASSERT_TRUE(convertRgb16WithProfile(from16.data(), in16.data(), srgb.data, srgb.size, work.data, work.size,
                                      sizeOf(in)));
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_FLOAT_EQ(viaProfiles[i], expected[i]);
    ASSERT_NEAR(from16[i], expected[i], 1e-3f) << i;
  }
}

TEST(ColourConversion, ConvertToMakesACopyOrUsesTheTargetsSpace) {
  auto src = ImageRGB::create({5, 3}, PixelRGB<float>{1.0f, 1.0f, 1.0f}, kColourSpaceZoradodORU);
  src->stage = kStageReduced;
  ImageRGBPtr copy;
  ASSERT_TRUE(src->convertTo(copy));  // within a copy: 2 → 2
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->colourSpace, kColourSpaceZoradodORU);
  EXPECT_EQ(copy->stage, kStageReduced);
  EXPECT_NEAR(copy->data[0].r, 1.0f, kRoundTrip);

  auto target = ImageRGB::copyOf(*src);
  target->colourSpace = kColourSpaceSRGB;
  ASSERT_TRUE(src->convertTo(target));
  EXPECT_NEAR(target->data[14].r, 0.99912f, 2e-4f);  // the fast path's white

  auto wrongSize = ImageRGB::create({2, 2}, kColourSpaceSRGB);
  EXPECT_FALSE(src->convertTo(wrongSize));
  auto noColour = ImageRGB::create({5, 3}, kColourSpaceNone);
  EXPECT_FALSE(src->convertTo(noColour));
}

// The eight- and sixteen-lane byte kernels give the four-lane kernel's bytes for every kind of sample: the
// whole range, both sides of the curve thresholds, out of range, NaN and infinities.
TEST(ColourConversion, WideByteKernelsMatchTheFourLaneOneBitForBit) {
  if (!wideColourKernelsAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  std::vector<float> in;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> any(-0.2f, 1.2f);
  for (int i = 0; i < 3 * 65536; ++i) in.push_back(any(rng));
  for (int i = 0; i <= 4096; ++i) in.push_back(float(i) / 4096.0f);
  for (float v : {0.04045f, 0.0031308f, 0.0f, -0.0f, 1.0f, 1e-38f, 1e-45f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
    for (int k = 0; k < 3; ++k) in.push_back(std::nextafter(v, float(k) - 1.0f));
  while (in.size() % 48 != 0) in.push_back(0.5f);
  const std::size_t pixels = in.size() / 3;
  std::vector<uint8_t> four(in.size()), eight(in.size());
  melissaToSrgb8Blocks(in.data(), four.data(), pixels);
  melissaToSrgb8BlocksWide(in.data(), eight.data(), pixels);
  EXPECT_EQ(four, eight);
  if (widestColourKernelsAvailable()) {
    std::vector<uint8_t> sixteen(in.size());
    melissaToSrgb8Blocks16(in.data(), sixteen.data(), pixels);
    EXPECT_EQ(four, sixteen);
  }
}

// The eight-lane kernel looks its bytes up in a table of thresholds: it holds for every float
// from below the first byte step to past white, and for what lies outside (below: 0, above:
// 255, NaN: 0).
TEST(ColourConversion, EncodingTableGivesTheCurvesBytesForEveryFloat) {
  if (!wideColourKernelsAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr uint32_t kFrom = 0x38800000u, kTo = 0x40800000u;  // 6.1e-5 … 4
  constexpr std::size_t kChunk = std::size_t(1) << 20;
  std::vector<float> v(kChunk);
  std::vector<int32_t> table(kChunk), exact(kChunk);
  std::size_t differing = 0;
  uint32_t firstDiffering = 0;
  for (uint32_t bits = kFrom; bits < kTo; bits += uint32_t(kChunk)) {
    for (std::size_t i = 0; i < kChunk; ++i) {
      const uint32_t b = bits + uint32_t(i);
      std::memcpy(&v[i], &b, sizeof b);
    }
    encodeLinearToBytesWide(v.data(), table.data(), kChunk, false);
    encodeLinearToBytesWide(v.data(), exact.data(), kChunk, true);
    for (std::size_t i = 0; i < kChunk; ++i)
      if (table[i] != exact[i] && differing++ == 0) firstDiffering = bits + uint32_t(i);
  }
  EXPECT_EQ(differing, 0u) << "first at bits 0x" << std::hex << firstDiffering;

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<float> outside{0.f, -0.f, 1e-45f, 1e-30f, 6e-5f, -0.5f, -inf, nan, 4.f, 1e6f, inf, 3e38f, -1e-20f, 1e-5f,
                             2.f, 1.9999999f};
  outside.resize(16, 0.f);
  std::vector<int32_t> t(outside.size()), e(outside.size());
  encodeLinearToBytesWide(outside.data(), t.data(), outside.size(), false);
  encodeLinearToBytesWide(outside.data(), e.data(), outside.size(), true);
  EXPECT_EQ(t, e);
}
