// Image buffers: construction, deep copies, crops, copyTo and clamping.
#include <gtest/gtest.h>

#include <malloc.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/image/ByteConversion.h"
#include "engine/image/ImageData.h"
#include "engine/parallel/Parallel.h"

using namespace xkral;

namespace {

// A w × h image whose pixel (x, y) is (x, y, 7) so every copy can be checked for position.
ImageRGBPtr coordinateImage(int32_t w, int32_t h, int32_t colourSpace = kColourSpaceWorking) {
  // Small whole numbers are exact in float, so the checks can compare with equality instead of a
  // tolerance.
  auto img = ImageRGB::create({w, h}, colourSpace);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img->at(x, y) = {float(x), float(y), 7.0f};
  return img;
}

// Pixel (0, 0) of img must hold the source's pixel (x0, y0). The loops take their bounds from img,
// so an image that is too small or empty passes: callers check the size themselves. A failed
// ASSERT leaves only this helper, not the test that called it.
void expectCoordinates(const ImageRGB& img, int32_t x0, int32_t y0) {
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) {
      ASSERT_EQ(img.at(x, y).r, float(x0 + x)) << x << "," << y;
      ASSERT_EQ(img.at(x, y).g, float(y0 + y)) << x << "," << y;
    }
}

}  // namespace

TEST(ImageData, ConstructionSetsFieldsAndStageComplete) {
  auto filled = ImageRGB::create({3, 2}, PixelRGB<float>{0.1f, 0.2f, 0.3f}, kColourSpaceSRGB);
  EXPECT_EQ(filled->width, 3);
  EXPECT_EQ(filled->height, 2);
  EXPECT_EQ(filled->colourSpace, kColourSpaceSRGB);
  EXPECT_EQ(filled->stage, kStageComplete);
  EXPECT_EQ(filled->pixelCount(), 6);
  for (int64_t i = 0; i < filled->pixelCount(); ++i) {
    EXPECT_EQ(filled->data[i].r, 0.1f);
    EXPECT_EQ(filled->data[i].b, 0.3f);
  }
  const _Rect_int b = filled->bounds();
  EXPECT_TRUE(sameRect(b, _Rect_int{0, 0, 3, 2}));
  static_assert(sizeof(PixelRGB<float>) == 12, "twelve bytes a pixel");
}

// A stop that ends the fill or the copy of a picture throws out of its constructor, and the
// block goes with it: a constructor that throws runs no destructor.
TEST(ImageData, AFillOrACopyEndedByAStopFreesItsBlock) {
  const ImagePlane source({2048, 2048}, 0.5f, kColourSpaceNone);  // 16 MB
  // Adds the bytes in use inside the heap to those in blocks mapped on their own, so a plane is
  // counted whichever way malloc served it.
  const auto inUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return std::int64_t(m.uordblks + m.hblkhd);
  };
  for (const bool copy : {false, true}) {
    // Used only where the allocator's counts are checked, hence maybe_unused. A lost plane would
    // add 16 MB, far over the 1 MB of leeway that the check leaves for other allocations.
    [[maybe_unused]] const std::int64_t before = inUse();
    bool cancelled = false;
    // A context stays cancelled once it is stopped, so each round takes a new one.
    tbb::task_group_context stopped;
    // The one-element range runs the body once, as a task that belongs to the context. That lets
    // code called from the body see the stop.
    tbb::parallel_for(tbb::blocked_range<int>(0, 1), [&](const tbb::blocked_range<int>&) {
      // Cancelling does not interrupt a body that is already running, so the constructor below
      // still starts, in a group that is already stopped.
      stopped.cancel_group_execution();
      try {
        if (copy) {
          const ImagePlane plane(source);
        } else {
          const ImagePlane plane({2048, 2048}, 1.0f, kColourSpaceNone);
        }
      } catch (const WorkCancelled&) {
        // Caught inside the body, so that the exception does not travel through parallel_for.
        cancelled = true;
      }
    }, stopped);
    // Without this the memory check would prove nothing: a plane that was finished normally is
    // freed by its destructor.
    EXPECT_TRUE(cancelled) << (copy ? "copy" : "fill");
#if !defined(__SANITIZE_ADDRESS__)
    // The instrumented build's allocator counts elsewhere; its leak check at exit covers it.
    EXPECT_LT(inUse() - before, std::int64_t(1) << 20) << (copy ? "copy" : "fill");
#endif
  }
}

