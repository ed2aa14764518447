// The highlights state and its caches: least-recently-used order, hits and misses, caching
// off, concurrent lookups, stored exceptions; the base layers' directions and their neutral
// cases; computeMinMax.
#include "engine/filters/Highlights.h"

#include "engine/filters/GuidedFilter.h"
#include "engine/filters/ToneCurve.h"
#include "engine/core/EngineError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

using namespace xkral;

HighlightsCacheKey key(int32_t i) { return {i, 0, 100, 80, 100, 80}; }

// A list of plain values with a producer that counts its runs.
struct CountingList {
  HighlightsCacheList<int> list;
  std::atomic<int> runs{0};
  int lookup(int32_t k) {
    return list.lookup(key(k), [this, k] {
      ++runs;
      return k;
    }).get();
  }
  std::vector<int32_t> held() const {
    std::vector<int32_t> out;
    for (const HighlightsCacheKey& hk : list.keys()) out.push_back(hk.x);
    return out;
  }
};

TEST(HighlightsCache, SixKeysLeaveTheFiveNewest) {
  CountingList c;
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(c.lookup(k), k);
  EXPECT_EQ(c.runs, 6);
  EXPECT_EQ(c.held(), (std::vector<int32_t>{2, 3, 4, 5, 6}));
  c.lookup(1);  // dropped: computed again
  EXPECT_EQ(c.runs, 7);
  EXPECT_EQ(c.held(), (std::vector<int32_t>{3, 4, 5, 6, 1}));
}

TEST(HighlightsCache, AHitMovesItsEntryToTheNewestEnd) {
  CountingList c;
  for (int32_t k = 1; k <= 5; ++k) c.lookup(k);
  c.lookup(1);  // hit
  EXPECT_EQ(c.runs, 5);
  EXPECT_EQ(c.held(), (std::vector<int32_t>{2, 3, 4, 5, 1}));
  for (int32_t k = 6; k <= 9; ++k) c.lookup(k);  // four new keys: 1 survives
  EXPECT_EQ(c.held(), (std::vector<int32_t>{1, 6, 7, 8, 9}));
  c.lookup(1);
  EXPECT_EQ(c.runs, 9);
  c.lookup(10);
  c.lookup(11);
  c.lookup(12);
  c.lookup(13);
  c.lookup(14);  // the fifth new key after the last hit pushes 1 out
  EXPECT_EQ(c.held(), (std::vector<int32_t>{10, 11, 12, 13, 14}));
}

TEST(HighlightsCache, KeysDifferInEachOfTheirSixFields) {
  CountingList c;
  const HighlightsCacheKey base{1, 2, 3, 4, 5, 6};
  c.list.lookup(base, [] { return 0; }).get();
  for (int f = 0; f < 6; ++f) {
    HighlightsCacheKey k = base;
    int32_t* fields[] = {&k.x, &k.y, &k.width, &k.height, &k.inputWidth, &k.inputHeight};
    ++*fields[f];
    EXPECT_NE(k, base) << "field " << f;
  }
  EXPECT_EQ(base, (HighlightsCacheKey{1, 2, 3, 4, 5, 6}));
}

TEST(HighlightsCache, CachingOffComputesEveryTimeAndKeepsNothing) {
  CountingList c;
  c.lookup(1);
  c.lookup(2);
  c.list.setCachingEnabled(false);
  EXPECT_FALSE(c.list.cachingEnabled());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.lookup(1), 1);
  EXPECT_EQ(c.runs, 5);
  EXPECT_TRUE(c.list.keys().empty());
  c.list.setCachingEnabled(true);
  c.lookup(1);
  c.lookup(1);
  EXPECT_EQ(c.runs, 6);
}

TEST(HighlightsCache, ConcurrentLookupsOfOneKeyShareOneComputation) {
  CountingList c;
  std::vector<std::thread> threads;
  std::atomic<int> sum{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) sum += c.lookup(7);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(c.runs, 1);
  EXPECT_EQ(sum, 8 * 20 * 7);
}

TEST(HighlightsCache, AProducerErrorReachesEveryWaiter) {
  HighlightsCacheList<int> list;
  auto failing = [] () -> int { throw std::runtime_error("producer failed"); };
  auto f1 = list.lookup(key(1), failing);
  auto f2 = list.lookup(key(1), failing);
  EXPECT_THROW(f1.get(), std::runtime_error);
  EXPECT_THROW(f2.get(), std::runtime_error);
}

