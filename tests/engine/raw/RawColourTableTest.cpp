// The vector look-up of the RAW colour tables against the scalar trilinear interpolation, and
// the vector bilinear sample against the scalar one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine/raw/RawColourTable.h"

namespace xkral {
namespace {

// The interpolation as the development did it one channel at a time.
PixelRGB<float> scalarLookUp(const lut_rgb& lut, PixelRGB<float> p) {
  // Table position of a channel: the fourth root puts more entries in the darks, and 50.793652 is
  // 64 / 1.26, so the largest input, 2, lands near 60.4, short of the last entry.
  auto coordinate = [](float v) {
    v = std::clamp(v, 0.0f, 2.0f);
    return std::sqrt(std::sqrt(v)) * 50.793652f;
  };
  const float cx = std::min(coordinate(p.r), 63.0f), cy = std::min(coordinate(p.g), 63.0f), cz = coordinate(p.b);
  const int z0 = std::min(int(cz), 63), z1 = std::min(z0 + 1, 63);
  const float fz = std::min(cz - float(z0), 1.0f);
  const int x0 = int(cx), y0 = int(cy);
  const int x1 = std::min(x0 + 1, 63), y1 = std::min(y0 + 1, 63);
  const float fx = cx - float(x0), fy = cy - float(y0);
  // Blends the four neighbours in red and green at one blue index; the two slices are then blended
  // along blue.
  auto slice = [&](int z) {
    const PixelRGB<float>& a = lut.entries[lut_rgb::index(x0, y0, z)];
    const PixelRGB<float>& b = lut.entries[lut_rgb::index(x1, y0, z)];
    const PixelRGB<float>& c = lut.entries[lut_rgb::index(x0, y1, z)];
    const PixelRGB<float>& d = lut.entries[lut_rgb::index(x1, y1, z)];
    // The comparison is of bits, so the form of the arithmetic counts: pa + (pb - pa) * fx could
    // round differently.
    auto mix = [&](float pa, float pb, float pc, float pd) {
      return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pd * fx) * fy;
    };
    return PixelRGB<float>{mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b)};
  };
  const PixelRGB<float> s0 = slice(z0), s1 = slice(z1);
  return {s0.r + (s1.r - s0.r) * fz, s0.g + (s1.g - s0.g) * fz, s0.b + (s1.b - s0.b) * fz};
}

// Sends one pixel through the vector code. The -1 start lies outside what the tables here can
// yield, so a channel left unwritten shows.
PixelRGB<float> vectorLookUp(const lut_rgb& lut, PixelRGB<float> p) {
  PixelRGB<float> out{-1, -1, -1};
  rawcolour::storePixel(out, rawcolour::lookUp(lut, rawcolour::loadPixel(p)));
  return out;
}