TEST(ImageData, EmptyAndNegativeSizesHaveNoBlock) {
  // The negative width must come out as zero or more, not be stored as it is.
  for (_Size_int s : {_Size_int{0, 0}, _Size_int{0, 5}, _Size_int{-3, 4}}) {
    auto img = ImageRGB::create(s, kColourSpaceSRGB);
    EXPECT_GE(img->width, 0);
    EXPECT_GE(img->height, 0);
    EXPECT_EQ(img->pixelCount(), 0);
    EXPECT_EQ(img->data, nullptr);
    auto copy = ImageRGB::copyOf(*img);
    EXPECT_EQ(copy->pixelCount(), 0);
    EXPECT_EQ(img->crop(kWholeImage)->pixelCount(), 0);  // the whole of nothing is a copy
    EXPECT_EQ(img->crop({0, 0, 1, 1}), nullptr);
    // There is no block here, so this must return without touching data.
    img->clamp01();
  }
}

TEST(ImageData, CopyIsDeepAndKeepsStage) {
  auto img = coordinateImage(4, 3);
  // Differs from the complete stage that a new image starts with, so a copy that forgets the stage
  // is noticed.
  img->stage = kStageReduced;
  auto copy = ImageRGB::copyOf(*img);
  EXPECT_NE(copy->data, img->data);
  EXPECT_EQ(copy->stage, kStageReduced);
  EXPECT_EQ(copy->colourSpace, kColourSpaceWorking);
  img->at(0, 0).r = 99.0f;
  EXPECT_EQ(copy->at(0, 0).r, 0.0f);
  expectCoordinates(*copy, 0, 0);
}

// When empty is set, crop must return a null pointer and expected is not looked at.
struct CropCase {
  const char* name;
  _Rect_int rect;
  bool empty;
  _Rect_int expected;  // the part of the 6 × 5 source the result holds
};

class ImageCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(ImageCrop, CopiesTheRightPart) {
  const CropCase& c = GetParam();
  auto src = coordinateImage(6, 5);
  src->stage = kStageReduced;
  auto out = src->crop(c.rect);
  if (c.empty) {
    EXPECT_EQ(out, nullptr);
    return;
  }
  ASSERT_NE(out, nullptr);
  // Even a crop to the whole image is a new object with its own block, never the source handed
  // back.
  EXPECT_NE(out.get(), src.get());
  EXPECT_NE(out->data, src->data);
  EXPECT_EQ(out->width, c.expected.width);
  EXPECT_EQ(out->height, c.expected.height);
  EXPECT_EQ(out->stage, kStageReduced);
  EXPECT_EQ(out->colourSpace, kColourSpaceWorking);
  expectCoordinates(*out, c.expected.x, c.expected.y);
}