// ---------------------------------------------------------------------------------------

ImageRGBPtr gradient(int32_t w, int32_t h) {
  auto img = ImageRGB::create({w, h}, kColourSpaceWorking);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / float(w), v = (y + 0.5f) / float(h);
      img->at(x, y) = {u, 0.5f * (u + v), v * 0.8f + 0.1f};
    }
  return img;
}

TEST(HighlightsState, DefaultsAndRememberedValues) {
  Highlights h;
  EXPECT_EQ(h.temperature, 5000.f);
  EXPECT_EQ(h.value10, 1.f);
  EXPECT_EQ(h.whiteLevel, 1.f);
  EXPECT_EQ(h.previousValues, HighlightsValues{});
  ASSERT_TRUE(h.colourLut && h.toneLut);
  EXPECT_NE(h.colourLut, h.toneLut);
  EXPECT_EQ(h.colourLut->entries.size(), size_t(64 * 64 * 64));
  EXPECT_TRUE(h.colourLut->rebuild);
  EXPECT_EQ(lut_rgb::index(1, 2, 3), size_t(1 + 64 * 2 + 4096 * 3));
  EXPECT_FALSE(h.imageSlot0 || h.imageSlot1);
  EXPECT_TRUE(h.shadowList.cachingEnabled() && h.highlightList.cachingEnabled());

  h.highlightsAmount = -0.4f;
  h.shadowsAmount = 0.3f;
  EXPECT_NE(h.previousValues, static_cast<const HighlightsValues&>(h));
  h.rememberValues();
  EXPECT_EQ(h.previousValues, static_cast<const HighlightsValues&>(h));
}

TEST(HighlightsLayers, HitsShareTheLayersAndMissesComputeAgain) {
  Highlights h;
  const ImageRGBPtr picture = gradient(24, 16);
  const Highlights::future_func_pack pack{&h, 1.f, picture};
  const auto c1 = h.getColourLayer(key(1), pack);
  const auto c2 = h.getColourLayer(key(1), pack);
  const auto g1 = h.getGrayLayer(key(1), pack);
  const auto g2 = h.getGrayLayer(key(1), pack);
  EXPECT_EQ(c1.get().raising, c2.get().raising);
  EXPECT_EQ(g1.get().lowering, g2.get().lowering);
  const auto c3 = h.getColourLayer(key(2), pack);
  EXPECT_NE(c3.get().raising, c1.get().raising);

  h.highlightList.setCachingEnabled(false);
  const auto c4 = h.getColourLayer(key(1), pack);
  EXPECT_NE(c4.get().raising, c1.get().raising);
  EXPECT_TRUE(h.highlightList.keys().empty());
  // A layer held by a caller stays valid after its entry is gone.
  EXPECT_EQ(c1.get().raising->width, 24);
}

TEST(HighlightsLayers, AMissingPictureIsAnErrorOfTheFuture) {
  Highlights h;
  const auto f = h.getColourLayer(key(1), {&h, 1.f, nullptr});
  EXPECT_THROW(f.get(), EngineError);
  EXPECT_THROW(h.getGrayLayer(key(1), {&h, 1.f, nullptr}).get(), EngineError);
}

TEST(HighlightsLayers, RaisingBrightensAndLoweringDarkens) {
  const ImageRGBPtr s = gradient(40, 30);
  const auto colour = HighlightsShadowsDevelop::highlightLayers(*s, 1.f, 1.f);
  const auto gray = HighlightsShadowsDevelop::shadowLayers(*s, 1.f);
  ASSERT_TRUE(colour.raising && colour.lowering && gray.raising && gray.lowering);
  EXPECT_EQ(colour.raising->size().width, 40);
  EXPECT_EQ(gray.lowering->colourSpace, kColourSpaceNone);
  double raiseC = 0, lowerC = 0, raiseG = 0, lowerG = 0;
  const int64_t n = s->pixelCount();
  for (int64_t i = 0; i < n; ++i) {
    const auto& up = colour.raising->data[i];
    const auto& down = colour.lowering->data[i];
    for (float v : {up.r, up.g, up.b}) ASSERT_GE(v, 1.f - 1e-4f) << i;
    for (float v : {down.r, down.g, down.b}) ASSERT_LE(v, 1.f + 1e-4f) << i;
    ASSERT_GE(gray.raising->data[i], 1.f - 1e-4f) << i;
    ASSERT_LE(gray.lowering->data[i], 1.f + 1e-4f) << i;
    raiseC += up.g;
    lowerC += down.g;
    raiseG += gray.raising->data[i];
    lowerG += gray.lowering->data[i];
  }
  EXPECT_GT(raiseC / double(n), 1.01);
  EXPECT_LT(lowerC / double(n), 0.99);
  EXPECT_GT(raiseG / double(n), 1.01);
  EXPECT_LT(lowerG / double(n), 0.99);
}

