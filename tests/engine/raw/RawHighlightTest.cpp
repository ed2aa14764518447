// Grey stays grey and clipped highlights come out neutral, on a synthetic DNG whose camera
// sees white as (0.5, 1, 0.7): clipped samples all read the white level whatever the colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstring>
#include <vector>

#include "DngWriter.h"
#include "engine/core/EngineError.h"
#include "engine/raw/HighlightSpots.h"
#include "engine/raw/ImageSourceRaw.h"
#include "engine/raw/RawImageData.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// Four bands, each grey light at a level (1 = the white level of green): shadows, mid grey,
// green alone clipped, every colour clipped.
constexpr double kLevels[4] = {0.1, 0.3, 1.2, 3.0};

// neutralBlue: the camera's blue response to white; 0.3 makes blue's multiplier the largest,
// as under warm light.
rawtest::DngContent bandedGrey(int width, int height, double neutralBlue = 0.7) {
  rawtest::DngContent c;
  c.neutral[2] = neutralBlue;
  c.width = width;
  c.height = height;
  c.mosaic.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double level = kLevels[x * 4 / width];
      const int colour = (x & 1) + (y & 1);  // RGGB
      const double v = level * c.neutral[colour] * 60000.0;
      c.mosaic[std::size_t(y) * width + x] = uint16_t(std::min(65535.0, v));
    }
  return c;
}

TEST(RawHighlights, GreyStaysGreyAndClippedLightIsNeutral) {
  testsupport::ScratchDir dir("rawclip");
  const std::string path = dir.file("banded.dng");
  for (const int width : {256, 1800}) {  // the second also develops a reduced picture first
    SCOPED_TRACE(width);
    const int height = width / 2;
    rawtest::writeDng(path, bandedGrey(width, height));
    auto source = std::make_shared<ImageSourceRaw>(path, kOpenFlagsInterface & ~uint32_t(kOpenAutoDetections), nullptr);
    const ImageRGBPtr full = source->getFullImage();
    ASSERT_TRUE(full) << "the synthetic DNG did not develop";
    auto srgb = ImageRGB::create(full->size(), kColourSpaceSRGB);
    ASSERT_TRUE(full->convertTo(srgb));
    float previous = -1;
    for (int band = 0; band < 4; ++band) {
      SCOPED_TRACE(band);
      double r = 0, g = 0, b = 0;
      int n = 0;
      for (int y = srgb->height / 4; y < srgb->height * 3 / 4; ++y)
        for (int x = band * srgb->width / 4 + 12; x < (band + 1) * srgb->width / 4 - 12; ++x) {
          const auto& p = srgb->at(x, y);
          r += p.r, g += p.g, b += p.b, ++n;
        }
      r /= n, g /= n, b /= n;
      EXPECT_NEAR(r, g, 0.03) << r << " " << g << " " << b;
      EXPECT_NEAR(b, g, 0.03) << r << " " << g << " " << b;
      EXPECT_GT(g, std::min(previous, 0.999f));  // brighter light, brighter grey, up to white
      previous = float(g);
    }
  }
}

