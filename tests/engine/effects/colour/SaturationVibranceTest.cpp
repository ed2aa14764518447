// Saturation and vibrance: greys stay grey, colourfulness follows the amount, parameters are
// clamped, black/white/flat/one-pixel pictures, each effect's own rules, and the OpenCL route
// on a CPU device giving the processor's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/filters/ToneCurve.h"
#include "engine/opencl/OpenCLDevices.h"
#include "engine/opencl/OpenCLRuntime.h"
#include "engine/core/EngineSettings.h"
#include "tests/engine/effects/colour/ColourTestSupport.h"

namespace {

using namespace colourtest;
using effecttest::makeFlat;
using effecttest::makeNoise;
using effecttest::makePicture;

// Grey in, grey out: saturation's weights sum to 1 up to rounding, vibrance's grey grid
// points are exact and the diagonal interpolates between two of them.
constexpr float kGreyTolerance = 1e-5f;
// Vibrance 0 decodes and encodes through the shared sRGB curves, which are straight lines
// above their knee (0.85), and a 33-point grid.
constexpr float kVibranceIdentityTolerance = 5e-3f;
// The device may fuse a multiply and an add; the processor does not.
constexpr float kDeviceTolerance = 1e-6f;

struct ColourEffect {
  const char* id;
  const char* parameter;
};
std::ostream& operator<<(std::ostream& os, const ColourEffect& e) { return os << e.id; }

const ColourEffect kColourEffects[] = {{"KRALSaturationEffect", "Saturation"}, {"KRALVibranceEffect", "Vibrance"}};
const float kAmounts[] = {-100.f, -50.f, -20.f, 0.f, 20.f, 50.f, 100.f};

class ColourAmount : public ::testing::TestWithParam<ColourEffect> {
protected:
  ImageRGBPtr run(float amount, const ImageRGBPtr& input) {
    auto e = make(GetParam().id);
    EXPECT_TRUE(e);
    EXPECT_TRUE(e->setParameterValue(GetParam().parameter, amount));
    return render(*e, input);
  }
};

TEST_P(ColourAmount, GreyStaysGrey) {
  auto ramp = makePicture(65, 3, [](int32_t x, int32_t y) {
    const float v = y == 1 ? x / 64.f : x / 64.f * 0.999f + 0.0005f;  // on and between grid points
    return PixelRGB<float>{v, v, v};
  });
  for (float amount : kAmounts) {
    auto out = run(amount, ramp);
    ASSERT_TRUE(out);
    for (int64_t i = 0; i < out->pixelCount(); ++i) {
      const PixelRGB<float> o = out->data[i];
      EXPECT_NEAR(o.r, o.g, kGreyTolerance) << "amount " << amount << " pixel " << i;
      EXPECT_NEAR(o.g, o.b, kGreyTolerance) << "amount " << amount << " pixel " << i;
      EXPECT_NEAR(o.g, ramp->data[i].g, kGreyTolerance) << "amount " << amount << " pixel " << i;
    }
  }
}

TEST_P(ColourAmount, MeanSaturationFollowsTheAmount) {
  auto noise = makeNoise(97, 61, 0.05f, 0.95f);
  const double before = meanSaturation(*noise);
  double previous = -1.0;
  for (float amount : kAmounts) {
    auto out = run(amount, noise);
    ASSERT_TRUE(out);
    const double s = meanSaturation(*out);
    EXPECT_GT(s, previous) << "amount " << amount;
    if (amount < 0.f) {
      EXPECT_LT(s, before) << "amount " << amount;
    } else if (amount == 0.f) {
      EXPECT_NEAR(s, before, 2e-3) << "amount 0";
    } else {
      EXPECT_GT(s, before) << "amount " << amount;
    }
    previous = s;
  }
}

TEST_P(ColourAmount, ParametersAreClampedToTheirRange) {
  auto noise = makeNoise(31, 17, 0.f, 1.f, 3);
  const struct {
    float asked, clampedTo;
  } cases[] = {{250.f, 100.f}, {1e9f, 100.f}, {-250.f, -100.f}, {-1e9f, -100.f}};
  for (const auto& c : cases) {
    auto e = make(GetParam().id);
    e->setParameterValue(GetParam().parameter, c.asked);
    EXPECT_EQ(e->findParameter(GetParam().parameter)->value, c.clampedTo);
    auto asked = render(*e, noise);
    auto limit = run(c.clampedTo, noise);
    ASSERT_TRUE(asked && limit);
    EXPECT_EQ(maxDifference(*asked, *limit), 0.f) << "asked " << c.asked;
  }
}

TEST_P(ColourAmount, BlackWhiteFlatAndOnePixelPictures) {
  struct Case {
    const char* name;
    ImageRGBPtr picture;
    bool flat;
    bool keepsEveryPixel;  // black and white are fixed points of both effects
  };
  const Case cases[] = {
      {"black", makeFlat(4, 3, {0.f, 0.f, 0.f}), true, true},
      {"white", makeFlat(4, 3, {1.f, 1.f, 1.f}), true, true},
      {"flat colour", makeFlat(5, 5, {0.6f, 0.4f, 0.2f}), true, false},
      {"one pixel", makeFlat(1, 1, {0.3f, 0.7f, 0.5f}), true, false},
      {"one row", makeNoise(9, 1), false, false},
      {"one column", makeNoise(1, 9), false, false},
  };
  for (const Case& c : cases) {
    for (float amount : {-100.f, 0.f, 100.f}) {
      auto out = run(amount, c.picture);
      ASSERT_TRUE(out) << c.name;
      ASSERT_EQ(out->pixelCount(), c.picture->pixelCount());
      for (int64_t i = 0; i < out->pixelCount(); ++i) {
        const PixelRGB<float> o = out->data[i];
        for (float v : {o.r, o.g, o.b}) EXPECT_TRUE(v >= 0.f && v <= 1.f) << c.name << " amount " << amount << ": " << v;
        if (c.flat) {  // every pixel is mapped alike
          EXPECT_EQ(o.r, out->data[0].r) << c.name;
          EXPECT_EQ(o.g, out->data[0].g) << c.name;
          EXPECT_EQ(o.b, out->data[0].b) << c.name;
        }
      }
      if (c.keepsEveryPixel) {
        EXPECT_LE(maxDifference(*out, *c.picture), kGreyTolerance) << c.name;
      }
    }
  }
}

TEST_P(ColourAmount, EmptyPictureIsNoWork) {
  auto empty = ImageRGB::create(_Size_int{0, 0}, xkral::kColourSpaceWorking);
  auto e = make(GetParam().id);
  e->setParameterValue(GetParam().parameter, 40.f);
  auto rec = effecttest::makeRecord(empty);
  EXPECT_TRUE(e->Apply(rec));
}

INSTANTIATE_TEST_SUITE_P(Effects, ColourAmount, ::testing::ValuesIn(kColourEffects),
                         [](const ::testing::TestParamInfo<ColourEffect>& i) {
                           return std::string(i.param.id).substr(4);  // without "KRAL"
                         });

// --- Saturation

TEST(SaturationEffect, PixelCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The luma weights: red 0.299, green 0.587, blue 0.114.
  const float g0 = 0.2f * 0.299f + 0.4f * 0.587f + 0.6f * 0.114f;
  const float g1 = 0.1f * 0.299f + 0.4f * 0.587f + 0.6f * 0.114f;
  const struct Case {
    const char* name;
    PixelRGB<float> in;
    float amount;
    PixelRGB<float> expected;
  } cases[] = {
      {"0 keeps an in-range colour", {0.2f, 0.4f, 0.6f}, 0.f, {0.2f, 0.4f, 0.6f}},
      {"0 clamps out-of-range channels", {1.3f, -0.2f, 0.5f}, 0.f, {1.f, 0.f, 0.5f}},
      {"-100 gives the grey", {0.2f, 0.4f, 0.6f}, -100.f, {g0, g0, g0}},
      {"-100 of pure red is its luma 0.299", {1.f, 0.f, 0.f}, -100.f, {0.299f, 0.299f, 0.299f}},
      {"-100 of pure green is its luma 0.587", {0.f, 1.f, 0.f}, -100.f, {0.587f, 0.587f, 0.587f}},
      {"-100 of pure blue is its luma 0.114", {0.f, 0.f, 1.f}, -100.f, {0.114f, 0.114f, 0.114f}},
      {"100 doubles the distance from grey", {0.2f, 0.4f, 0.6f}, 100.f,
       {g0 + (0.2f - g0) * 2.f, g0 + (0.4f - g0) * 2.f, g0 + (0.6f - g0) * 2.f}},
      {"100 clamps what passes 0", {0.1f, 0.4f, 0.6f}, 100.f, {0.f, 0.4f + (0.4f - g1), 0.6f + (0.6f - g1)}},
      {"-50 halves it", {0.2f, 0.4f, 0.6f}, -50.f,
       {g0 + (0.2f - g0) * 0.5f, g0 + (0.4f - g0) * 0.5f, g0 + (0.6f - g0) * 0.5f}},
      {"a NaN channel makes the pixel black", {nan, 0.5f, 0.5f}, 50.f, {0.f, 0.f, 0.f}},
  };
  for (const Case& c : cases) {
    auto e = make("KRALSaturationEffect");
    e->setParameterValue("Saturation", c.amount);
    // Seven pixels, so both the four-pixel steps and the single tail see the case.
    auto out = render(*e, makeFlat(7, 1, c.in));
    ASSERT_TRUE(out);
    for (int i = 0; i < 7; ++i) {
      EXPECT_NEAR(out->data[i].r, c.expected.r, 1e-6f) << c.name;
      EXPECT_NEAR(out->data[i].g, c.expected.g, 1e-6f) << c.name;
      EXPECT_NEAR(out->data[i].b, c.expected.b, 1e-6f) << c.name;
    }
  }
}

// --- Vibrance

ImageRGBPtr vibrance(float amount, const ImageRGBPtr& in) {
  auto e = make("KRALVibranceEffect");
  e->setParameterValue("Vibrance", amount);
  return render(*e, in);
}

float chroma(const PixelRGB<float>& p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}); }