// On black the smoothed lightness is 0: the curves are 1 there (highlights) or the pixel is
// skipped (shadows), so the bases leave the picture as it is and every ratio is 1.
TEST(HighlightsLayers, PixelsTheBaseLeavesUnchangedHaveRatioOne) {
  for (const _Size_int size : {_Size_int{1, 1}, _Size_int{2, 2}, _Size_int{3, 5}, _Size_int{17, 9}}) {
    const ImageRGBPtr black = ImageRGB::create(size, PixelRGB<float>{0.f, 0.f, 0.f}, kColourSpaceWorking);
    const auto colour = HighlightsShadowsDevelop::highlightLayers(*black, 4.f, 1.f);
    const auto gray = HighlightsShadowsDevelop::shadowLayers(*black, 4.f);
    for (int64_t i = 0; i < black->pixelCount(); ++i) {
      for (const ImageRGBPtr& layer : {colour.raising, colour.lowering}) {
        EXPECT_FLOAT_EQ(layer->data[i].r, 1.f);
        EXPECT_FLOAT_EQ(layer->data[i].g, 1.f);
        EXPECT_FLOAT_EQ(layer->data[i].b, 1.f);
      }
      EXPECT_FLOAT_EQ(gray.raising->data[i], 1.f);
      EXPECT_FLOAT_EQ(gray.lowering->data[i], 1.f);
    }
  }
}

TEST(HighlightsLayers, LuminanceReplacementHitsItsTarget) {
  // A grey pixel has no chroma: it becomes the target grey.
  const auto g = HighlightsShadowsDevelop::luminanceReplaced({0.4f, 0.4f, 0.4f}, 0.6f);
  EXPECT_NEAR(g.r, 0.6f, 1e-6f);
  EXPECT_NEAR(g.b, 0.6f, 1e-6f);
  // A coloured pixel keeps its hue order and reaches a luminance near the target.
  for (const float t : {0.2f, 0.5f, 0.8f}) {
    const auto c = HighlightsShadowsDevelop::luminanceReplaced({0.6f, 0.4f, 0.2f}, t);
    EXPECT_GT(c.r, c.g);
    EXPECT_GT(c.g, c.b);
    EXPECT_NEAR(0.299f * c.r + 0.587f * c.g + 0.114f * c.b, t, 1e-5f) << t;
  }
}

TEST(HighlightsMinMax, StartValuesAndNegativeArrays) {
  const float normalMin = std::numeric_limits<float>::min();
  auto [lo0, hi0] = computeMinMax(nullptr, 0);
  EXPECT_EQ(lo0, std::numeric_limits<float>::max());
  EXPECT_EQ(hi0, normalMin);
  const std::vector<float> negative{-0.5f, -2.f, -0.1f};
  auto [lo1, hi1] = computeMinMax(negative.data(), 3);
  EXPECT_EQ(lo1, -2.f);
  EXPECT_EQ(hi1, normalMin);
  std::vector<float> many(1000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = float((i * 37) % 1000) * 0.01f;
  many[500] = std::numeric_limits<float>::quiet_NaN();
  auto [lo2, hi2] = computeMinMax(many.data(), int64_t(many.size()));
  EXPECT_EQ(lo2, 0.f);
  EXPECT_EQ(hi2, 9.99f);
}

// The extremes are found wherever they sit: in any lane of a chunk, in a chunk's tail, first
// or last, beside NaNs, for counts below and above one value per chunk.
TEST(HighlightsMinMax, ExtremesAnywhereAmongNaNs) {
  for (const int64_t count : {int64_t(5), int64_t(63), int64_t(64 * 8 + 7), int64_t(1037)}) {
    for (int64_t at = 0; at < count; at += (count > 70 ? 13 : 1)) {
      if (count - 1 - at == at) continue;
      std::vector<float> v(static_cast<size_t>(count));
      for (int64_t i = 0; i < count; ++i) v[size_t(i)] = (i % 11 == 3) ? std::nanf("") : 0.5f + 0.001f * float(i % 7);
      v[size_t(at)] = 7.f;
      v[size_t(count - 1 - at)] = -3.f;
      const auto [lo, hi] = computeMinMax(v.data(), count);
      EXPECT_EQ(lo, -3.f) << count << " " << at;
      EXPECT_EQ(hi, 7.f) << count << " " << at;
    }
  }
}

}  // namespace

