// Bayer demosaic and the RAW noise reduction on small mosaics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/filters/ToneCurve.h"
#include "engine/raw/CurveLanes.h"
#include "engine/raw/RawImageData.h"
#include "ReferenceDenoise.h"
#include "ScalarBayer.h"

namespace xkral {
namespace {

struct Stats {
  double mean[3] = {0, 0, 0};
  double spread = 0;  // standard deviation of green
};

Stats statsOf(const std::vector<PixelRGB<float>>& rgb, int w, int h) {
  Stats s;
  int n = 0;
  for (int y = 8; y < h - 8; ++y)
    for (int x = 8; x < w - 8; ++x) {
      const auto& p = rgb[std::size_t(y) * w + x];
      s.mean[0] += p.r, s.mean[1] += p.g, s.mean[2] += p.b, ++n;
    }
  for (double& m : s.mean) m /= n;
  for (int y = 8; y < h - 8; ++y)
    for (int x = 8; x < w - 8; ++x) {
      const double d = rgb[std::size_t(y) * w + x].g - s.mean[1];
      s.spread += d * d;
    }
  s.spread = std::sqrt(s.spread / n);
  return s;
}

TEST(BayerDevelopment, UniformMosaicsGiveTheirValueInEveryColourForEveryRedPosition) {
  const int w = 40, h = 30;
  std::vector<float> mosaic(std::size_t(w) * h, 0.25f);
  std::vector<PixelRGB<float>> rgb(mosaic.size());
  for (int px = 0; px < 2; ++px)
    for (int py = 0; py < 2; ++py) {
      preprocessCfa(mosaic.data(), rgb.data(), w, h, px, py);
      for (const auto& p : rgb) {
        ASSERT_NEAR(p.r, 0.25f, 0.004f);
        ASSERT_NEAR(p.g, 0.25f, 0.004f);
        ASSERT_NEAR(p.b, 0.25f, 0.004f);
      }
    }
}

TEST(BayerDevelopment, RedAndBlueSamplesKeepTheirValueAndColoursLandInTheirChannel) {
  // A red-only scene on an RGGB mosaic: red sites 0.6, green and blue sites 0.
  const int w = 32, h = 32;
  std::vector<float> mosaic(std::size_t(w) * h, 0.0f);
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) mosaic[std::size_t(y) * w + x] = 0.6f;
  std::vector<PixelRGB<float>> rgb(mosaic.size());
  preprocessCfa(mosaic.data(), rgb.data(), w, h, 0, 0);
  const Stats s = statsOf(rgb, w, h);
  EXPECT_NEAR(s.mean[0], 0.6, 0.02);
  EXPECT_LT(s.mean[1], 0.02);
  EXPECT_LT(s.mean[2], 0.02);
  EXPECT_NEAR(rgb[std::size_t(4) * w + 4].r, 0.6f, 0.005f);
}

// Flat green channels offset from each other: a small mismatch is evened out, a large one is
// picture content and stays. The border band the equilibration cannot reach keeps its values.
TEST(BayerDevelopment, GreenEquilibrationEvensOnlySmallChannelOffsets) {
  const int w = 40, h = 30;
  struct Case {
    float rowGreen;   // greens on the red rows
    float otherGreen;  // greens on the blue rows
    bool evened;
  };
  for (const Case c : {Case{0.50f, 0.51f, true}, Case{0.40f, 0.41f, true}, Case{0.30f, 0.60f, false},
                       Case{0.50f, 0.60f, false}}) {
    SCOPED_TRACE(testing::Message() << c.rowGreen << " / " << c.otherGreen);
    std::vector<float> plane(std::size_t(w) * h, 0.3f);
    for (int y = 0; y < h; ++y)
      for (int x = 1 - (y & 1); x < w; x += 2) plane[std::size_t(y) * w + x] = (y & 1) ? c.otherGreen : c.rowGreen;
    const std::vector<float> before = plane;
    equilibrateGreenPlanes(plane.data(), w, h, 2.0f, 0, 0);
    const float mean = (c.rowGreen + c.otherGreen) / 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        const bool green = ((x + y) & 1) == 1;
        const bool reached = green && y >= 4 && y <= h - 5 && x >= 4 && x < w - 6;
        if (reached && c.evened) {
          ASSERT_NEAR(plane[i], mean, 1e-6f) << x << "," << y;
        } else {
          ASSERT_EQ(plane[i], before[i]) << x << "," << y;
        }
      }
  }
}