TEST(VibranceEffect, ZeroAmountIsNearlyTheIdentity) {
  auto noise = makeNoise(64, 32);
  auto out = vibrance(0.f, noise);
  ASSERT_TRUE(out);
  EXPECT_LE(maxDifference(*out, *noise), kVibranceIdentityTolerance);
}

TEST(VibranceEffect, ChannelsOutsideTheRangeKeepTheirExcess) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<PixelRGB<float>> pixels = {
      {1.2f, 0.5f, -0.1f}, {1.f, 0.5f, 0.f}, {nan, 0.5f, 0.5f}, {0.f, 0.5f, 0.5f}, {2.5f, 3.f, -4.f}, {1.f, 1.f, 0.f}};
  auto in = makePicture(int32_t(pixels.size()), 1, [&](int32_t x, int32_t) { return pixels[std::size_t(x)]; });
  auto out = vibrance(100.f, in);
  ASSERT_TRUE(out);
  const struct {
    int pixel, clampedTwin;
    PixelRGB<float> excess;
  } cases[] = {{0, 1, {0.2f, 0.f, -0.1f}}, {2, 3, {0.f, 0.f, 0.f}}, {4, 5, {1.5f, 2.f, -4.f}}};
  for (const auto& c : cases) {
    const PixelRGB<float> o = out->data[c.pixel], t = out->data[c.clampedTwin];
    EXPECT_NEAR(o.r, t.r + c.excess.r, 1e-6f) << "pixel " << c.pixel;
    EXPECT_NEAR(o.g, t.g + c.excess.g, 1e-6f) << "pixel " << c.pixel;
    EXPECT_NEAR(o.b, t.b + c.excess.b, 1e-6f) << "pixel " << c.pixel;
  }
}

