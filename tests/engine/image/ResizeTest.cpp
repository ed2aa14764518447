// Resampling: method choice, results of every method, the subsampler, the buffer operations
// and the swscale path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/image/Resize.h"

using namespace xkral;

namespace {

std::vector<float> constantBlock(_Size_int s, int channels, float v) {
  return std::vector<float>(std::size_t(s.width) * s.height * channels, v);
}

}  // namespace

struct MethodCase {
  const char* name;
  _Size_int source, target;
  int channels;
  bool smooth;
  _Rect_int rect;
  ResizeMethod expected;
};

class ResizeMethodChoice : public ::testing::TestWithParam<MethodCase> {};

TEST_P(ResizeMethodChoice, FollowsDirectionChannelsSmoothingAndRect) {
  const MethodCase& c = GetParam();
  EXPECT_EQ(chooseResizeMethod(c.source, c.target, c.channels, c.smooth, c.rect), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeMethodChoice,
    ::testing::Values(
        MethodCase{"rgbReduction", {4000, 3000}, {1000, 750}, 3, true, kWholeImage, kResizeSuperSampling},
        MethodCase{"planeReduction", {4000, 3000}, {1000, 750}, 1, true, kWholeImage, kResizeNearest},
        MethodCase{"unsmoothedReduction", {4000, 3000}, {1000, 750}, 3, false, kWholeImage, kResizeNearest},
        MethodCase{"largeRectReduction", {4000, 3000}, {1000, 750}, 3, true, {0, 0, 2000, 1500}, kResizeSuperSampling},
        MethodCase{"smallRectToLargerTarget", {4000, 3000}, {1000, 1000}, 3, true, {100, 100, 500, 500}, kResizeLanczos},
        MethodCase{"sameSize", {640, 480}, {640, 480}, 3, true, kWholeImage, kResizeSuperSampling},
        MethodCase{"smoothEnlargement", {10, 10}, {20, 20}, 3, true, kWholeImage, kResizeLanczos},
        MethodCase{"planeEnlargement", {10, 10}, {20, 20}, 1, true, kWholeImage, kResizeLanczos},
        MethodCase{"enlargeOneDimension", {100, 10}, {50, 20}, 3, true, kWholeImage, kResizeLanczos},
        MethodCase{"unsmoothedEnlargement", {10, 10}, {20, 20}, 3, false, kWholeImage, kResizeNone}),
    [](const auto& info) { return std::string(info.param.name); });

class ResizeConstant : public ::testing::TestWithParam<std::tuple<ResizeMethod, int>> {};

// A constant image stays constant whatever the method, the direction and the rectangle.
TEST_P(ResizeConstant, StaysConstant) {
  const auto [method, channels] = GetParam();
  struct {
    _Size_int s, t;
    _Rect_int rect;
  } cases[] = {{{37, 23}, {10, 7}, kWholeImage}, {{37, 23}, {5, 3}, {3, 4, 20, 10}}, {{8, 8}, {8, 8}, {1, 1, 6, 6}},
               {{1, 1}, {1, 1}, kWholeImage},   {{5, 4}, {13, 11}, kWholeImage},    {{1, 1}, {7, 3}, kWholeImage}};
  for (const auto& c : cases) {
    const bool enlarges = c.t.width > (isWholeImage(c.rect) ? c.s.width : c.rect.width) ||
                          c.t.height > (isWholeImage(c.rect) ? c.s.height : c.rect.height);
    const std::vector<float> src = constantBlock(c.s, channels, 0.625f);
    std::vector<float> dst = constantBlock(c.t, channels, -1.0f);
    const bool ok = ippResize(src.data(), c.s, dst.data(), c.t, channels, method, c.rect);
    if (method == kResizeSuperSampling && enlarges) {
      EXPECT_FALSE(ok);  // area averaging only reduces
      continue;
    }
    ASSERT_TRUE(ok);
    for (float v : dst) ASSERT_NEAR(v, 0.625f, 1e-5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, ResizeConstant,
                         ::testing::Combine(::testing::Values(kResizeNearest, kResizeSuperSampling, kResizeLanczos),
                                            ::testing::Values(1, 3)));

TEST(Resize, SuperSamplingAveragesKnownPattern) {
  // 1-pixel stripes of 0 and 1 reduce by 2 to 0.5; 2 × 2 blocks reduce to their own values.
  std::vector<float> stripes(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) stripes[y * 8 + x] = float(x % 2);
  std::vector<float> half(4 * 2);
  ASSERT_TRUE(ippResize(stripes.data(), {8, 4}, half.data(), {4, 2}, 1, kResizeSuperSampling, kWholeImage));
  for (float v : half) EXPECT_FLOAT_EQ(v, 0.5f);

  std::vector<float> blocks(4 * 4 * 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) blocks[(y * 4 + x) * 3 + c] = float((y / 2) * 2 + x / 2) + 0.1f * c;
  std::vector<float> out(2 * 2 * 3);
  ASSERT_TRUE(ippResize(blocks.data(), {4, 4}, out.data(), {2, 2}, 3, kResizeSuperSampling, kWholeImage));
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[i * 3 + c], float(i) + 0.1f * c);

  // A reduction by 3/2: every target pixel averages one whole and one half source pixel.
  const std::vector<float> ramp = {0, 1, 2, 3, 4, 5};
  std::vector<float> four(4);
  ASSERT_TRUE(ippResize(ramp.data(), {6, 1}, four.data(), {4, 1}, 1, kResizeSuperSampling, kWholeImage));
  const float expected[4] = {(0 + 0.5f * 1) / 1.5f, (0.5f * 1 + 2) / 1.5f, (3 + 0.5f * 4) / 1.5f, (0.5f * 4 + 5) / 1.5f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(four[i], expected[i], 1e-5f);
}

TEST(Resize, RectangleIsSampled) {
  // Column index as value; a 2× reduction of columns [4, 12) gives the mean of column pairs.
  std::vector<float> src(16 * 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) src[y * 16 + x] = float(x);
  std::vector<float> dst(4);
  ASSERT_TRUE(ippResize(src.data(), {16, 2}, dst.data(), {4, 1}, 1, kResizeSuperSampling, {4, 0, 8, 2}));
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(dst[i], 4.5f + 2.0f * i);
  ASSERT_TRUE(ippResize(src.data(), {16, 2}, dst.data(), {4, 1}, 1, kResizeNearest, {4, 0, 8, 2}));
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(dst[i], 5.0f + 2.0f * i);  // centre of each pair
}

TEST(Resize, LanczosUpscaleKeepsRampAndExactAtSameSize) {
  std::vector<float> ramp(32);
  for (int x = 0; x < 32; ++x) ramp[x] = float(x) / 31.0f;
  std::vector<float> up(64);
  ASSERT_TRUE(ippResize(ramp.data(), {32, 1}, up.data(), {64, 1}, 1, kResizeLanczos, kWholeImage));
  for (int x = 1; x < 64; ++x) EXPECT_GE(up[x], up[x - 1] - 1e-6f) << x;  // monotone
  for (int x = 4; x < 60; ++x) EXPECT_NEAR(up[x], ((x + 0.5f) / 2.0f - 0.5f) / 31.0f, 2e-3f) << x;
  // Replicated border: the ends stay at the ramp's ends (up to the kernel's small ringing).
  EXPECT_NEAR(up[0], 0.0f, 5e-3f);
  EXPECT_NEAR(up[63], 1.0f, 5e-3f);

  // A sub-rectangle rendered at its own size is the rectangle itself.
  std::vector<float> out(8);
  ASSERT_TRUE(ippResize(ramp.data(), {32, 1}, out.data(), {8, 1}, 1, kResizeLanczos, {10, 0, 8, 1}));
  for (int x = 0; x < 8; ++x) EXPECT_NEAR(out[x], ramp[10 + x], 1e-6f);
}

TEST(Resize, IppResizeRejectsBadArguments) {
  std::vector<float> src = constantBlock({10, 10}, 3, 0.5f);
  std::vector<float> dst = constantBlock({5, 5}, 3, -1.0f);
  EXPECT_FALSE(ippResize(src.data(), {10, 10}, dst.data(), {5, 5}, 3, kResizeNearest, {-1, 0, 5, 5}));
  EXPECT_FALSE(ippResize(src.data(), {10, 10}, dst.data(), {5, 5}, 3, kResizeNearest, {6, 6, 5, 5}));
  EXPECT_FALSE(ippResize(src.data(), {10, 10}, dst.data(), {5, 5}, 3, kResizeNearest, {2, 2, 0, 5}));
  EXPECT_FALSE(ippResize(src.data(), {10, 10}, dst.data(), {5, 5}, 2, kResizeNearest, kWholeImage));
  EXPECT_FALSE(ippResize(src.data(), {10, 10}, dst.data(), {5, 5}, 3, ResizeMethod(2), kWholeImage));
  EXPECT_FALSE(ippResize(src.data(), {10, 10}, dst.data(), {5, 5}, 3, kResizeNone, kWholeImage));
  for (float v : dst) EXPECT_EQ(v, -1.0f);

  // Equal sizes with the whole source: a plain copy.
  std::vector<float> same = constantBlock({10, 10}, 3, 0.0f);
  src[17] = 0.9f;
  ASSERT_TRUE(ippResize(src.data(), {10, 10}, same.data(), {10, 10}, 3, ResizeMethod(99), kWholeImage));
  EXPECT_EQ(same, src);
}

TEST(Resize, SubsamplerSteps) {
  // Unsmoothed enlargement: steps 0, every pixel is the source's first.
  std::vector<float> src(10 * 10 * 3);
  for (size_t i = 0; i < src.size(); ++i) src[i] = float(i);
  std::vector<float> big(20 * 20 * 3, -1.0f);
  resampleImage(src.data(), {10, 10}, big.data(), {20, 20}, 3, false, kWholeImage);
  for (size_t i = 0; i < big.size(); ++i) ASSERT_EQ(big[i], float(i % 3));

  // 7 → 3: step (int)(7/3) = 2, reads columns 0, 2, 4 of rows 0, 2, 4.
  std::vector<float> plane(7 * 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) plane[y * 7 + x] = float(10 * y + x);
  std::vector<float> small(9);
  ASSERT_TRUE(nearestResizePlane(plane.data(), {7, 7}, small.data(), {3, 3}));
  const float expected[9] = {0, 2, 4, 20, 22, 24, 40, 42, 44};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(small[i], expected[i]);

  // An empty source gives a defined black target instead of a read outside it.
  std::vector<float> out(4 * 3, -1.0f);
  ASSERT_TRUE(nearestResizeRgb(nullptr, {0, 0}, out.data(), {2, 2}));
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(Resize, FallsBackToSubsamplerWhenTheMethodFails) {
  // A rectangle outside the source makes the chosen method fail; the subsampler fills all.
  std::vector<float> src(8 * 8 * 3, 0.25f);
  src[0] = src[1] = src[2] = 0.75f;
  std::vector<float> dst(4 * 4 * 3, -1.0f);
  resampleImage(src.data(), {8, 8}, dst.data(), {4, 4}, 3, true, {4, 4, 8, 8});
  EXPECT_EQ(dst[0], 0.75f);
  for (size_t i = 3; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0.25f);
}

TEST(Resize, BufferOperations) {
  auto img = ImageRGB::create({40, 30}, PixelRGB<float>{0.5f, 0.25f, 0.125f}, kColourSpaceProPhoto);
  img->stage = kStageReduced;
  img->at(3, 3) = {1, 1, 1};

  for (_Size_int s : {kNativeSize, _Size_int{40, 30}}) {
    auto copy = img->resized(s, {5, 5, 2, 2}, true);  // the rectangle is not applied
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->data, img->data);
    EXPECT_EQ(copy->width, 40);
    EXPECT_EQ(copy->stage, kStageReduced);
    EXPECT_EQ(copy->at(3, 3).r, 1.0f);
  }
  auto small = img->resized({20, 15}, kWholeImage, true);
  EXPECT_EQ(small->width, 20);
  EXPECT_EQ(small->height, 15);
  EXPECT_EQ(small->colourSpace, kColourSpaceProPhoto);
  EXPECT_EQ(small->stage, kStageComplete);
  EXPECT_NEAR(small->at(1, 1).r, (3 * 0.5f + 1.0f) / 4.0f, 1e-6f);  // area average
  EXPECT_NEAR(small->at(10, 10).g, 0.25f, 1e-6f);

  // Into a target of the requested size: same block, own colour space, source's stage.
  auto target = ImageRGB::create({20, 15}, kColourSpaceSRGB);
  const auto* block = target->data;
  img->resampleInto(target, {20, 15}, kWholeImage);
  EXPECT_EQ(target->data, block);
  EXPECT_EQ(target->colourSpace, kColourSpaceSRGB);
  EXPECT_EQ(target->stage, kStageReduced);
  EXPECT_NEAR(target->at(10, 10).b, 0.125f, 1e-6f);
  // Of another size, or none: a new buffer in the source's colour space.
  img->resampleInto(target, {10, 10}, kWholeImage);
  EXPECT_EQ(target->width, 10);
  EXPECT_EQ(target->colourSpace, kColourSpaceProPhoto);
  ImageRGBPtr none;
  img->resampleInto(none, {4, 4}, kWholeImage);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->stage, kStageReduced);

  // Planes are reduced by nearest neighbour.
  auto mask = makeFilledPlane({4, 4}, 0.0f);
  mask->data[5] = 1.0f;  // (1, 1)
  auto halfMask = mask->resizedPlane({2, 2}, kWholeImage);
  EXPECT_EQ(halfMask->colourSpace, kColourSpaceNone);
  EXPECT_EQ(halfMask->data[0], 1.0f);  // nearest: the centre of (0..1, 0..1) is pixel (1, 1)
  EXPECT_EQ(halfMask->data[3], 0.0f);
  auto sameMask = mask->resizedPlane(kNativeSize, kWholeImage);
  EXPECT_NE(sameMask->data, mask->data);
  EXPECT_EQ(sameMask->data[5], 1.0f);
}

TEST(Resize, SwscaleQuantisesAndScales) {
  const _Size_int s{16, 8};
  std::vector<float> src(std::size_t(s.width) * s.height * 3);
  for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 7) % 64) / 63.0f;
  std::vector<float> same(src.size(), -1.0f);
  ASSERT_TRUE(resizeRgbFloatSws(src.data(), s, same.data(), s));
  for (size_t i = 0; i < src.size(); ++i) {
    const float steps = same[i] * 255.0f;
    ASSERT_NEAR(steps, std::round(steps), 1e-3f);            // multiples of 1/255
    ASSERT_NEAR(same[i], src[i], 1.0f / 255.0f + 1e-6f) << i;  // truncated once
  }

  // A constant colour stays about the same colour through the swapped-channel round trip
  // (the scaler works internally in its own luma/chroma form: a few steps of 255).
  std::vector<float> flat(64 * 48 * 3);
  for (size_t i = 0; i < flat.size(); i += 3) {
    flat[i] = 0.8f;
    flat[i + 1] = 0.4f;
    flat[i + 2] = 0.2f;
  }
  constexpr float kSwsDrift = 4.0f / 255.0f;
  std::vector<float> small(16 * 12 * 3);
  ASSERT_TRUE(resizeRgbFloatSws(flat.data(), {64, 48}, small.data(), {16, 12}));
  for (size_t i = 0; i < small.size(); i += 3) {
    ASSERT_NEAR(small[i], float(int(0.8f * 255)) / 255.0f, kSwsDrift);
    ASSERT_NEAR(small[i + 1], float(int(0.4f * 255)) / 255.0f, kSwsDrift);
    ASSERT_NEAR(small[i + 2], float(int(0.2f * 255)) / 255.0f, kSwsDrift);
  }

  std::vector<float> untouched(12, -1.0f);
  EXPECT_FALSE(resizeRgbFloatSws(src.data(), s, untouched.data(), {0, 2}));
  EXPECT_FALSE(resizeRgbFloatSws(nullptr, s, untouched.data(), {2, 2}));
  for (float v : untouched) EXPECT_EQ(v, -1.0f);
}

