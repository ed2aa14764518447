// The single steps of RAW colour development: the white point of a colour temperature, the
// hue/saturation map of a camera profile and the hue-keeping tone curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "engine/raw/RawColor.h"

namespace xkral {
namespace {

// Points of the Planckian locus in CIE 1931 xy (tint 0), to three decimals.
TEST(RawColourSteps, TemperatureToChromaticity) {
  const struct {
    double kelvin, x, y;
  } cases[] = {
      {2856, 0.4476, 0.4074},  // illuminant A
      {4000, 0.3805, 0.3768},
      {5000, 0.3451, 0.3516},
      {6500, 0.3135, 0.3236},
      {10000, 0.2807, 0.2884},
  };
  for (const auto& c : cases) {
    const dng_xy_coord xy = temperatureToXy(c.kelvin, 0);
    EXPECT_NEAR(xy.x, c.x, 1.5e-3) << c.kelvin;
    EXPECT_NEAR(xy.y, c.y, 1.5e-3) << c.kelvin;
  }
  // A tint moves the point along the isotemperature line, green for one sign and magenta for
  // the other, by as much either way in CIE 1960 uv (where that line is straight).
  const auto uv = [](const dng_xy_coord& xy) {
    const double d = -2 * xy.x + 12 * xy.y + 3;
    return std::pair<double, double>{4 * xy.x / d, 6 * xy.y / d};
  };
  for (const double kelvin : {3000.0, 6500.0}) {
    const auto on = uv(temperatureToXy(kelvin, 0));
    const auto plus = uv(temperatureToXy(kelvin, 20)), minus = uv(temperatureToXy(kelvin, -20));
    EXPECT_NEAR((plus.first + minus.first) / 2, on.first, 1e-5) << kelvin;
    EXPECT_NEAR((plus.second + minus.second) / 2, on.second, 1e-5) << kelvin;
    EXPECT_GT(std::hypot(plus.first - on.first, plus.second - on.second), 1e-3) << kelvin;
    EXPECT_NE(plus.second > on.second, minus.second > on.second) << kelvin;
  }
}

// A uniform map of 6 hues by 2 saturations (two-dimensional): every entry the same.
DCPData::hue_sat_map_t uniformMap(float hueShift, float satScale, float valScale) {
  DCPData::hue_sat_map_t map;
  map.hueDivisions = 6;
  map.satDivisions = 2;
  map.valDivisions = 1;
  map.deltas.assign(12, {hueShift, satScale, valScale});
  return map;
}

TEST(RawColourSteps, HueSaturationMap) {
  DCPData::hue_sat_map_t empty;
  const struct {
    const char* name;
    DCPData::hue_sat_map_t map;
    PixelRGB<float> in, expected;
  } cases[] = {
      {"no change", uniformMap(0, 1, 1), {0.8f, 0.4f, 0.2f}, {0.8f, 0.4f, 0.2f}},
      {"no change, grey", uniformMap(0, 1, 1), {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
      {"saturation 0 is the value in grey", uniformMap(0, 0, 1), {0.8f, 0.4f, 0.2f}, {0.8f, 0.8f, 0.8f}},
      {"half the saturation", uniformMap(0, 0.5f, 1), {1.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.5f}},
      {"120 degrees turn red into green", uniformMap(120, 1, 1), {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {"-120 degrees turn red into blue", uniformMap(-120, 1, 1), {0.6f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.6f}},
      {"half the value", uniformMap(0, 1, 0.5f), {0.8f, 0.4f, 0.2f}, {0.4f, 0.2f, 0.1f}},
      {"saturation is at most 1", uniformMap(0, 3, 1), {0.8f, 0.4f, 0.2f}, {0.8f, 0.8f / 3.0f, 0.0f}},
      // Above 1 the map sees the colour scaled into 0 … 1 and scales the result back.
      {"above 1", uniformMap(0, 0, 1), {2.0f, 1.0f, 0.5f}, {2.0f, 2.0f, 2.0f}},
      {"an empty map leaves the colour", empty, {0.8f, 0.4f, 0.2f}, {0.8f, 0.4f, 0.2f}},
  };
  for (const auto& c : cases) {
    const PixelRGB<float> out = applyHueSatMap(c.in, c.map, nullptr, nullptr);
    EXPECT_NEAR(out.r, c.expected.r, 1e-5f) << c.name;
    EXPECT_NEAR(out.g, c.expected.g, 1e-5f) << c.name;
    EXPECT_NEAR(out.b, c.expected.b, 1e-5f) << c.name;
  }
  // Entries differ by hue: a colour halfway between two hue columns takes half of each shift.
  DCPData::hue_sat_map_t ramp = uniformMap(0, 1, 1);
  for (uint32_t h = 0; h < 6; ++h)
    for (uint32_t s = 0; s < 2; ++s) ramp.deltas[s + 2 * h].hueShift = h == 1 ? 20.0f : 0.0f;
  // Hue 1.5 of 6 (between the columns of hues 1 and 2, yellow to green): half of 20 degrees.
  const PixelRGB<float> yellowGreen{0.5f, 1.0f, 0.0f};
  const PixelRGB<float> turned = applyHueSatMap(yellowGreen, ramp, nullptr, nullptr);
  EXPECT_NEAR(turned.g, 1.0f, 1e-5f);
  EXPECT_NEAR(turned.b, 0.0f, 1e-5f);
  EXPECT_NEAR(turned.r, 0.5f - 10.0f / 60.0f, 1e-4f);  // hue 1.5 + 1/6
}

// Any hue shift wraps in one step: whole turns change nothing, and shifts no profile could
// mean (huge, infinite, NaN) still give a colour of the pixel's value, never a loop per turn.
TEST(RawColourSteps, HueShiftWrapsWhateverItsSize) {
  const PixelRGB<float> red{0.8f, 0.2f, 0.1f};
  const PixelRGB<float> quarter = applyHueSatMap(red, uniformMap(30, 1, 1), nullptr, nullptr);
  for (const float turns : {1.0f, -1.0f, 25.0f, -1000.0f}) {
    const PixelRGB<float> out = applyHueSatMap(red, uniformMap(30 + 360 * turns, 1, 1), nullptr, nullptr);
    EXPECT_NEAR(out.r, quarter.r, 2e-3f) << turns;
    EXPECT_NEAR(out.g, quarter.g, 2e-3f) << turns;
    EXPECT_NEAR(out.b, quarter.b, 2e-3f) << turns;
  }
  for (const float shift : {1e12f, -1e12f, 3e38f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    const PixelRGB<float> out = applyHueSatMap(red, uniformMap(shift, 1, 1), nullptr, nullptr);
    for (const float v : {out.r, out.g, out.b}) {
      EXPECT_TRUE(std::isfinite(v)) << shift;
      EXPECT_GE(v, 0.0f) << shift;
      EXPECT_LE(v, 0.8f + 1e-6f) << shift;
    }
    EXPECT_NEAR(std::max({out.r, out.g, out.b}), 0.8f, 1e-6f) << shift << ": the value is kept";
  }
}

TEST(RawColourSteps, ToneCurveKeepsTheHue) {
  const grfx::curve_t root([](float x) { return std::sqrt(x); });
  const struct {
    PixelRGB<float> in;
  } cases[] = {{{0.25f, 0.5f, 1.0f}}, {{1.0f, 0.25f, 0.5f}}, {{0.5f, 1.0f, 0.25f}}, {{0.36f, 0.36f, 0.36f}},
               {{0.04f, 0.04f, 0.64f}}, {{1.5f, -0.2f, 0.5f}}};
  for (const auto& c : cases) {
    const PixelRGB<float> out = rgbTone(c.in, root);
    const float in[3] = {c.in.r, c.in.g, c.in.b}, got[3] = {out.r, out.g, out.b};
    const float lo = *std::min_element(in, in + 3), hi = *std::max_element(in, in + 3);
    const float tlo = std::sqrt(std::clamp(lo, 0.0f, 1.0f)), thi = std::sqrt(std::clamp(hi, 0.0f, 1.0f));
    for (int i = 0; i < 3; ++i) {
      // The lowest and highest channels take the curve; the middle one keeps its place
      // between them, which keeps the hue.
      const float expected = in[i] == lo ? tlo : in[i] == hi ? thi : tlo + (thi - tlo) * (in[i] - lo) / (hi - lo);
      EXPECT_NEAR(got[i], expected, 2e-4f) << c.in.r << ", " << c.in.g << ", " << c.in.b << " channel " << i;
    }
  }
  // (0.25, 0.5, 1): 0.5, 0.5 + 0.5 × (0.25 / 0.75), 1.
  const PixelRGB<float> out = rgbTone({0.25f, 0.5f, 1.0f}, root);
  EXPECT_NEAR(out.r, 0.5f, 2e-4f);
  EXPECT_NEAR(out.g, 0.5f + 0.5f / 3.0f, 2e-4f);
  EXPECT_NEAR(out.b, 1.0f, 2e-4f);
}

}  // namespace
}  // namespace xkral