// A flat scene with a small offset between the two greens (what the equilibration evens),
// noise, edges, values beyond 1 and a few dead and hot samples.
std::vector<float> testMosaic(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.002f);
  std::uniform_int_distribution<int> pick(0, 199);
  std::vector<float> mosaic(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float v = (x < w / 2 ? 0.3f : 0.7f) + ((y & 1) ? 0.004f : 0.0f) + noise(random);
      const int spot = pick(random);
      if (spot == 0) v = 0.0f;
      if (spot == 1) v = 1.4f;
      mosaic[std::size_t(y) * w + x] = v;
    }
  return mosaic;
}

TEST(BayerDevelopment, FourSitesAStepGiveTheBitsOfTheScalarPasses) {
  const struct {
    int w, h;
    bool special;  // -0, infinities and huge samples here and there
  } sizes[] = {{1, 1, false}, {5, 3, false}, {11, 9, false}, {13, 10, false}, {37, 29, false},
               {64, 48, false}, {101, 67, false}, {45, 23, true}, {130, 41, true}};
  const float special[] = {-0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           3e38f, -2.0f};
  for (const auto& size : sizes)
    for (int parity = 0; parity < 4; ++parity) {
      SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " parity " << parity);
      const int px = parity & 1, py = parity >> 1;
      std::vector<float> mosaic = testMosaic(size.w, size.h, unsigned(size.w * 7 + parity));
      if (size.special)
        for (std::size_t i = 3; i < mosaic.size(); i += 17) mosaic[i] = special[(i / 17) % 5];
      const std::size_t n = mosaic.size();
      std::vector<float> plane = mosaic, reference = mosaic;
      equilibrateGreenPlanes(plane.data(), size.w, size.h, 2.0f, px, py);
      scalarbayer::equilibrateGreenPlanes(reference.data(), size.w, size.h, 2.0f, px, py);
      ASSERT_EQ(0, std::memcmp(plane.data(), reference.data(), n * sizeof(float)));
      std::vector<PixelRGB<float>> rgb(n), want(n);
      plane = mosaic, reference = mosaic;
      preprocessCfaInPlace(plane.data(), rgb.data(), size.w, size.h, px, py);
      scalarbayer::preprocessCfaInPlace(reference.data(), want.data(), size.w, size.h, px, py, greenEquilibrateSetting());
      ASSERT_EQ(0, std::memcmp(rgb.data(), want.data(), n * sizeof(PixelRGB<float>)));
    }
}

// The demosaic's encode and decode runs against the four-lane curve one value at a time:
// special values at every place of a group of eight, runs of every length modulo eight.
TEST(BayerDevelopment, CurveRunsGiveEachValueTheFourLaneBits) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const grfx::curve_ext_t* curve : {&linearToSrgbCurve(), &srgbToLinearCurve()}) {
    const CurveLanes lanes(*curve);
    std::vector<float> values = {0.0f, -0.0f, 1e-40f, -0.3f, 1.0f, 1.4f, 80.0f, inf, -inf, nan,
                                 curve->knee, std::nextafter(curve->knee, 2.0f), std::nextafter(curve->knee, 0.0f)};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-0.5f, 2.5f);
    while (values.size() < 1200) values.push_back(value(random));
    for (std::size_t shift = 0; shift < 8; ++shift)
      for (const std::size_t length : {std::size_t(0), std::size_t(3), std::size_t(8), std::size_t(13), values.size() - 8}) {
        SCOPED_TRACE(testing::Message() << "shift " << shift << " length " << length);
        std::vector<float> run(values.begin() + std::ptrdiff_t(shift), values.begin() + std::ptrdiff_t(shift + length));
        std::vector<float> want = run;
        for (float& v : want) v = _mm_cvtss_f32(lanes.evaluate(_mm_set1_ps(v)));
        lanes.evaluateRun(run.data(), run.size());
        // An empty run has no storage: memcmp must not see its null pointer.
        ASSERT_TRUE(run.empty() || std::memcmp(run.data(), want.data(), run.size() * sizeof(float)) == 0);
      }
  }
}