// The vector loops give the bits of the one-value-at-a-time loops: reductions and enlargements
// of noise with zeros of both signs, infinities and NaN, widths on both sides of a vector,
// rectangles, one and three channels.
TEST(Resize, VectorLoopsGiveThePlainLoopsBits) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-0.25f, 1.25f);
  const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-42f};
  struct Case {
    _Size_int s, t;
    _Rect_int rect;
  };
  const Case cases[] = {{{403, 301}, {192, 143}, kWholeImage}, {{4032, 9}, {1440, 4}, kWholeImage},
                        {{37, 23}, {10, 7}, kWholeImage},      {{37, 23}, {5, 3}, {3, 4, 20, 10}},
                        {{9, 9}, {17, 13}, kWholeImage},       {{1, 1}, {1, 1}, {0, 0, 1, 1}},
                        {{2, 2}, {1, 1}, kWholeImage},         {{64, 64}, {64, 63}, {0, 0, 64, 64}}};
  for (int channels : {1, 3}) {
    for (const Case& c : cases) {
      std::vector<float> src(std::size_t(c.s.width) * c.s.height * channels);
      for (float& v : src) v = random() % 17 == 0 ? specials[random() % 6] : value(random);
      for (ResizeMethod method : {kResizeSuperSampling, kResizeLanczos, kResizeNearest}) {
        std::vector<float> ours = constantBlock(c.t, channels, -7.0f), plain = ours;
        const bool done = ippResize(src.data(), c.s, ours.data(), c.t, channels, method, c.rect);
        ASSERT_EQ(done, ippResizePlain(src.data(), c.s, plain.data(), c.t, channels, method, c.rect));
        // Every value the same bits; a NaN stays a NaN (which of two NaNs a sum passes on
        // depends on the order the compiler gives its operands, so its sign is no one's).
        std::size_t differ = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
          if (!(std::isnan(ours[i]) && std::isnan(plain[i])) && std::memcmp(&ours[i], &plain[i], sizeof(float)) != 0) ++differ;
        EXPECT_EQ(differ, 0u) << c.s.width << " x " << c.s.height << " -> " << c.t.width << " x " << c.t.height << ", "
                              << channels << " channels, method " << method;
      }
    }
  }
}