TEST(RawColourTable, VectorLookUpGivesTheScalarInterpolationsBits) {
  lut_rgb lut;
  std::mt19937 random(12);
  std::uniform_real_distribution<float> entry(-0.5f, 2.5f);
  for (auto& e : lut.entries) e = {entry(random), entry(random), entry(random)};
  std::vector<PixelRGB<float>> pixels;
  // Grid points, the clamp limits and beyond, signed zero, and values spread over the range.
  const float special[] = {0.0f, -0.0f, 1e-30f, 2.0f, 2.0000002f, 7.0f, -1.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (float s : special) pixels.push_back({s, 0.3f, s});
  // Inverts coordinate(): v sits at table position k, up to 60, since 61 would lie beyond the
  // clamp at 2. Green and blue take the neighbouring floats, so truncation is tried on both sides
  // of the grid point.
  for (int k = 0; k < 61; ++k) {
    const float v = std::pow(1.26f * float(k) / 64.0f, 4.0f);
    pixels.push_back({v, std::nextafter(v, 0.0f), std::nextafter(v, 3.0f)});
  }
  std::uniform_real_distribution<float> value(-0.2f, 2.2f);
  for (int i = 0; i < 20000; ++i) pixels.push_back({value(random), value(random), value(random)});
  for (const auto& p : pixels) {
    const PixelRGB<float> want = scalarLookUp(lut, p), got = vectorLookUp(lut, p);
    // Bits are compared because == would take -0 for 0.
    ASSERT_EQ(0, std::memcmp(&want, &got, sizeof want)) << p.r << " " << p.g << " " << p.b;
  }
}

// A run through both tables, eight pixels' coordinates at a time, against one pixel after the
// other: runs of every length modulo eight, special values anywhere in a group of eight.
TEST(RawColourTable, RunsThroughBothTablesGiveEachPixelsBits) {
  lut_rgb first, second;
  std::mt19937 random(21);
  std::uniform_real_distribution<float> entry(-0.5f, 2.5f);
  for (auto& e : first.entries) e = {entry(random), entry(random), entry(random)};
  for (auto& e : second.entries) e = {entry(random), entry(random), entry(random)};
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // NaN can stand here because the expected values come from vectorLookUp, not from the scalar
  // form. 1e-40 is a subnormal float.
  const float special[] = {0.0f, -0.0f, 1e-40f, 2.0f, 2.0000002f, -1.0f, inf, -inf, nan};
  std::uniform_real_distribution<float> value(-0.2f, 2.2f);
  std::vector<PixelRGB<float>> pixels;
  for (int i = 0; i < 3000; ++i) pixels.push_back({value(random), value(random), value(random)});
  // The strides 13, 29 and 7 are odd, so the nine values visit all eight positions within a group:
  // pixels 1, 14, 27 and 40 fall on 1, 6, 3 and 0. The pixels special in all three channels start
  // at 700, so only the two longest runs reach them.
  for (std::size_t i = 0; i < std::size(special); ++i) {
    pixels[i * 13 + 1].r = special[i];
    pixels[i * 29 + 2].g = special[i];
    pixels[i * 7 + 700] = {special[i], special[i], special[i]};
  }
  // 7, 8 and 9 lie around one full group, 1003 leaves a rest of 3, and 0 is a run with nothing to
  // do.
  for (const std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(9),
                                   std::size_t(64), std::size_t(1003), pixels.size()}) {
    SCOPED_TRACE(length);
    std::vector<PixelRGB<float>> want(pixels.begin(), pixels.begin() + std::ptrdiff_t(length)), got = want;
    for (auto& p : want) p = vectorLookUp(second, vectorLookUp(first, p));
    rawcolour::lookUpBoth(first, second, got.data(), int64_t(got.size()));
    for (std::size_t i = 0; i < length; ++i)
      ASSERT_EQ(0, std::memcmp(&want[i], &got[i], sizeof want[i])) << i << ": " << pixels[i].r << " " << pixels[i].g;
  }
}

TEST(RawColourTable, NotANumberReadsTheTablesFirstCorner) {
  // The scalar form turned NaN into an index far outside the table.
  lut_rgb lut;
  // Red holds the entry's own index, so reading 0 below identifies entry 0.
  for (std::size_t i = 0; i < lut.entries.size(); ++i) lut.entries[i] = {float(i), 1.0f, 2.0f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const PixelRGB<float> got = vectorLookUp(lut, {nan, nan, nan});
  EXPECT_EQ(got.r, 0.0f);
  EXPECT_EQ(got.g, 1.0f);
  EXPECT_EQ(got.b, 2.0f);
  // A real 0 in green beside two NaNs has to give the same bits, so NaN is treated as 0 is.
  const PixelRGB<float> mixed = vectorLookUp(lut, {nan, 0.0f, nan});
  EXPECT_EQ(0, std::memcmp(&mixed, &got, sizeof got));
}

TEST(RawColourTable, VectorBilinearSampleGivesTheScalarSamplesBits) {
  std::mt19937 random(4);
  std::uniform_real_distribution<float> value(-0.3f, 1.7f);
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {1, 5}, {7, 1}, {64, 43}};
  for (const auto& size : sizes) {
    std::vector<PixelRGB<float>> pixels(std::size_t(size.w) * size.h);
    for (auto& p : pixels) p = {value(random), value(random), value(random)};
    // Reaches two pixels beyond the longer side, hence far outside the shorter one: y goes up to 9
    // for 7 x 1.
    std::uniform_real_distribution<float> at(-2.0f, float(std::max(size.w, size.h)) + 2.0f);
    // The first and last pixel, a position just under a whole pixel, and NaN, on which both forms
    // have to agree.
    std::vector<std::pair<float, float>> points = {{0.0f, 0.0f},
                                                   {float(size.w - 1), float(size.h - 1)},
                                                   {1e-30f, 0.5f},
                                                   {std::nextafter(1.0f, 0.0f), 0.25f},
                                                   {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    for (int i = 0; i < 5000; ++i) points.push_back({at(random), at(random)});
    for (const auto& [x, y] : points) {
      const RgbSample want = sampleRgbClampToEdge(pixels.data(), size.w, size.h, x, y);
      const RgbSample got = rawcolour::bilinearSample(pixels.data(), size.w, size.h, x, y);
      // Compares three floats from r on, so g and b must follow it directly in RgbSample.
      ASSERT_EQ(0, std::memcmp(&want.r, &got.r, 3 * sizeof(float))) << size.w << " x " << size.h << " at " << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace xkral
