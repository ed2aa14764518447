// The BMP encoder of the strength steps and the bookkeeping of slideImageMap.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineState.h"
#include "engine/processing/render/StepImages.h"
#include "tests/engine/processing/render/RenderTestSupport.h"

namespace xkral {
namespace {

using namespace rendertest;

struct BmpCase {
  int32_t width;
  int32_t height;
  int64_t stride;
  int64_t fileSize;
};

class BmpSizes : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpSizes, HeaderAndPaddingFollowTheWidth) {
  const BmpCase c = GetParam();
  EXPECT_EQ(bmpRowStride(c.width), c.stride);
  EXPECT_EQ(bmpFileSize(c.width, c.height), c.fileSize);
  auto img = gradient(c.width, c.height);
  unsigned char* bmp = makeBmpImage(img->data, c.width, c.height);
  EXPECT_EQ(bmpProblem(bmp, c.width, c.height), "");
  // Padding bytes at the end of every row are zero.
  for (int32_t y = 0; y < c.height; ++y)
    for (int64_t i = 3 * int64_t(c.width); i < c.stride; ++i) ASSERT_EQ(bmp[54 + y * c.stride + i], 0);
  std::free(bmp);
}

INSTANTIATE_TEST_SUITE_P(Widths, BmpSizes,
                         ::testing::Values(BmpCase{1, 1, 4, 58}, BmpCase{2, 3, 8, 78}, BmpCase{3, 2, 12, 78},
                                           BmpCase{5, 4, 16, 118}, BmpCase{1000, 667, 3000, 2001054}));

TEST(StepBmp, PixelsAreBottomUpBgrTruncated) {
  auto img = ImageRGB::create({2, 2}, kColourSpaceSRGB);
  img->at(0, 0) = {1.0f, 0.5f, 0.0f};
  img->at(1, 0) = {0.999f, 0.25f, 0.1f};
  img->at(0, 1) = {1.7f, -0.3f, std::numeric_limits<float>::quiet_NaN()};  // limited to 0..1
  img->at(1, 1) = {0.2f, 0.4f, 0.6f};
  unsigned char* bmp = makeBmpImage(img->data, 2, 2);
  ASSERT_EQ(bmpProblem(bmp, 2, 2), "");
  // The first stored row is the image's last row: blue, green, red, then two padding bytes.
  const std::vector<int> firstRow(bmp + 54, bmp + 54 + 8);
  EXPECT_EQ(firstRow, (std::vector<int>{0, 0, 255, 153, 102, 51, 0, 0}));
  const Bgr topLeft = bmpPixel(bmp, 0, 0);
  EXPECT_EQ(topLeft.r, 255);
  EXPECT_EQ(topLeft.g, 127);
  EXPECT_EQ(topLeft.b, 0);
  const Bgr topRight = bmpPixel(bmp, 1, 0);
  EXPECT_EQ(topRight.r, 254);
  EXPECT_EQ(topRight.g, 63);
  EXPECT_EQ(topRight.b, 25);
  std::free(bmp);
}

TEST(StepBmp, NoPixelsIsAnError) {
  auto img = gradient(2, 2);
  EXPECT_THROW(makeBmpImage(img->data, 0, 2), EngineError);
  EXPECT_THROW(makeBmpImage(img->data, 2, -1), EngineError);
  EXPECT_THROW(makeBmpImage(nullptr, 2, 2), EngineError);
}

class SlideMap : public ::testing::Test {
protected:
  void SetUp() override { resetEngineState(); }
  void TearDown() override { resetEngineState(); }
  SlideImageMap& map() { return engineState().slideImageMap; }
  static unsigned char* block() { return static_cast<unsigned char*>(std::malloc(8)); }
};

TEST_F(SlideMap, StrengthIsLimitedToItsMeaningfulTenths) {
  EXPECT_EQ(clampStrengthTenths(-15), 0);
  EXPECT_EQ(clampStrengthTenths(7), 7);
  EXPECT_EQ(clampStrengthTenths(25), 10);
  // Every strength key stays clear of the step keys 0 to 10.
  for (int32_t tenths : {-1000, -15, -10, -1, 0, 7, 10, 11, 1000}) {
    const int32_t key = strengthKeyFor(tenths);
    EXPECT_FALSE(isStepKey(key)) << tenths;
    EXPECT_GE(key, 20);
    EXPECT_LE(key, 30);
  }
}

TEST_F(SlideMap, ReplacingTheStrengthKeyDropsStrayKeysAndKeepsSteps) {
  map()[3] = block();
  map()[27] = nullptr;  // the previous run's strength key
  // Look-ups of steps that were never rendered record them with null.
  EXPECT_EQ(slideImage(50), nullptr);
  EXPECT_EQ(slideImage(-4), nullptr);
  map()[99] = block();  // an image under a key that is no step is freed, not leaked
  replaceStrengthKey(map(), strengthKeyFor(4));
  std::vector<int32_t> keys;
  for (const auto& e : map()) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<int32_t>{3, 24}));
  EXPECT_NE(map()[3], nullptr);
  EXPECT_FLOAT_EQ(strengthFromMap(map(), -1.0f), 0.4f);
}

TEST_F(SlideMap, FinalStrengthComesFromTheStrengthKeyOnly) {
  EXPECT_FLOAT_EQ(strengthFromMap(map(), 0.5f), 0.5f);  // no strength key: the layer's own
  reserveStepKeys(map());
  EXPECT_TRUE(allStepKeysPresent(map()));
  EXPECT_FLOAT_EQ(strengthFromMap(map(), 0.5f), 0.5f);  // step keys carry no strength
  map()[27] = nullptr;
  EXPECT_FLOAT_EQ(strengthFromMap(map(), 0.5f), 0.7f);
  map()[20] = nullptr;
  map().erase(27);
  EXPECT_FLOAT_EQ(strengthFromMap(map(), 0.5f), 0.0f);
}

TEST_F(SlideMap, EraseAndReserveSteps) {
  map()[0] = block();
  map()[10] = block();
  map()[30] = nullptr;
  eraseStepImages(map());
  ASSERT_EQ(map().size(), 1u);
  EXPECT_EQ(map().begin()->first, 30);
  EXPECT_FALSE(allStepKeysPresent(map()));
  map()[5] = block();
  reserveStepKeys(map());
  EXPECT_EQ(map().size(), 12u);
  EXPECT_NE(map()[5], nullptr);  // present images are kept
  EXPECT_EQ(map()[6], nullptr);
}

}  // namespace
}  // namespace xkral