// The source covers columns 0 to 5 and rows 0 to 4. partlyLeftTop spans columns -2 to 1 and rows
// -1 to 1, which leaves {0, 0, 2, 2}. outsideRight starts one past the last column, and
// outsideAbove ends just before row 0. In hugeNoWrap the right edge, 2147483000 + 2000, exceeds
// the int32 maximum of 2147483647; a wrapped sum would be negative.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageCrop,
    ::testing::Values(CropCase{"whole", kWholeImage, false, {0, 0, 6, 5}},
                      CropCase{"bounds", {0, 0, 6, 5}, false, {0, 0, 6, 5}},
                      CropCase{"inside", {1, 2, 3, 2}, false, {1, 2, 3, 2}},
                      CropCase{"onePixel", {5, 4, 1, 1}, false, {5, 4, 1, 1}},
                      CropCase{"partlyLeftTop", {-2, -1, 4, 3}, false, {0, 0, 2, 2}},
                      CropCase{"partlyRightBottom", {4, 3, 10, 10}, false, {4, 3, 2, 2}},
                      CropCase{"larger", {-1, -1, 8, 7}, false, {0, 0, 6, 5}},
                      CropCase{"outsideRight", {6, 0, 3, 3}, true, {}},
                      CropCase{"outsideAbove", {0, -4, 3, 4}, true, {}},
                      CropCase{"zeroWidth", {1, 1, 0, 3}, true, {}},
                      CropCase{"zeroHeight", {1, 1, 3, 0}, true, {}},
                      CropCase{"negativeSize", {3, 3, -2, -2}, true, {}},
                      CropCase{"hugeNoWrap", {2147483000, 0, 2000, 5}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageData, OnePixelImage) {
  auto img = coordinateImage(1, 1);
  auto whole = img->crop(kWholeImage);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->pixelCount(), 1);
  EXPECT_EQ(img->crop({1, 0, 1, 1}), nullptr);
  // Spans -5 to 0 both ways, so only pixel (0, 0) is shared with the image.
  auto part = img->crop({-5, -5, 6, 6});
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->pixelCount(), 1);
}

TEST(ImageData, CopyToSameSizeCopiesEverythingIgnoringRect) {
  auto src = coordinateImage(4, 3, kColourSpaceSRGB);
  src->stage = kStageReduced;
  // Filled with -1, which no coordinate image holds, so a pixel left uncopied shows up.
  auto target = ImageRGB::create({4, 3}, PixelRGB<float>{-1, -1, -1}, kColourSpaceProPhoto);
  const PixelRGB<float>* block = target->data;
  ImageRGBPtr held = target;
  // The sizes match, so all twelve pixels are copied although the rectangle names one.
  src->copyTo(target, {1, 1, 1, 1});
  EXPECT_EQ(target.get(), held.get());  // the same buffer, updated
  EXPECT_EQ(target->data, block);
  EXPECT_EQ(target->colourSpace, kColourSpaceSRGB);
  EXPECT_EQ(target->stage, kStageReduced);
  expectCoordinates(*target, 0, 0);
}

TEST(ImageData, CopyToOtherSizeOrNoTargetReplacesByCrop) {
  auto src = coordinateImage(4, 3);
  ImageRGBPtr none;
  src->copyTo(none, {1, 1, 2, 2});
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->width, 2);
  expectCoordinates(*none, 1, 1);

  auto other = ImageRGB::create({9, 9}, kColourSpaceSRGB);
  // Keeps the first buffer alive, so its address cannot be reused and the pointer comparison below
  // means something.
  ImageRGBPtr old = other;
  src->copyTo(other, kWholeImage);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other.get(), old.get());  // holders of the old pointer keep the old pixels
  EXPECT_EQ(old->width, 9);
  expectCoordinates(*other, 0, 0);

  // The size has to differ from the source's 4 x 3: with equal sizes the rectangle would be
  // ignored and the target kept.
  other = ImageRGB::create({2, 2}, kColourSpaceSRGB);
  src->copyTo(other, {10, 10, 2, 2});  // another size and a crop outside: empty
  EXPECT_EQ(other, nullptr);
}

TEST(ImageData, CopyToItselfChangesNothing) {
  auto src = coordinateImage(3, 3);
  ImageRGBPtr self = src;
  // Source and target are one block of equal size, so the one-pixel rectangle must not shrink it.
  src->copyTo(self, {0, 0, 1, 1});
  EXPECT_EQ(self.get(), src.get());
  EXPECT_EQ(self->width, 3);
  expectCoordinates(*self, 0, 0);
}