namespace layerref {

// The layers as they were made before both directions shared their smoothing: a base copy per
// direction, smoothed on its own, then turned into the ratio pass by pass.
constexpr float kRatioOffset = 1.52590e-4f;
constexpr float kRadiusPerWidth = 0.022460938f;
inline float pos(float v) { return std::max(0.f, v); }
inline float luma(const PixelRGB<float>& p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; }

ImageRGBPtr highlightLayer(const ImageRGB& s, float scale, float whiteLevel, float x) {
  const float white = (whiteLevel > 0.f ? whiteLevel : 1.f) * 1.5f;
  ImageRGBPtr ratio = ImageRGB::copyOf(s);
  HighlightsShadowsDevelop::highlightBase(*ratio, scale, white, x);
  for (int64_t i = 0; i < s.pixelCount(); ++i) {
    PixelRGB<float>& b = ratio->data[i];
    const PixelRGB<float>& c = s.data[i];
    b = {(pos(b.r) + kRatioOffset) / (pos(c.r) + kRatioOffset), (pos(b.g) + kRatioOffset) / (pos(c.g) + kRatioOffset),
         (pos(b.b) + kRatioOffset) / (pos(c.b) + kRatioOffset)};
  }
  return ratio;
}

ImagePlanePtr shadowLayer(const ImageRGB& s, float scale, float x) {
  ImagePlanePtr ratio = ImagePlane::create(s.size(), kColourSpaceNone);
  float* plane = ratio->data;
  const int64_t n = s.pixelCount();
  if (n == 0) return ratio;
  for (int64_t i = 0; i < n; ++i) plane[i] = pos(luma(s.data[i]));
  fastGuidedFilter(plane, plane, s.width, s.height, float(s.width) * kRadiusPerWidth * scale,
                   (std::fabs(x) * 2.5f + 1.f) * 0.04f);
  const float block[2] = {std::numeric_limits<float>::min(), 1.f - (1.f - 0.65f * x)};
  const grfx::curve_t curve(grfx::selfPowerShape, block);
  for (int64_t i = 0; i < n; ++i) {
    PixelRGB<float> c = s.data[i];
    const float b = plane[i];
    if (b > std::numeric_limits<float>::min())
      c = HighlightsShadowsDevelop::luminanceReplaced(c, pos(luma(c)) * curve.lookup(b));
    const PixelRGB<float> base{pos(c.r), pos(c.g), pos(c.b)};
    plane[i] = (pos(luma(base)) + kRatioOffset) / (pos(luma(s.data[i])) + kRatioOffset);
  }
  return ratio;
}

template <class Image>
bool sameBits(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.colourSpace == b.colourSpace && a.stage == b.stage &&
         std::memcmp(a.data, b.data, sizeof(*a.data) * std::size_t(a.pixelCount())) == 0;
}

}  // namespace layerref