// Pixels are mapped four at a time where four remain: a pixel gets the same bits inside a
// large picture as alone in a one-pixel picture.
TEST(VibranceEffect, APixelGetsTheSameBitsInAnyPicture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto in = makeNoise(203, 97, -0.2f, 1.3f, 5);
  for (int64_t i = 0; i < in->pixelCount(); i += 61) in->data[i].b = nan;
  for (int64_t i = 7; i < in->pixelCount(); i += 89) in->data[i] = {0.5f, 0.5f, 0.5f};
  auto e = make("KRALVibranceEffect");
  ASSERT_TRUE(e->setParameterValue("Vibrance", 70.f));
  auto out = render(*e, in);
  ASSERT_TRUE(out);
  int differing = 0;
  for (int64_t i = 0; i < in->pixelCount(); i += 13) {
    const PixelRGB<float> p = in->data[i];
    auto alone = render(*e, makePicture(1, 1, [&](int32_t, int32_t) { return p; }));
    if (std::memcmp(&alone->data[0], &out->data[i], sizeof p) != 0) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

TEST(VibranceEffect, DullColoursGainMoreThanVividOnesAndRedHuesLess) {
  // Pairs of equal lightness order: a dull and a vivid green, and a skin tone against the same
  // channels with green on top.
  const std::vector<PixelRGB<float>> pixels = {
      {0.45f, 0.55f, 0.47f}, {0.1f, 0.85f, 0.2f}, {0.8f, 0.6f, 0.5f}, {0.5f, 0.8f, 0.6f}};
  auto in = makePicture(int32_t(pixels.size()), 1, [&](int32_t x, int32_t) { return pixels[std::size_t(x)]; });
  auto out = vibrance(100.f, in);
  ASSERT_TRUE(out);
  const auto gain = [&](int i) { return chroma(out->data[i]) / chroma(in->data[i]); };
  EXPECT_GT(gain(0), gain(1)) << "dull against vivid";
  EXPECT_GT(gain(1), 1.f);
  EXPECT_GT(gain(3), gain(2)) << "green on top against red on top";
  EXPECT_GT(gain(2), 1.f);
}

TEST(VibranceEffect, KeepsLinearLuminance) {
  auto noise = makeNoise(40, 40, 0.1f, 0.9f, 11);
  for (float amount : {-100.f, 60.f, 100.f}) {
    auto out = vibrance(amount, noise);
    ASSERT_TRUE(out);
    double worst = 0.0;
    for (int64_t i = 0; i < out->pixelCount(); ++i) {
      const auto lum = [](const PixelRGB<float>& p) {
        return 0.2989 * xkral::srgbToLinear(p.r) + 0.587 * xkral::srgbToLinear(p.g) + 0.114 * xkral::srgbToLinear(p.b);
      };
      worst = std::max(worst, std::fabs(lum(out->data[i]) - lum(noise->data[i])));
    }
    EXPECT_LT(worst, 0.02) << "amount " << amount;
  }
}

// A light yellow-green grid colour whose adjusted value leaves the gamut is squeezed about the
// luminance it keeps (0.919), so it stays as light as it was. Centred on the luminance of the
// shifted colour before the rescale (0.374) it would come out as (0.939, 1, 0.467).
TEST(VibranceEffect, GamutSqueezeIsCentredOnTheKeptLuminance) {
  auto in = makePicture(1, 1, [](int32_t, int32_t) { return PixelRGB<float>{31.f / 32.f, 1.f, 23.f / 32.f}; });
  auto out = vibrance(100.f, in);
  ASSERT_TRUE(out);
  // The engine's sampled sRGB curves are within 0.01 of the exact ones here.
  EXPECT_NEAR(out->data[0].r, 0.9635f, 0.01f);
  EXPECT_NEAR(out->data[0].g, 1.f, 0.01f);
  EXPECT_NEAR(out->data[0].b, 0.7383f, 0.01f);
}

TEST(VibranceEffect, TableIsFilledOncePerAmount) {
  LogCapture log;
  auto e = make("KRALVibranceEffect");
  auto in = makeNoise(8, 8);
  const struct {
    float amount;
    int fillsSoFar;
  } steps[] = {{40.f, 1}, {40.f, 1}, {-30.f, 2}, {40.f, 3}, {40.f, 3}};
  for (const auto& s : steps) {
    e->setParameterValue("Vibrance", s.amount);
    ASSERT_TRUE(render(*e, in));
    EXPECT_EQ(log.count("xkral::VibranceEffect::Apply filled the table"), s.fillsSoFar) << "amount " << s.amount;
  }
  EXPECT_EQ(log.count("vibrance start"), 5);
  EXPECT_EQ(log.count("vibrance end"), 5);
}

// --- The OpenCL route, on the CPU device of the run time

class OpenCLRoute : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Before anything enumerates devices in this process.
    xkral::setOpenCLAllowCpuDevicesForTesting(true);
    xkral::loadOpenCLRuntime();
  }
  void SetUp() override {
    ASSERT_TRUE(xkral::CLContextsManager::instance().hasContext()) << "no OpenCL device (is pocl-opencl-icd installed?)";
  }
  void TearDown() override { xkral::engineSettings().erase("OpenCLprocessing"); }

  static ImageRGBPtr renderWith(bool openCL, const ColourEffect& c, float amount, const ImageRGBPtr& in) {
    if (openCL)
      xkral::engineSettings().put(xkral::kKeyOpenCLEnable, true);
    else
      xkral::engineSettings().erase("OpenCLprocessing");
    auto e = make(c.id);
    e->setParameterValue(c.parameter, amount);
    return render(*e, in);
  }
};

