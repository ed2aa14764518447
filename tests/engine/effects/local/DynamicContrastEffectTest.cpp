// The dynamic contrast effect through its registry identifier: local contrast, strength and
// clamping, edge-case pictures, tuning settings, the working size, the grid interior and face
// protection.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "LocalTestSupport.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/TarselDynamicContrastEffect.h"
#include "engine/filters/GridHistogram.h"
#include "engine/image/Image.h"
#include "engine/effects/ImageTransformSettings.h"

namespace {

using namespace xkral;
using localtest::makeEffect;

constexpr const char* kId = "KRALTarselDynamicContrastEffect";

// The source rectangle covers the whole source and the output has the same size, so the render
// scale is 1. Tests that need another scale change outputSize on the returned object before
// handing it to an effect.
std::shared_ptr<ImageTransformSettings> wholeRender(int32_t w, int32_t h) {
  auto s = std::make_shared<ImageTransformSettings>();
  s->sourceSize = {w, h};
  s->sourceRect = {0.f, 0.f, float(w), float(h)};
  s->outputSize = {w, h};
  return s;
}

// Without settings no secondary input is set at all, so the effect has to work without transform
// settings. Callers may still set parameters and tuning values on the returned effect, as long as
// they do so before Apply.
EffectPtr makeContrast(float boost, std::shared_ptr<ImageTransformSettings> settings = nullptr) {
  EffectPtr e = makeEffect(kId);
  e->setParameterValue("Boost", boost);
  if (settings) {
    auto run = std::make_shared<EffectAdditionalSettings>();
    run->transformSettings = std::move(settings);
    e->setSecondaryInput(run);
  }
  return e;
}

// EXPECT is used here because the ASSERT macros only compile in functions returning void. The
// record gets no imageSource, so face protection has no photo to work from on this path.
ImageRGBPtr render(const EffectPtr& e, const ImageRGBPtr& in) {
  auto rec = effecttest::makeRecord(in);
  EXPECT_TRUE(e->Apply(rec));
  return rec.output;
}

struct ContrastCase {
  float boost;
  bool withSettings;
};

class LocalContrast : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(LocalContrast, RisesOnSoftDetail) {
  const ContrastCase c = GetParam();
  auto in = localtest::makeSoftDetail(240, 160);
  auto out = render(makeContrast(c.boost, c.withSettings ? wholeRender(240, 160) : nullptr), in);
  ASSERT_TRUE(localtest::allFinite(*out));
  // Both measures are compared with those of the input, so the limits are relative: each has to
  // grow by more than a tenth. One measures spread within neighbourhoods, the other differences
  // between close pixels.
  const double stdIn = localtest::meanLocalStdDev(*in), stdOut = localtest::meanLocalStdDev(*out);
  const double lapIn = localtest::meanAbsLaplacian(*in), lapOut = localtest::meanAbsLaplacian(*out);
  EXPECT_GT(stdOut, stdIn * 1.1) << "boost " << c.boost;
  EXPECT_GT(lapOut, lapIn * 1.1) << "boost " << c.boost;
}

INSTANTIATE_TEST_SUITE_P(Table, LocalContrast,
                         ::testing::Values(ContrastCase{50.f, true}, ContrastCase{100.f, true},
                                           ContrastCase{100.f, false}));

TEST(DynamicContrast, MoreBoostMoreLocalContrast) {
  auto in = localtest::makeSoftDetail(240, 160);
  // Starting from the unprocessed picture means that a boost of 25 already has to raise the
  // contrast. After that each step has to beat the one before it strictly, so a plateau between 75
  // and 100 would fail.
  double previous = localtest::meanLocalStdDev(*in);
  for (float boost : {25.f, 50.f, 75.f, 100.f}) {
    const double now = localtest::meanLocalStdDev(*render(makeContrast(boost, wholeRender(240, 160)), in));
    EXPECT_GT(now, previous) << boost;
    previous = now;
  }
}

TEST(DynamicContrast, BoostZeroReturnsTheInputExactly) {
  EffectPtr e = makeContrast(0.f, wholeRender(64, 48));
  // Every other parameter off its default, so the effect is active.
  e->setParameterValue("White threshold", 80.f);
  e->setParameterValue("Black threshold", 10.f);
  e->setParameterValue("Edge range", 40.f);
  e->setParameterValue("Mask radius", 10.f);
  // If the effect were inactive, an unchanged picture would say nothing about a boost of zero, so
  // the test stops here.
  ASSERT_TRUE(e->isActive());
  // The noise runs below 0 and above 1 on purpose: clamping the channels anywhere on the way would
  // change pixels and break the exact comparison.
  auto in = effecttest::makeNoise(64, 48, -0.2f, 1.8f);
  // The colour space is set on the input before rendering because the output has to carry the same
  // tag, not just the same pixels.
  in->colourSpace = kColourSpaceProPhoto;
  auto out = render(e, in);
  EXPECT_TRUE(localtest::samePixels(*in, *out));
  EXPECT_EQ(out->colourSpace, kColourSpaceProPhoto);
}

struct ClampCase {
  float set;
  float same;  // gives the same picture as this value
};

class BoostClamping : public ::testing::TestWithParam<ClampCase> {};

// Both renders use the same input and differ only in the boost. For example 100.5 has to give
// exactly the pixels of 100, and -50 exactly those of 0, which by the test above is the untouched
// input.
TEST_P(BoostClamping, OutOfRangeValuesActLikeTheLimit) {
  const ClampCase c = GetParam();
  auto in = localtest::makeSoftDetail(80, 60);
  auto a = render(makeContrast(c.set, wholeRender(80, 60)), in);
  auto b = render(makeContrast(c.same, wholeRender(80, 60)), in);
  EXPECT_TRUE(localtest::samePixels(*a, *b));
}

INSTANTIATE_TEST_SUITE_P(Table, BoostClamping,
                         ::testing::Values(ClampCase{1000.f, 100.f}, ClampCase{100.5f, 100.f}, ClampCase{-50.f, 0.f}));

struct PictureCase {
  const char* name;
  int32_t w, h;
  PixelRGB<float> colour;  // noise when r < 0
  bool unchanged;          // the effect must return it exactly
};

class DynamicContrastPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DynamicContrastPictures, FiniteFlatStaysFlat) {
  const PictureCase& c = GetParam();
  // Only the sign of red is looked at. A colour of {-1, 0, 0} therefore selects noise, and its
  // green and blue are ignored.
  const bool flat = c.colour.r >= 0.f;
  auto in = flat ? effecttest::makeFlat(c.w, c.h, c.colour) : effecttest::makeNoise(c.w, c.h, 0.f, 1.2f);
  // A working picture much larger than the render: the grid has more cells than pixels.
  for (auto settings : {wholeRender(c.w, c.h), wholeRender(3000, 2000)}) {
    auto out = render(makeContrast(100.f, settings), in);
    ASSERT_TRUE(localtest::allFinite(*out)) << c.name;
    // A flat picture may change its colour, as the grey case allows, but all its pixels have to
    // move together. The small tolerance leaves room for rounding between cells.
    if (flat) {
      EXPECT_LE(localtest::spread(*out), 1e-4f) << c.name;
    }
    if (c.unchanged) {
      EXPECT_TRUE(localtest::samePixels(*in, *out)) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DynamicContrastPictures,
                         ::testing::Values(PictureCase{"Grey", 64, 48, {0.5f, 0.5f, 0.5f}, false},
                                           PictureCase{"Black", 64, 48, {0.f, 0.f, 0.f}, true},
                                           PictureCase{"White", 64, 48, {1.f, 1.f, 1.f}, true},
                                           PictureCase{"OnePixel", 1, 1, {0.3f, 0.6f, 0.2f}, false},
                                           PictureCase{"TwoByTwo", 2, 2, {-1.f, 0.f, 0.f}, false},
                                           PictureCase{"ThreeByFive", 3, 5, {-1.f, 0.f, 0.f}, false},
                                           PictureCase{"FiveByThree", 5, 3, {-1.f, 0.f, 0.f}, false}),
                         [](const ::testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

struct TuningCase {
  const char* key;
  const char* value;
};

class DynamicContrastTuning : public ::testing::TestWithParam<TuningCase> {};

// Odd tuning values (no cells, one bin, no weight width, no window) never divide by zero or
// read outside the picture.
TEST_P(DynamicContrastTuning, OddValuesStayFinite) {
  const TuningCase c = GetParam();
  // The picture is small, so a grid size of 200 asks for more cells than the longer side has
  // pixels. Each case changes one key on a fresh effect, so a failure points to that key alone.
  EffectPtr e = makeContrast(100.f, wholeRender(50, 40));
  e->settings().put(c.key, c.value);
  auto out = render(e, localtest::makeSoftDetail(50, 40));
  EXPECT_TRUE(localtest::allFinite(*out)) << c.key << " = " << c.value;
}

INSTANTIATE_TEST_SUITE_P(Table, DynamicContrastTuning,
                         ::testing::Values(TuningCase{"heq_grid_size", "0"}, TuningCase{"heq_grid_size", "200"},
                                           TuningCase{"histogram_bins_number", "1"},
                                           TuningCase{"histogram_bins_number", "100000"},
                                           TuningCase{"hist_weight_sigma_relative", "0"},
                                           TuningCase{"hist_window_r_relative", "0"},
                                           TuningCase{"hist_window_r_relative", "1e30"},
                                           TuningCase{"hist_method", "0"}, TuningCase{"trim_pdfs", "false"},
                                           TuningCase{"amount_limit", "1"},
                                           TuningCase{"shadows_correction_amount", "0"}));

TEST(DynamicContrast, ShowIntermediateResultWritesTheNewLightness) {
  EffectPtr e = makeContrast(60.f, wholeRender(50, 40));
  e->settings().put("show_intermediate_result", 12);
  auto out = render(e, localtest::makeSoftDetail(50, 40));
  // The channels are compared exactly because one value is written to all three. ASSERT ends the
  // test at the first coloured pixel, which avoids a message for each of the 2000 pixels.
  for (int64_t i = 0; i < out->pixelCount(); ++i) {
    ASSERT_EQ(out->data[i].r, out->data[i].g);
    ASSERT_EQ(out->data[i].g, out->data[i].b);
  }
}

TEST(DynamicContrast, BlackAndWhiteThresholdsLimitTheChangeToTheBand) {
  // Dark and bright halves; with the band at [0.5 … 0.6] the dark half keeps the source.
  auto in = localtest::makeDarkAndBright(120, 80);
  EffectPtr e = makeContrast(100.f, wholeRender(120, 80));
  e->setParameterValue("White threshold", 60.f);
  e->setParameterValue("Black threshold", 50.f);
  e->setParameterValue("Mask radius", 1.f);
  auto out = render(e, in);
  // The halves meet at column 60, so stopping at column 39 keeps the comparison 20 columns away
  // from the transition. Only red is compared, and it has to match exactly.
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(out->at(x, y).r, in->at(x, y).r) << x << "," << y;
}

TEST(DynamicContrastWorkingSize, TheCropDecidesWhenThereIsOne) {
  ImageTransformSettings s;
  s.sourceSize = {6000, 4000};
  EXPECT_EQ(dynamicContrastWorkingSize(s).width, 6000);
  // The last two numbers are the crop's width and height, and they replace the source size. The
  // offsets 100 and 200 have no influence on the working size.
  s.cropRotation = CropRotation{0.f, 100, 200, 1200, 800};
  const _Size_int crop = dynamicContrastWorkingSize(s);
  EXPECT_EQ(crop.width, 1200);
  EXPECT_EQ(crop.height, 800);
  // The count of 15 applies to the longer side: 1200 / 15 gives cells of 80, and 800 / 80 gives 10
  // rows.
  const GridCounts g = gridCounts(crop.width, crop.height, 15);
  EXPECT_EQ(g.nx, 15);
  EXPECT_EQ(g.ny, 10);
}

struct InteriorCase {
  const char* name;
  _Rect_int rect;
  _Rect_int expected;
};

class GridInterior : public ::testing::TestWithParam<InteriorCase> {};

// 3000 × 2000 rendered at full size: cells of 200, margin (200 × 1 × 3 + 100) = 700.
TEST_P(GridInterior, OneWindowMarginInside) {
  const InteriorCase& c = GetParam();
  EffectPtr e = makeContrast(50.f, wholeRender(3000, 2000));
  // The margin comes off all four sides. For the inner rectangle x is 100 + 700 = 800, y is 200 +
  // 700 = 900, the width is 2000 - 1400 = 600 and the height 1500 - 1400 = 100. When either side
  // has nothing left, as with a width of 1399 or a height of exactly 1400, the whole result is
  // zero, position included.
  const _Rect_int got = e->getGridSize(c.rect);
  EXPECT_TRUE(sameRect(got, c.expected)) << c.name << ": " << got;
  EXPECT_TRUE(sameRect(e->getGridSizeCopy(c.rect), c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GridInterior,
    ::testing::Values(InteriorCase{"Whole", {0, 0, 3000, 2000}, {700, 700, 1600, 600}},
                      InteriorCase{"Inner", {100, 200, 2000, 1500}, {800, 900, 600, 100}},
                      InteriorCase{"Narrow", {0, 0, 1399, 2000}, {0, 0, 0, 0}},
                      InteriorCase{"Short", {0, 0, 3000, 1400}, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<InteriorCase>& i) { return std::string(i.param.name); });

TEST(GridInterior, HalfSizeOutputHalvesTheMarginAndNoSettingsKeepTheRectangle) {
  auto settings = wholeRender(3000, 2000);
  settings->outputSize = {1500, 1000};
  EffectPtr e = makeContrast(50.f, settings);
  // At half scale the margin is 700 / 2 = 350, which leaves 1500 - 700 = 800 by 1000 - 700 = 300.
  EXPECT_TRUE(sameRect(e->getGridSize(_Rect_int{0, 0, 1500, 1000}), (_Rect_int{350, 350, 800, 300})));
  // This effect never receives transform settings, so there is no scale to derive a margin from
  // and the rectangle comes back as given.
  EffectPtr bare = makeEffect(kId);
  EXPECT_TRUE(sameRect(bare->getGridSize(_Rect_int{3, 4, 50, 60}), (_Rect_int{3, 4, 50, 60})));
}

// A face mask of ones over the whole render, counting its calls.
std::atomic<int> gMaskCalls{0};
MaskImagePtr fullMask(const FaceLandmarkResult&, _Size_int size, _Rect_int, _Rect_int) {
  ++gMaskCalls;
  return makeFilledPlane(size, 1.f);
}

class FaceProtection : public ::testing::Test {
protected:
  // The mask builder and the call counter are global and outlive the fixture. The builder is saved
  // before it is replaced, and the counter starts again at zero for each test.
  void SetUp() override {
    previous_ = faceMaskBuilder();
    setFaceMaskBuilder(&fullMask);
    gMaskCalls = 0;
  }
  // GoogleTest runs this even after a fatal failure in the test body, so a replaced builder does
  // not leak into later tests.
  void TearDown() override { setFaceMaskBuilder(previous_); }

  ImageRGBPtr renderWithFaces(float mode, const ImageRGBPtr& in) {
    EffectPtr e = makeContrast(100.f, wholeRender(in->width, in->height));
    e->setParameterValue("ExcludeFace", mode);
    auto rec = effecttest::makeRecord(in);
    // The input picture also serves as the photo. This is the difference from render(), and
    // without it the mask builder is not called.
    rec.imageSource = std::make_shared<Image>(std::make_shared<ImageSource>(in, std::make_shared<ImageMetadata>()));
    EXPECT_TRUE(e->Apply(rec));
    return rec.output;
  }

  FaceMaskBuilder previous_ = nullptr;
};

TEST_F(FaceProtection, BlendBackModeKeepsFacesExactly) {
  auto in = localtest::makeSoftDetail(60, 40);
  // The mask is one everywhere, so blending back has to restore the entire picture bit for bit
  // even at full boost.
  EXPECT_TRUE(localtest::samePixels(*in, *renderWithFaces(30.f, in)));
  EXPECT_EQ(gMaskCalls.load(), 1);
}

TEST_F(FaceProtection, ModeZeroBuildsNoMaskAndOtherModesStillChangeThePicture) {
  auto in = localtest::makeSoftDetail(60, 40);
  auto plain = renderWithFaces(0.f, in);
  // The counter is not reset between renders of one test, so it has to be read before the next
  // render. The later count of 1 then belongs to mode 50 alone.
  EXPECT_EQ(gMaskCalls.load(), 0);
  EXPECT_FALSE(localtest::samePixels(*in, *plain));
  // Mode 50 only builds the mask; the picture is the unprotected one.
  EXPECT_TRUE(localtest::samePixels(*plain, *renderWithFaces(50.f, in)));
  EXPECT_EQ(gMaskCalls.load(), 1);
  // Mode 20 protects: not the unprotected picture.
  EXPECT_FALSE(localtest::samePixels(*plain, *renderWithFaces(20.f, in)));
}

// A mask of one row stands for every row: a render without faces gets one row of zeros
// instead of a picture of them, and must come out the same bits.
float gMaskValue = 0.f;
// The value is read when the builder runs, so gMaskValue has to be set before the render starts.
MaskImagePtr planeOfValue(const FaceLandmarkResult&, _Size_int size, _Rect_int, _Rect_int) {
  return makeFilledPlane(size, gMaskValue);
}
MaskImagePtr rowOfValue(const FaceLandmarkResult&, _Size_int size, _Rect_int, _Rect_int) {
  return makeFilledPlane(_Size_int{size.width, 1}, gMaskValue);
}

TEST_F(FaceProtection, OneMaskRowGivesTheSamePixelsAsAWholeMask) {
  auto in = localtest::makeSoftDetail(60, 40);
  // Zero stands for a picture without faces, while 0.3 makes the partial blend count in every row.
  for (const float value : {0.f, 0.3f})
    for (const float mode : {1.f, 20.f, 30.f}) {
      gMaskValue = value;
      setFaceMaskBuilder(&planeOfValue);
      // This render has to finish before the builder is swapped, since renderWithFaces uses
      // whichever builder is installed at that moment.
      const ImageRGBPtr whole = renderWithFaces(mode, in);
      setFaceMaskBuilder(&rowOfValue);
      EXPECT_TRUE(localtest::samePixels(*whole, *renderWithFaces(mode, in))) << "mask " << value << ", mode " << mode;
    }
}

TEST_F(FaceProtection, WithoutAPhotoThereIsNoMask) {
  EffectPtr e = makeContrast(100.f, wholeRender(30, 20));
  e->setParameterValue("ExcludeFace", 30.f);
  auto in = localtest::makeSoftDetail(30, 20);
  auto out = render(e, in);
  // SetUp has installed the mask of ones, so if a mask were built, mode 30 would return the input.
  // A zero count and a changed picture together show that protection was skipped while the effect
  // still ran.
  EXPECT_EQ(gMaskCalls.load(), 0);
  EXPECT_FALSE(localtest::samePixels(*in, *out));
}

}  // namespace
