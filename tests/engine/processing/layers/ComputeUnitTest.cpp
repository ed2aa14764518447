// Transform settings, the image and mask compute units: what they compute and when they
// keep or drop it.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/image/Image.h"
#include "engine/image/ImageSource.h"
#include "engine/processing/cache/ImageComputeUnit.h"
#include "engine/effects/ImageTransformSettings.h"
#include "engine/processing/cache/MaskComputeUnit.h"
#include "engine/core/EngineError.h"
#include "tests/engine/processing/layers/LayerTestSupport.h"

namespace xkral {
namespace {

using layertest::kLeft;
using layertest::kRight;
using layertest::openHalves;

ImageTransformSettings renderSettings(_Size_int source, _Rect_float rect, _Size_int output) {
  ImageTransformSettings s;
  s.sourceSize = source;
  s.sourceRect = rect;
  s.outputSize = output;
  return s;
}

TEST(TransformSettings, DefaultsAndThumbnailSizes) {
  const ImageTransformSettings d;
  EXPECT_TRUE(isNativeSize(d.sourceSize));
  EXPECT_TRUE(isNativeSize(d.outputSize));
  EXPECT_TRUE(isWholeFloatRect(d.sourceRect));
  EXPECT_EQ(d.kind, 0);
  EXPECT_EQ(d.tag, 1);
  EXPECT_TRUE(d.hasDefaultCropRotation());

  struct Case {
    _Size_int source;
    CropRotation crop;
    _Size_int thumbnail;
  };
  const Case cases[] = {
      {{4000, 3000}, {}, {120, 90}},
      {{400, 300}, {}, {100, 75}},
      {{3, 300}, {}, {0, 0}},
      {{6000, 4000}, {}, {120, 80}},
      {{7, 5}, {}, {1, 1}},
      // A crop measures the thumbnail by the crop rectangle.
      {{4000, 3000}, {0.0f, 10, 10, 200, 400}, {50, 100}},
      {{4000, 3000}, {0.1f, 0, 0, 4000, 3000}, {120, 90}},
  };
  for (const Case& c : cases) {
    ImageTransformSettings s;
    s.sourceSize = c.source;
    s.cropRotation = c.crop;
    const _Size_int t = unitThumbnailSize(s);
    EXPECT_EQ(t.width, c.thumbnail.width) << c.source.width << "x" << c.source.height;
    EXPECT_EQ(t.height, c.thumbnail.height) << c.source.width << "x" << c.source.height;
    const _Rect_float r = unitSourceRect(s);
    const _Size_int picture = c.crop.equals(CropRotation{}) ? c.source : _Size_int{c.crop.width, c.crop.height};
    EXPECT_EQ(r.width, float(picture.width));
    EXPECT_EQ(r.height, float(picture.height));
  }
}

TEST(TransformSettings, Equality) {
  const ImageTransformSettings base = renderSettings({400, 300}, {0, 0, 400, 300}, {200, 150});
  struct Case {
    const char* what;
    void (*change)(ImageTransformSettings&);
    bool equal;
  };
  const Case cases[] = {
      {"copy", [](ImageTransformSettings&) {}, true},
      {"tag", [](ImageTransformSettings& s) { s.tag = 2; }, false},
      {"source size", [](ImageTransformSettings& s) { s.sourceSize.width = 401; }, false},
      {"output size", [](ImageTransformSettings& s) { s.outputSize.height = 151; }, false},
      {"rect x", [](ImageTransformSettings& s) { s.sourceRect.x = 0.5f; }, false},
      {"rect width", [](ImageTransformSettings& s) { s.sourceRect.width = std::nextafter(400.0f, 0.0f); }, false},
      {"crop", [](ImageTransformSettings& s) { s.cropRotation.width = 10; }, false},
      {"crop angle", [](ImageTransformSettings& s) { s.cropRotation.angle = 0.01f; }, false},
      {"kind", [](ImageTransformSettings& s) { s.kind = 1; }, false},
      // The transform only counts when kind is 1.
      {"variant, kind 0", [](ImageTransformSettings& s) { s.transform.values[4] = 5.0f; }, true},
      {"index, kind 0", [](ImageTransformSettings& s) { s.transform.index = 1; }, true},
  };
  for (const Case& c : cases) {
    ImageTransformSettings other = base;
    c.change(other);
    EXPECT_EQ(other == base, c.equal) << c.what;
    EXPECT_EQ(other != base, !c.equal) << c.what;
  }

  ImageTransformSettings k1 = base;
  k1.kind = 1;
  k1.transform.index = 1;
  ImageTransformSettings k1b = k1;
  EXPECT_TRUE(k1 == k1b);
  k1b.transform.values[0] = 1.0f;
  EXPECT_FALSE(k1 == k1b);
  k1b = k1;
  k1b.transform.index = -2;  // a stored −1 − n counts as n
  EXPECT_TRUE(k1 == k1b);
  k1b.transform.index = 0;
  EXPECT_FALSE(k1 == k1b);
}

class ComputeUnitTest : public ::testing::Test {
protected:
  ImagePtr image = openHalves(400, 300);
  ImageComputeUnit unit{image};
};

TEST_F(ComputeUnitTest, ComputesOnDemandAndKeepsWhileSettingsAreEqual) {
  EXPECT_FALSE(unit.hasRenderImage());
  EXPECT_FALSE(unit.hasThumbnail());
  const auto s = renderSettings({400, 300}, {0, 0, 400, 300}, {200, 150});
  unit.setSettings(s);
  const auto render = unit.renderImage();
  const auto thumb = unit.thumbnail();
  ASSERT_TRUE(render && thumb);
  EXPECT_TRUE(sameSize(render->size(), _Size_int{200, 150}));
  EXPECT_TRUE(sameSize(thumb->size(), _Size_int{100, 75}));
  EXPECT_EQ(render->colourSpace, kColourSpaceWorking);
  EXPECT_NEAR(render->at(10, 70).r, kLeft.r, 1e-3f);
  EXPECT_NEAR(render->at(190, 70).r, kRight.r, 1e-3f);
  EXPECT_EQ(unit.renderImage(), render) << "a second demand is served from the cache";

  ImageTransformSettings nearly = s;  // a copy built field by field is still a hit
  unit.setSettings(nearly);
  EXPECT_EQ(unit.renderImage(), render);
  EXPECT_EQ(unit.thumbnail(), thumb);

  nearly.tag = 2;
  unit.setSettings(nearly);
  EXPECT_FALSE(unit.hasRenderImage());
  EXPECT_FALSE(unit.hasThumbnail());
  EXPECT_NE(unit.renderImage(), render);
  EXPECT_NE(unit.thumbnail(), thumb);
}

TEST_F(ComputeUnitTest, PartsAndEnlargements) {
  // Right half only, reduced: the resampling path.
  unit.setSettings(renderSettings({400, 300}, {200, 0, 200, 300}, {50, 75}));
  auto right = unit.renderImage();
  ASSERT_TRUE(right);
  for (int x : {0, 25, 49}) EXPECT_NEAR(right->at(x, 30).g, kRight.g, 1e-3f);

  // An output larger than the rectangle goes through the warp: the left quarter at twice
  // its size is all left-half colour.
  unit.setSettings(renderSettings({400, 300}, {0, 0, 100, 150}, {200, 300}));
  auto enlarged = unit.renderImage();
  ASSERT_TRUE(enlarged);
  EXPECT_TRUE(sameSize(enlarged->size(), _Size_int{200, 300}));
  EXPECT_EQ(enlarged->colourSpace, kColourSpaceWorking);
  for (int x : {0, 100, 190}) EXPECT_NEAR(enlarged->at(x, 150).b, kLeft.b, 1e-3f);

  // A crop rotation also warps, even when it reduces.
  ImageTransformSettings cropped = renderSettings({400, 300}, {0, 0, 100, 100}, {50, 50});
  cropped.cropRotation = CropRotation{0.0f, 250, 100, 100, 100};
  unit.setSettings(cropped);
  auto crop = unit.renderImage();
  ASSERT_TRUE(crop);
  EXPECT_NEAR(crop->at(25, 25).r, kRight.r, 1e-3f);
}

TEST_F(ComputeUnitTest, TransformKindBringsAMaskUnitAndFailsToRender) {
  ImageTransformSettings s = renderSettings({400, 300}, {0, 0, 400, 300}, {200, 150});
  s.kind = 1;
  unit.setSettings(s);
  ASSERT_TRUE(unit.maskUnit());
  EXPECT_TRUE(sameSize(unit.maskUnit()->sourceMask()->size(), _Size_int{400, 300}));
  EXPECT_FALSE(unit.maskImage()) << "the render mask is never computed";
  try {
    unit.renderImage();
    ADD_FAILURE() << "a transform kind rendered";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.message(), "boost::bad_get");
  }
  try {
    unit.maskThumbnail();
    ADD_FAILURE() << "a transformed mask thumbnail was made";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.message(), "todo<<<<<<<<<<<");
  }
  s.kind = 0;
  unit.setSettings(s);
  EXPECT_FALSE(unit.maskUnit());
  EXPECT_FALSE(unit.maskThumbnail());
  EXPECT_TRUE(unit.renderImage());
}