TEST_F(OpenCLRoute, GivesTheProcessorsPicture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto in = makeNoise(67, 45, -0.2f, 1.2f, 5);
  in->at(3, 4) = PixelRGB<float>{nan, 0.5f, 0.2f};
  in->at(66, 44) = PixelRGB<float>{0.1f, nan, nan};
  for (const ColourEffect& c : kColourEffects) {
    for (float amount : {-100.f, -35.f, 0.f, 70.f, 100.f}) {
      LogCapture log;
      auto device = renderWith(true, c, amount, in);
      auto processor = renderWith(false, c, amount, in);
      ASSERT_TRUE(device && processor);
      EXPECT_LE(maxDifference(*device, *processor), kDeviceTolerance) << c.id << " amount " << amount;
      if (std::string(c.id) == "KRALSaturationEffect") {
        EXPECT_EQ(log.count("xkral::SaturationEffect::Apply on OpenCL device"), 1) << "amount " << amount;
      }
    }
  }
}

// In a process of its own: the context keeps a program text once read.
TEST(OpenCLRouteFailure, FallsBackToTheProcessor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        xkral::setOpenCLAllowCpuDevicesForTesting(true);
        xkral::loadOpenCLRuntime();
        testsupport::ScratchDir dir("clbroken");
        std::ofstream(dir.file("saturation.cl_source")) << "__kernel void applyRGB( syntax error\n";
        xkral::CLContext::setKernelFolder(dir.path());
        auto in = makeNoise(33, 21, -0.2f, 1.2f, 2);
        LogCapture log;
        xkral::engineSettings().put(xkral::kKeyOpenCLEnable, true);
        auto e = make("KRALSaturationEffect");
        e->setParameterValue("Saturation", 45.f);
        auto first = render(*e, in);
        auto second = render(*e, in);  // no second attempt on the device
        xkral::engineSettings().erase("OpenCLprocessing");
        auto e2 = make("KRALSaturationEffect");
        e2->setParameterValue("Saturation", 45.f);
        auto processor = render(*e2, in);
        const bool ok = first && second && processor && maxDifference(*first, *processor) == 0.f &&
                        maxDifference(*second, *processor) == 0.f &&
                        log.count("xkral::SaturationEffect::Apply OpenCL failed") == 1 &&
                        log.count("on OpenCL device") == 0;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OpenCLRoute, LargePictureGoesInSlices) {
  // More pixels than one device slice (2^22).
  auto in = makeNoise(2048, 2049, 0.f, 1.f, 9);
  const ColourEffect saturation = kColourEffects[0];
  LogCapture log;
  auto device = renderWith(true, saturation, 65.f, in);
  auto processor = renderWith(false, saturation, 65.f, in);
  ASSERT_TRUE(device && processor);
  EXPECT_EQ(log.count("xkral::SaturationEffect::Apply on OpenCL device"), 1);
  EXPECT_LE(maxDifference(*device, *processor), kDeviceTolerance);
}

}  // namespace