// The noise reduction's last blend, four pixels a step, against the pixel-by-pixel form: rows of
// every length modulo four, special values, two strengths.
TEST(BayerDevelopment, NoiseBlendRowGivesThePixelByPixelBits) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 random(9);
  std::uniform_real_distribution<float> value(-0.2f, 1.3f);
  for (const float strength : {1.0f, 2.37f})
    for (const int w : {0, 1, 3, 4, 5, 7, 8, 1001}) {
      SCOPED_TRACE(testing::Message() << "strength " << strength << " width " << w);
      std::vector<PixelRGB<float>> row(static_cast<std::size_t>(w)), want;
      std::vector<float> l(static_cast<std::size_t>(w)), lf(static_cast<std::size_t>(w));
      for (int x = 0; x < w; ++x) {
        row[std::size_t(x)] = {value(random), value(random), value(random)};
        l[std::size_t(x)] = value(random), lf[std::size_t(x)] = value(random);
      }
      const float special[] = {0.0f, -0.0f, 1e-40f, 40.0f, inf, nan};
      for (int i = 0; i < std::min<int>(w, 6); ++i) row[std::size_t(i)].g = special[i], lf[std::size_t(w - 1 - i)] = special[i];
      want = row;
      const float k = 1.52f / strength;
      auto U = [k](float t) {
        const float s = 255.0f * t / k;
        return (s * s * s * s - 1000.0f) / 65535.0f;
      };
      for (int x = 0; x < w; ++x) {
        const PixelRGB<float> p = want[std::size_t(x)];
        const float cr = 0.5f * p.r - 0.419f * p.g - 0.081f * p.b;
        const float cb = 0.5f * p.b - 0.331f * p.g - 0.169f * p.r;
        const float y = l[std::size_t(x)] + 0.69999f * (lf[std::size_t(x)] - l[std::size_t(x)]);
        want[std::size_t(x)] = {U(y + 1.402f * cr), U(y - 0.344f * cb - 0.714f * cr), U(y + 1.772f * cb)};
      }
      rawNoiseBlendRow(row.data(), l.data(), lf.data(), w, strength);
      ASSERT_TRUE(row.empty() || std::memcmp(row.data(), want.data(), row.size() * sizeof(PixelRGB<float>)) == 0);
    }
}

TEST(BayerDevelopment, EquilibrationOfAFlatOffsetSceneEvensMostGreens) {
  // The scene of the bit comparison above does exercise the evening, not only the early exit.
  const int w = 64, h = 48;
  const std::vector<float> mosaic = testMosaic(w, h, 5);
  std::vector<float> plane = mosaic;
  equilibrateGreenPlanes(plane.data(), w, h, 2.0f, 0, 0);
  int changed = 0;
  for (std::size_t i = 0; i < plane.size(); ++i) changed += plane[i] != mosaic[i];
  EXPECT_GT(changed, (w - 10) * (h - 8) / 4);
}