TEST_F(ComputeUnitTest, CopySharesPicturesReleaseDropsEverything) {
  unit.setSettings(renderSettings({400, 300}, {0, 0, 400, 300}, {100, 75}));
  const auto render = unit.renderImage();
  ImageComputeUnit copy(unit);
  EXPECT_EQ(copy.renderImage(), render);
  EXPECT_EQ(copy.image(), image);
  EXPECT_TRUE(copy.settings() == unit.settings());

  unit.releaseAll();
  EXPECT_FALSE(unit.image());
  EXPECT_FALSE(unit.hasRenderImage());
  EXPECT_FALSE(unit.renderImage()) << "a released unit has nothing to render from";
  EXPECT_EQ(copy.renderImage(), render) << "the copy keeps its own references";
}

TEST(MaskComputeUnit, ConstantMaskAndItsThumbnail) {
  MaskComputeUnit mask({400, 300});
  const auto& source = mask.sourceMask();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->colourSpace, kColourSpaceNone);
  EXPECT_TRUE(sameSize(source->size(), _Size_int{400, 300}));
  EXPECT_EQ(source->at(0, 0), 1.0f);
  EXPECT_EQ(source->at(399, 299), 1.0f);
  EXPECT_FALSE(mask.renderMask());

  mask.applySettings(renderSettings({400, 300}, {0, 0, 400, 300}, {200, 150}));
  const auto thumb = mask.thumbnail();
  ASSERT_TRUE(thumb);
  EXPECT_TRUE(sameSize(thumb->size(), _Size_int{100, 75}));
  EXPECT_NEAR(thumb->at(50, 40), 1.0f, 1e-5f);
  EXPECT_EQ(mask.thumbnail(), thumb);
  mask.applySettings(renderSettings({400, 300}, {0, 0, 400, 300}, {200, 151}));
  EXPECT_NE(mask.thumbnail(), thumb);
}

}  // namespace
}  // namespace xkral