// The same bands on the Bayer raster itself, before the tone curve folds everything past
// white into white: with the white balance applied, clipped green must come back level with
// red and blue, and light clipped in every colour must come out grey rather than in the tint
// of the multipliers, whichever colour has the largest multiplier. The widths put the reduced
// analysis copy above, below and at a quarter of the raster's width.
TEST(RawHighlights, ClippedBandsOfABayerRasterDevelopGrey) {
  struct Case {
    int width;
    double neutralBlue;
  };
  for (const Case k : {Case{256, 0.7}, Case{1800, 0.7}, Case{2400, 0.7}, Case{256, 0.3}, Case{1800, 0.3}}) {
    SCOPED_TRACE(testing::Message() << k.width << " wide, blue sees white at " << k.neutralBlue);
    const int width = k.width;
    const int height = width / 2;
    const rawtest::DngContent c = bandedGrey(width, height, k.neutralBlue);
    RawImageDataCFABayer raster(width, height, _Rect_int{0, 0, width, height}, 0, 0, nullptr);
    ASSERT_TRUE(raster.plane());
    std::copy(c.mosaic.begin(), c.mosaic.end(), raster.plane());
    raster.makePreview(0.95f);
    float mul[3];
    const double least = std::min({c.neutral[0], c.neutral[1], c.neutral[2]});
    for (int i = 0; i < 3; ++i) mul[i] = float(least / c.neutral[i]);  // the largest is 1
    auto out = ImageRGB::create(_Size_int{width, height}, kColourSpaceWorking);
    DorvaneExifData exif;
    raster.getPixelsFromArea(_Rect_int{0, 0, width, height}, *out, mul[0], mul[1], mul[2], false, 0.0f, nullptr,
                             exif);
    for (int band = 0; band < 4; ++band) {
      SCOPED_TRACE(band);
      double sum[3] = {0, 0, 0};
      int n = 0;
      for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = band * width / 4 + 16; x < (band + 1) * width / 4 - 16; ++x) {
          const auto& p = out->at(x, y);
          sum[0] += p.r * mul[0], sum[1] += p.g * mul[1], sum[2] += p.b * mul[2], ++n;
        }
      const double r = sum[0] / n, g = sum[1] / n, b = sum[2] / n;
      EXPECT_NEAR(g / r, 1.0, 0.03) << r << " " << g << " " << b;
      EXPECT_NEAR(b / r, 1.0, 0.03) << r << " " << g << " " << b;
    }
  }
}

// A raster only lends its reconstruction and cancel flag here; its own planes stay unused.
struct Reconstruction {
  RawCancelFlag cancel = std::make_shared<std::shared_ptr<bool>>(std::make_shared<bool>(false));
  RawImageDataRGB raster{1, 1, _Rect_int{0, 0, 1, 1}, cancel};
  void run(std::vector<PixelRGB<float>>& pixels, const std::vector<uint8_t>& mask, int w, int h) {
    raster.reconstructHighlights(pixels.data(), mask.data(), w, h);
  }
};

std::vector<PixelRGB<float>> noise(int w, int h) {
  std::vector<PixelRGB<float>> p(std::size_t(w) * h);
  uint32_t seed = 12345;
  auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
  for (auto& q : p) q = {next(), next(), next()};
  return p;
}

TEST(RawHighlights, GreenStaysWithoutClippedGreenAndWhenEverythingIsClipped) {
  const int w = 90, h = 60;
  struct Case {
    const char* name;
    uint8_t everywhere;
  };
  // Red and blue clipped (bits 0 and 2) say nothing about green; all green marked leaves
  // nothing known to learn from.
  for (const Case c : {Case{"nothing clipped", 0}, Case{"red and blue clipped", 8 | 1 | 4},
                       Case{"green clipped everywhere", 15}}) {
    SCOPED_TRACE(c.name);
    const auto before = noise(w, h);
    auto pixels = before;
    Reconstruction r;
    r.run(pixels, std::vector<uint8_t>(pixels.size(), c.everywhere), w, h);
    EXPECT_EQ(0, std::memcmp(pixels.data(), before.data(), before.size() * sizeof(before[0])));
  }
}

TEST(RawHighlights, ACancelledReconstructionThrows) {
  const int w = 64, h = 48;
  auto pixels = noise(w, h);
  std::vector<uint8_t> mask(pixels.size(), 0);
  for (int y = 20; y < 30; ++y)
    for (int x = 20; x < 30; ++x) mask[std::size_t(y) * w + x] = 15;
  Reconstruction r;
  **r.cancel = true;
  EXPECT_THROW(r.run(pixels, mask, w, h), EngineError);
}