TEST(BayerDevelopment, NoiseReductionLowersTheNoiseAndKeepsTheColour) {
  const int w = 96, h = 96;
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  const float level[3] = {0.20f, 0.30f, 0.15f};
  std::vector<float> mosaic(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mosaic[std::size_t(y) * w + x] = level[(x & 1) + (y & 1)] + noise(random);
  std::vector<PixelRGB<float>> plain(mosaic.size()), denoised(mosaic.size());
  preprocessCfa(mosaic.data(), plain.data(), w, h, 0, 0);
  denoiseRaw(mosaic.data(), denoised.data(), w, h, 0, 0, 2.0f, nullptr, true);
  const Stats a = statsOf(plain, w, h), b = statsOf(denoised, w, h);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(b.mean[c], level[c], 0.02) << c;
  EXPECT_LT(b.spread, a.spread * 0.9) << a.spread << " -> " << b.spread;
}

// The noise reduction with its passes folded into the demosaics against the pass-by-pass form:
// odd and even sizes, every red position, samples transformed beforehand or not, with and
// without the luma filter, noise, edges and clipped sites.
TEST(BayerDevelopment, NoiseReductionGivesTheBitsOfThePassByPassForm) {
  const struct {
    int w, h;
  } sizes[] = {{2, 2}, {3, 5}, {17, 12}, {75, 53}, {160, 97}};
  for (const auto& size : sizes)
    for (int parity = 0; parity < 4; ++parity)
      for (const bool transformed : {false, true}) {
        const bool filter = ((parity + int(transformed)) & 1) == 0;
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " parity " << parity
                                        << (transformed ? " transformed" : "") << (filter ? " filtered" : ""));
        const int px = parity & 1, py = parity >> 1;
        const float strength = 1.3f;
        std::vector<float> mosaic = testMosaic(size.w, size.h, unsigned(size.h * 5 + parity));
        if (transformed)
          for (float& v : mosaic) v = rawNoiseTransform(v, strength);
        const std::size_t n = mosaic.size();
        std::vector<float> reference = mosaic;
        std::vector<PixelRGB<float>> rgb(n), want(n);
        denoiseRaw(mosaic.data(), rgb.data(), size.w, size.h, px, py, strength, nullptr, filter, transformed);
        referencedenoise::denoiseRaw(reference.data(), want.data(), size.w, size.h, px, py, strength, filter,
                                     transformed);
        ASSERT_EQ(0, std::memcmp(rgb.data(), want.data(), n * sizeof(PixelRGB<float>)));
      }
}

// The noise reduction's samples looked up per colour give the development of the samples
// transformed one by one, bit for bit: odd sizes, both red positions, black and clipped sites,
// with and without the luma filter.
TEST(BayerDevelopment, TabledNoiseTransformDevelopsTheSameBits) {
  const int w = 1201, h = 901;  // past the size from which the table is used
  std::mt19937 random(11);
  std::uniform_int_distribution<int> sample(0, 65535);
  for (const int redColumn : {0, 1})
    for (const bool filter : {true, false}) {
      SCOPED_TRACE(testing::Message() << "red column " << redColumn << (filter ? " filtered" : ""));
      auto develop = [&](bool tableAllowed) {
        RawImageDataCFABayer raster(w, h, _Rect_int{0, 0, w, h}, redColumn, 0, nullptr);
        std::mt19937 same(random);
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
          const int v = i % 97 == 0 ? 65535 : i % 89 == 0 ? 0 : 20000 + (int(i % w) * 13) % 9000 + sample(same) / 64;
          raster.plane()[i] = uint16_t(v);
        }
        raster.noiseTableAllowed = tableAllowed;
        raster.denoiseFilterEnabled = filter;
        auto out = ImageRGB::create(_Size_int{w, h}, kColourSpaceWorking);
        DorvaneExifData exif;
        raster.getPixelsFromArea(_Rect_int{0, 0, w, h}, *out, 0.55f, 1.0f, 0.8f, false, 1.7f, nullptr, exif);
        return out;
      };
      const ImageRGBPtr tabled = develop(true), direct = develop(false);
      EXPECT_EQ(0, std::memcmp(tabled->data, direct->data, std::size_t(w) * h * sizeof(PixelRGB<float>)));
    }
}

}  // namespace
}  // namespace xkral