TEST(ImageData, Clamp01) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float in, out;
  } cases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {0.25f, 0.25f}, {0.0f, 0.0f}, {1.0f, 1.0f},
               {-std::numeric_limits<float>::infinity(), 0.0f}, {std::numeric_limits<float>::infinity(), 1.0f}};
  auto img = ImageRGB::create({int32_t(std::size(cases)), 1}, kColourSpaceSRGB);
  // NaN goes into blue alone, so each pixel also shows that it does not disturb the clamping of
  // its neighbours red and green.
  for (size_t i = 0; i < std::size(cases); ++i) img->data[i] = {cases[i].in, cases[i].in, nan};
  img->clamp01();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(img->data[i].r, cases[i].out) << cases[i].in;
    EXPECT_EQ(img->data[i].g, cases[i].out) << cases[i].in;
    // NaN passes through unclamped; it is unequal even to itself, so isnan is needed.
    EXPECT_TRUE(std::isnan(img->data[i].b));
  }
}

TEST(ImageData, Planes) {
  auto mask = makeFilledPlane({5, 4}, 0.75f);
  EXPECT_EQ(mask->colourSpace, kColourSpaceNone);
  EXPECT_EQ(mask->stage, kStageComplete);
  for (int64_t i = 0; i < mask->pixelCount(); ++i) ASSERT_EQ(mask->data[i], 0.75f);

  auto empty = makeFilledPlane({0, 0}, 1.0f);
  EXPECT_EQ(empty->pixelCount(), 0);
  EXPECT_EQ(empty->colourSpace, kColourSpaceNone);

  mask->data[3] = 0.1f;
  mask->stage = kStageReduced;
  auto copy = makePlaneCopy(*mask);
  EXPECT_NE(copy->data, mask->data);
  EXPECT_EQ(copy->data[3], 0.1f);
  EXPECT_EQ(copy->stage, kStageReduced);

  // Columns 2 to 11 are cut to 2 to 4, hence width 3. The value set at index 3, column 3 of the
  // first row, moves to index 1.
  auto part = mask->crop({2, 0, 10, 1});
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->width, 3);
  EXPECT_EQ(part->data[1], 0.1f);
}

TEST(ImageData, Constants) {
  // All four fields at zero mean the whole image; a single nonzero one makes it an ordinary
  // rectangle, even if its area is zero.
  EXPECT_TRUE(isWholeImage(_Rect_int{0, 0, 0, 0}));
  EXPECT_FALSE(isWholeImage(_Rect_int{0, 0, 1, 0}));
  EXPECT_TRUE(isNativeSize(_Size_int{0, 0}));
  EXPECT_FALSE(isNativeSize(_Size_int{0, 1}));
}

// The run conversion is the one-value rule at every length up to a few vectors: the edges of
// 0 and 1, both zeros, values just inside, infinities, NaN and noise past both ends.
TEST(ByteConversion, RunsFollowTheOneValueRule) {
  std::mt19937 random(9);
  std::uniform_real_distribution<float> value(-0.5f, 1.5f);
  // The 13 used to pick from this table below must match its length. 254.5 / 255 scales to about
  // the midpoint between two byte values.
  const float specials[] = {0.0f, -0.0f, 1.0f, std::nextafter(1.0f, 0.0f), 1e-30f, 1.0f / 255.0f, 254.5f / 255.0f,
                            INFINITY, -INFINITY, NAN, -NAN, 2.0f, -1e-30f};
  for (std::size_t n = 0; n <= 100; ++n) {
    std::vector<float> values(n);
    // About a third of the values are specials, so they fall at varying positions within a vector
    // and in the tail after the last full one.
    for (float& v : values) v = random() % 3 == 0 ? specials[random() % 13] : value(random);
    // One byte more than needed, preset to 77, reveals a write past the end; for n = 0 it is the
    // only byte and must survive.
    std::vector<uint8_t> bytes(n + 1, 77);
    unitsToBytes(values.data(), bytes.data(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bytes[i], unitToByte(values[i])) << n << " values, value " << values[i];
    EXPECT_EQ(bytes[n], 77) << "written past " << n << " values";
  }
}