// Sizes around the guided filter's 4:1 reduction and the parallel grain, samples below 0 and
// above the white level, and a large scale that widens the radius past the picture.
TEST(HighlightsLayers, SharedSmoothingGivesTheFormerLayersBitForBit) {
  struct Case {
    int32_t w, h;
    float scale, white;
  };
  const Case cases[] = {{1, 1, 1.f, 1.f}, {3, 5, 4.f, 1.f},     {7, 2, 1.f, 0.f},
                        {61, 37, 1.f, 2.5f}, {256, 129, 0.5f, 1.f}, {300, 200, 20.f, 1.2f}};
  for (const Case& c : cases) {
    std::mt19937 rng(uint32_t(c.w * 131 + c.h));
    std::uniform_real_distribution<float> d(-0.2f, 2.f);
    const ImageRGBPtr s = ImageRGB::create(_Size_int{c.w, c.h}, kColourSpaceWorking);
    s->stage = 3;
    for (int64_t i = 0; i < s->pixelCount(); ++i) s->data[i] = {d(rng), d(rng) * 0.8f, d(rng) * 0.6f};
    const auto colour = HighlightsShadowsDevelop::highlightLayers(*s, c.scale, c.white);
    const auto gray = HighlightsShadowsDevelop::shadowLayers(*s, c.scale);
    const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
    EXPECT_TRUE(layerref::sameBits(*colour.raising, *layerref::highlightLayer(*s, c.scale, c.white, 1.f))) << at;
    EXPECT_TRUE(layerref::sameBits(*colour.lowering, *layerref::highlightLayer(*s, c.scale, c.white, -1.f))) << at;
    EXPECT_TRUE(layerref::sameBits(*gray.raising, *layerref::shadowLayer(*s, c.scale, 0.5f))) << at;
    EXPECT_TRUE(layerref::sameBits(*gray.lowering, *layerref::shadowLayer(*s, c.scale, -0.5f))) << at;
    // One direction alone has the same bits and leaves the other layer empty.
    using D = HighlightsShadowsDevelop::Directions;
    const auto up = HighlightsShadowsDevelop::highlightLayers(*s, c.scale, c.white, D::raising);
    const auto down = HighlightsShadowsDevelop::shadowLayers(*s, c.scale, D::lowering);
    ASSERT_TRUE(up.raising && !up.lowering && down.lowering && !down.raising) << at;
    EXPECT_TRUE(layerref::sameBits(*up.raising, *colour.raising)) << at;
    EXPECT_TRUE(layerref::sameBits(*down.lowering, *gray.lowering)) << at;
    // A single layer goes into the picture given for it; a pair, or s itself, never does.
    const ImageRGBPtr into = ImageRGB::create(s->size(), PixelRGB<float>{-9.f, -9.f, -9.f}, kColourSpaceNone);
    const auto placed = HighlightsShadowsDevelop::highlightLayers(*s, c.scale, c.white, D::lowering, into);
    EXPECT_EQ(placed.lowering, into) << at;
    EXPECT_TRUE(layerref::sameBits(*into, *colour.lowering)) << at;
    EXPECT_NE(HighlightsShadowsDevelop::highlightLayers(*s, c.scale, c.white, D::both, into).lowering, into) << at;
    EXPECT_NE(HighlightsShadowsDevelop::highlightLayers(*s, c.scale, c.white, D::raising, s).raising, s) << at;
  }
}

// Uncached lookups make only the layer the owner's amount reads; cached ones keep the pair.
TEST(HighlightsLayers, CachingOffMakesOnlyTheLayerOfTheAmount) {
  const ImageRGBPtr s = gradient(20, 12);
  struct Case {
    float amount;
    bool caching, raising, lowering;
  };
  for (const Case c : {Case{0.4f, false, true, false}, Case{-0.4f, false, false, true}, Case{0.f, false, false, true},
                       Case{0.4f, true, true, true}}) {
    Highlights h;
    h.highlightsAmount = c.amount;
    h.shadowsAmount = c.amount;
    h.highlightList.setCachingEnabled(c.caching);
    h.shadowList.setCachingEnabled(c.caching);
    const auto colour = h.getColourLayer(key(1), {&h, 1.f, s}).get();
    const auto gray = h.getGrayLayer(key(1), {&h, 1.f, s}).get();
    EXPECT_EQ(bool(colour.raising), c.raising) << c.amount << c.caching;
    EXPECT_EQ(bool(colour.lowering), c.lowering) << c.amount << c.caching;
    EXPECT_EQ(bool(gray.raising), c.raising) << c.amount << c.caching;
    EXPECT_EQ(bool(gray.lowering), c.lowering) << c.amount << c.caching;
  }
}