// The spot search on reduced planes: a square hole in a field where 2 x green is red + blue
// + 0.2 gives spots that carry that offset, lie in the hole, and keep their radius between 4
// and a quarter of the width; a map marked everywhere has nothing known and gives none.
TEST(RawHighlights, SpotsCarryTheSurroundingsOffsetWithinTheirRadiusBounds) {
  const int w = 512, h = 384;
  const std::size_t n = std::size_t(w) * h;
  const RawCancelFlag cancel = std::make_shared<std::shared_ptr<bool>>();
  {
    std::vector<float> a(n), b(n);
    std::vector<uint8_t> marked(n, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        a[i] = 0.5f + 0.3f * float(x) / w;
        b[i] = a[i] + 0.2f;
        if (x >= 200 && x < 300 && y >= 100 && y < 220) marked[i] = 1;
      }
    vector_mutex kernels;
    const std::vector<HighlightSpot> spots = findHighlightSpots(a, b, marked, w, h, kernels, cancel);
    ASSERT_FALSE(spots.empty());
    for (const HighlightSpot& s : spots) {
      EXPECT_NEAR(s.offset, 0.2f, 0.01f) << s.x << "," << s.y;
      EXPECT_GE(s.radius, 4);
      EXPECT_LE(s.radius, w / 4);
      EXPECT_TRUE(s.x >= 200 && s.x < 300 && s.y >= 100 && s.y < 220) << s.x << "," << s.y;
    }
    EXPECT_EQ(spots.front().radius, 4);  // the first ring: 0 + base, base 120 / 64 raised to 4
  }
  {
    vector_mutex kernels;
    EXPECT_TRUE(findHighlightSpots(std::vector<float>(n, 0.5f), std::vector<float>(n, 0.5f),
                                   std::vector<uint8_t>(n, 1), w, h, kernels, cancel)
                    .empty());
  }
}

// A smooth greenish light whose green clipped in its middle, off the picture's centre: the
// rebuilt green goes on rising past the clip level where the light is (wherever the reduced
// analysis copy is smaller or larger than the picture), red and blue are left alone, and
// pixels far from the light keep their green.
TEST(RawHighlights, ClippedGreenIsRebuiltFromItsSurroundingsWhereTheLightIs) {
  constexpr float kClip = 0.5f;
  for (const int w : {300, 1000, 2400}) {
    SCOPED_TRACE(w);
    const int h = w * 2 / 3;
    const double cx = 0.7 * w, cy = 0.6 * h, sigma = w / 12.0;
    std::vector<PixelRGB<float>> pixels(std::size_t(w) * h);
    std::vector<uint8_t> clipped(pixels.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        const float light = float(0.2 + 1.6 * std::exp(-d2 / (sigma * sigma)));
        const std::size_t i = std::size_t(y) * w + x;
        pixels[i] = {0.3f * light, std::min(0.6f * light, kClip), 0.2f * light};
        if (0.6f * light >= kClip) clipped[i] = 1;
      }
    // Bit 1: green clipped within three pixels; bit 3: the pixel itself.
    std::vector<uint8_t> mask(pixels.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool near = false;
        for (int yy = std::max(0, y - 3); yy <= std::min(h - 1, y + 3) && !near; ++yy)
          for (int xx = std::max(0, x - 3); xx <= std::min(w - 1, x + 3) && !near; ++xx)
            near = clipped[std::size_t(yy) * w + xx] != 0;
        const std::size_t i = std::size_t(y) * w + x;
        mask[i] = uint8_t((near ? 2 : 0) | (clipped[i] ? 8 | 2 : 0));
      }
    const auto before = pixels;
    Reconstruction r;
    r.run(pixels, mask, w, h);

    auto at = [&](double x, double y) { return pixels[std::size_t(y) * w + std::size_t(x)]; };
    // Raising a clipped green to its brightest neighbour channel would give 0.54 at most.
    EXPECT_GT(at(cx, cy).g, 0.56f);
    // Still rising toward the middle of the light.
    EXPECT_GT(at(cx, cy).g, at(cx - 0.45 * sigma, cy).g);
    EXPECT_GT(at(cx - 0.3 * sigma, cy).g, kClip);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_EQ(pixels[i].r, before[i].r) << i;
      ASSERT_EQ(pixels[i].b, before[i].b) << i;
      ASSERT_GE(pixels[i].g, before[i].g) << i;  // a clipped green is the least its light had
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w / 4; ++x) ASSERT_EQ(at(x, y).g, before[std::size_t(y) * w + x].g) << x << "," << y;
  }
}

}  // namespace
}  // namespace xkral
