// Layers: defaults, strength and dirty rules, effect lists and parameters, linking with the
// lens correction, copies and the release of caches.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/layers/AdjustmentLayer.h"
#include "engine/processing/layers/ImageLayer.h"
#include "tests/engine/processing/layers/LayerTestSupport.h"

namespace xkral {
namespace {

using layertest::FakeEffect;
using layertest::kLeft;
using layertest::openHalves;

const char* const kLens = "KRALLensCorrectionEffect";
const char* const kSaturation = "KRALSaturationEffect";

ImageTransformSettings settingsFor(_Size_int source, _Size_int output, int tag = 1) {
  ImageTransformSettings s;
  s.sourceSize = source;
  s.sourceRect = _Rect_float{0, 0, float(source.width), float(source.height)};
  s.outputSize = output;
  s.tag = tag;
  return s;
}

EffectPtr makeEffect(const std::string& id) {
  EffectPtr e = EffectRegistry::instance().createEffect(id);
  EXPECT_TRUE(e) << id;
  return e;
}

TEST(Layers, FreshLayersDefaults) {
  AdjustmentLayer adjustment(3);
  EXPECT_TRUE(adjustment.isDirty());
  EXPECT_TRUE(adjustment.isVisible());
  EXPECT_TRUE(adjustment.isMaskEnabled());
  EXPECT_FALSE(adjustment.isIsolated());
  EXPECT_FALSE(adjustment.strengthChanged());
  EXPECT_FALSE(adjustment.hasMask());
  EXPECT_FALSE(adjustment.maskImage());
  EXPECT_EQ(adjustment.strength(), 1.0f);
  EXPECT_EQ(adjustment.secondOpacity(), 1.0f);
  EXPECT_EQ(adjustment.blendMode(), 0);
  EXPECT_EQ(adjustment.level(), 3u);
  EXPECT_FALSE(adjustment.needsRender());
  EXPECT_EQ(adjustment.layerType(), kAdjustmentLayerType);
  EXPECT_FALSE(adjustment.hasEffects());
  EXPECT_FALSE(adjustment.firstEffect());
  EXPECT_FALSE(adjustment.linkedLayer());
  EXPECT_TRUE(adjustment.transformSettings() == ImageTransformSettings{});

  const ImagePtr image = openHalves(40, 30);
  ImageLayer imageLayer(image);
  EXPECT_TRUE(imageLayer.isDirty());
  EXPECT_EQ(imageLayer.layerType(), kImageLayerType);
  EXPECT_EQ(imageLayer.image(), image);
  EXPECT_FALSE(imageLayer.needsRender());
  EXPECT_FALSE(imageLayer.mask());
  EXPECT_FALSE(imageLayer.linkedLayer());
}

TEST(Layers, StrengthIsClampedAndMarksChangeOrDirty) {
  struct Case {
    float in;
    float stored;
  };
  for (const Case c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.3f}, Case{1.0f, 1.0f}}) {
    AdjustmentLayer layer;
    layer.setStrength(c.in);
    EXPECT_EQ(layer.strength(), c.stored) << c.in;
  }

  AdjustmentLayer layer;
  layer.setDirty(false);
  layer.setStrength(0.5f);
  EXPECT_TRUE(layer.strengthChanged());
  EXPECT_FALSE(layer.isDirty());
  EXPECT_TRUE(layer.needsRender());

  layer.clearStrengthChanged();
  layer.setStrength(0.5f);
  EXPECT_FALSE(layer.strengthChanged()) << "a nearly equal strength changes nothing";
  layer.setStrength(0.25f);
  EXPECT_TRUE(layer.strengthChanged()) << "a move between partial strengths";
  EXPECT_FALSE(layer.isDirty());

  layer.clearStrengthChanged();
  layer.setStrength(1.0f);
  EXPECT_TRUE(layer.isDirty()) << "back at full strength the layer renders again";
  EXPECT_FALSE(layer.strengthChanged());
  EXPECT_FALSE(layer.needsRender());
}

TEST(Layers, RenderSettingsMarkDirtyOnlyWhenTheyDiffer) {
  const ImagePtr image = openHalves(40, 30);
  AdjustmentLayer adjustment;
  ImageLayer imageLayer(image);
  for (BaseLayer* layer : {static_cast<BaseLayer*>(&adjustment), static_cast<BaseLayer*>(&imageLayer)}) {
    layer->setRenderSettings(settingsFor({40, 30}, {20, 15}));
    layer->setDirty(false);
    layer->setRenderSettings(settingsFor({40, 30}, {20, 15}));
    EXPECT_FALSE(layer->isDirty());
    layer->setRenderSettings(settingsFor({40, 30}, {20, 15}, 2));
    EXPECT_TRUE(layer->isDirty());
    EXPECT_EQ(layer->transformSettings().tag, 2);
  }
}

TEST(Layers, EffectListsAndParametersByName) {
  AdjustmentLayer layer;
  layer.addEffect(makeEffect(kSaturation));
  layer.addEffect(makeEffect("KRALVibranceEffect"));
  layer.addEffect(nullptr);  // what the registry gives for an unknown identifier
  ASSERT_EQ(layer.effects().size(), 2u);
  EXPECT_EQ(layer.firstEffect()->getName(), kSaturation);
  EXPECT_EQ(layer.findEffect("KRALVibranceEffect"), layer.effects()[1]);
  EXPECT_FALSE(layer.findEffect("KRALFaceEffect"));

  EXPECT_TRUE(layer.setEffectParameter(kSaturation, "Saturation", 30.0f));
  EXPECT_EQ(layer.firstEffect()->findParameter("Saturation")->value, 30.0f);
  EXPECT_TRUE(layer.firstEffect()->isActive());
  EXPECT_TRUE(layer.setEffectParameter(kSaturation, "Saturation", 1000.0f));
  EXPECT_EQ(layer.firstEffect()->findParameter("Saturation")->value, 100.0f) << "clamped to the range";
  EXPECT_FALSE(layer.setEffectParameter(kSaturation, "saturation", 10.0f)) << "names are exact";
  EXPECT_FALSE(layer.setEffectParameter("KRALFaceEffect", "Smooth", 10.0f));
  EXPECT_EQ(layer.firstEffect()->findParameter("Saturation")->value, 100.0f);

  // The layer is dirty while any effect is.
  for (const EffectPtr& e : layer.effects()) e->setDirty(false);
  layer.setDirty(false);
  EXPECT_FALSE(layer.isDirty());
  layer.effects()[1]->setDirty(true);
  EXPECT_TRUE(layer.isDirty());

  layer.clearEffects();
  EXPECT_FALSE(layer.hasEffects());
}

TEST(Layers, LensCorrectionMarksTheLinkedImageLayer) {
  auto imageLayer = std::make_shared<ImageLayer>(openHalves(40, 30));
  auto lens = std::make_shared<AdjustmentLayer>();
  lens->setLinkedLayer(imageLayer);
  EXPECT_EQ(lens->linkedLayer(), imageLayer);

  imageLayer->setDirty(false);
  lens->addEffect(makeEffect(kSaturation));
  EXPECT_FALSE(imageLayer->isDirty()) << "other effects leave the image layer alone";
  EXPECT_FALSE(lens->isLensCorrectionLayer());

  auto lensOnly = std::make_shared<AdjustmentLayer>();
  lensOnly->setLinkedLayer(imageLayer);
  lensOnly->addEffect(makeEffect(kLens));
  EXPECT_TRUE(imageLayer->isDirty());
  EXPECT_TRUE(lensOnly->isLensCorrectionLayer());
  lens->addEffect(makeEffect(kLens));
  EXPECT_FALSE(lens->isLensCorrectionLayer()) << "only a layer of the lens correction alone";
}

TEST(Layers, LinkedLayersDoNotKeepEachOtherAlive) {
  std::weak_ptr<IBaseLayer> watchImage, watchLens;
  {
    auto imageLayer = std::make_shared<ImageLayer>(openHalves(40, 30));
    auto lens = std::make_shared<AdjustmentLayer>();
    lens->addEffect(makeEffect(kLens));
    lens->setLinkedLayer(imageLayer);
    imageLayer->setLinkedLayer(lens);
    watchImage = imageLayer;
    watchLens = lens;
  }
  EXPECT_TRUE(watchImage.expired());
  EXPECT_TRUE(watchLens.expired());
}

TEST(Layers, AdjustmentCloneCopiesEffectsAndDropsTheLink) {
  auto imageLayer = std::make_shared<ImageLayer>(openHalves(40, 30));
  AdjustmentLayer layer;
  layer.setLinkedLayer(imageLayer);
  layer.addEffect(makeEffect(kSaturation));
  layer.addEffect(makeEffect(kLens));
  layer.setEffectParameter(kSaturation, "Saturation", -40.0f);
  layer.setStrength(0.6f);

  const auto copy = std::dynamic_pointer_cast<AdjustmentLayer>(layer.clone());
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->effects().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(copy->effects()[i], layer.effects()[i]) << "copies, not the same effects";
    EXPECT_EQ(copy->effects()[i]->getName(), layer.effects()[i]->getName());
  }
  EXPECT_EQ(copy->firstEffect()->findParameter("Saturation")->value, -40.0f);
  EXPECT_FALSE(copy->linkedLayer());
  EXPECT_EQ(copy->strength(), 0.6f);
  EXPECT_TRUE(copy->strengthChanged());
  // The copy's parameters are its own.
  copy->setEffectParameter(kSaturation, "Saturation", 10.0f);
  EXPECT_EQ(layer.firstEffect()->findParameter("Saturation")->value, -40.0f);
}

TEST(Layers, AdjustmentReleaseAsksEachEffect) {
  AdjustmentLayer layer;
  auto a = std::make_shared<FakeEffect>("KRALFakeA");
  auto b = std::make_shared<FakeEffect>("KRALFakeB");
  layer.addEffect(a);
  layer.addEffect(b);
  layer.releaseCaches();
  EXPECT_EQ(a->releases, 1);
  EXPECT_EQ(b->releases, 1);
}

class ImageLayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    layer->setRenderSettings(settingsFor({40, 30}, {20, 16}));
    lens->addEffect(effect);
  }
  void link() {
    lens->setLinkedLayer(layer);
    layer->setLinkedLayer(lens);
  }

  ImagePtr image = openHalves(40, 30);
  std::shared_ptr<ImageLayer> layer = std::make_shared<ImageLayer>(image);
  std::shared_ptr<FakeEffect> effect = std::make_shared<FakeEffect>(kLens);
  std::shared_ptr<AdjustmentLayer> lens = std::make_shared<AdjustmentLayer>();
};

TEST_F(ImageLayerTest, WithoutLinkTheUnitPicturesAreGivenUnchanged) {
  const auto render = layer->getRenderImage();
  ASSERT_TRUE(render);
  EXPECT_EQ(render, layer->computeUnit()->renderImage());
  EXPECT_EQ(layer->getThumbnail(), layer->computeUnit()->thumbnail());
  EXPECT_FALSE(layer->mask());
  EXPECT_FALSE(layer->thumbnailMask());
  EXPECT_EQ(effect->runs, 0);
}

TEST_F(ImageLayerTest, InactiveLensCorrectionDoesNotRun) {
  link();
  EXPECT_EQ(layer->getRenderImage(), layer->computeUnit()->renderImage());
  EXPECT_EQ(effect->runs, 0);
}

TEST_F(ImageLayerTest, ActiveLensCorrectionRunsOncePerCachedPicture) {
  link();
  effect->setParameterValue("Amount", 50.0f);
  const auto render = layer->getRenderImage();
  ASSERT_TRUE(render);
  EXPECT_EQ(effect->runs, 1);
  EXPECT_NE(render, layer->computeUnit()->renderImage());
  EXPECT_NEAR(render->at(2, 2).g, kLeft.g * 0.5f, 1e-3f);
  EXPECT_TRUE(sameRect(effect->lastRegion, _Rect_int{0, 0, 40, 30}));
  ASSERT_TRUE(effect->lastSettings);
  EXPECT_TRUE(effect->lastSettings->imageLayerOwn);
  EXPECT_TRUE(*effect->lastSettings->transformSettings == layer->transformSettings());
  ASSERT_TRUE(layer->mask());
  EXPECT_EQ(layer->mask()->at(0, 0), 0.5f);
  EXPECT_TRUE(layer->needsRender()) << "the published mask must be composed";
  EXPECT_EQ(layer->getRenderImage(), render);
  EXPECT_EQ(effect->runs, 1);

  // The thumbnail gets its own run over the same full-size rectangle.
  const auto thumb = layer->getThumbnail();
  ASSERT_TRUE(thumb);
  EXPECT_EQ(effect->runs, 2);
  EXPECT_TRUE(sameRect(effect->lastRegion, _Rect_int{0, 0, 40, 30}));
  EXPECT_TRUE(layer->thumbnailMask());

  // New settings drop the caches: the correction runs again and the layer is redone.
  layer->clearStrengthChanged();
  layer->setDirty(false);
  layer->setRenderSettings(settingsFor({40, 30}, {10, 8}));
  EXPECT_TRUE(layer->strengthChanged());
  EXPECT_TRUE(layer->isDirty());
  const auto smaller = layer->getRenderImage();
  EXPECT_EQ(effect->runs, 3);
  EXPECT_TRUE(sameSize(smaller->size(), _Size_int{10, 8}));
}

// A render may write into the picture it takes only when nobody else holds it.
TEST_F(ImageLayerTest, TakingHandsOverOnlyTheCorrectionsOwnPicture) {
  bool owned = true;
  {
    auto plain = std::make_shared<ImageLayer>(image);
    plain->setRenderSettings(settingsFor({40, 30}, {20, 16}));
    const auto picture = plain->takeRenderImage(owned);
    EXPECT_FALSE(owned) << "the photo shares the unit's picture";
    EXPECT_EQ(picture, plain->computeUnit()->renderImage());
    EXPECT_EQ(plain->getRenderImage(), picture) << "and it stays cached";
  }

  link();
  effect->setParameterValue("Amount", 50.0f);
  const auto taken = layer->takeRenderImage(owned);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(owned);
  EXPECT_EQ(effect->runs, 1);
  EXPECT_NE(taken, layer->computeUnit()->renderImage());
  EXPECT_EQ(taken.use_count(), 1) << "the layer keeps no reference to a picture it handed over";
  EXPECT_NEAR(taken->at(2, 2).g, kLeft.g * 0.5f, 1e-3f);
  ASSERT_TRUE(layer->mask()) << "the correction's mask stays for the composition";

  // A later demand corrects again instead of reading a picture the render has written.
  const auto again = layer->getRenderImage();
  EXPECT_EQ(effect->runs, 2);
  EXPECT_NE(again, taken);
  EXPECT_NEAR(again->at(2, 2).g, kLeft.g * 0.5f, 1e-3f);
}

// A correction that would move no pixel is not run at the photo's own size: the render reads
// the photo's picture, and no second full-size picture is made for it.
TEST(Layers, ALensCorrectionThatMovesNothingSharesTheFullSizePicture) {
  const ImagePtr image = openHalves(40, 30);
  struct Case {
    const char* name;
    _Size_int output;
    float distortion;
    bool shared;
  };
  for (const Case& c : {Case{"full size", {40, 30}, 0.0f, true}, Case{"reduced", {20, 16}, 0.0f, false},
                        Case{"distorting", {40, 30}, 20.0f, false}}) {
    SCOPED_TRACE(c.name);
    auto layer = std::make_shared<ImageLayer>(image);
    layer->setRenderSettings(settingsFor({40, 30}, c.output));
    auto lens = std::make_shared<AdjustmentLayer>();
    const EffectPtr effect = makeEffect(kLens);
    effect->setParameterValue("AutoLensCorrectionOn", 100.0f);
    effect->setParameterValue("Distortion", c.distortion);
    lens->addEffect(effect);
    lens->setLinkedLayer(layer);
    layer->setLinkedLayer(lens);
    bool owned = true;
    const auto picture = layer->takeRenderImage(owned);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture == layer->computeUnit()->renderImage(), c.shared);
    EXPECT_EQ(owned, !c.shared) << "a shared picture is the photo's, never the render's to write";
    if (c.shared) {
      EXPECT_FALSE(layer->mask());
    }
  }
}

TEST_F(ImageLayerTest, FailedCorrectionLeavesThePlainPictureCached) {
  link();
  effect->setParameterValue("Amount", 50.0f);
  effect->fail = true;
  EXPECT_THROW(layer->getRenderImage(), std::runtime_error);
  EXPECT_EQ(layer->getRenderImage(), layer->computeUnit()->renderImage());
  bool owned = true;
  EXPECT_EQ(layer->takeRenderImage(owned), layer->computeUnit()->renderImage());
  EXPECT_FALSE(owned) << "the plain picture is the photo's";
  EXPECT_EQ(effect->runs, 1);
  EXPECT_FALSE(layer->mask());
}

TEST_F(ImageLayerTest, CloneSharesTheUnitPicturesButNotTheCaches) {
  link();
  const auto unitPicture = layer->computeUnit()->renderImage();
  effect->setParameterValue("Amount", 50.0f);
  layer->getRenderImage();
  const auto copy = std::dynamic_pointer_cast<ImageLayer>(layer->clone());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->computeUnit(), layer->computeUnit());
  EXPECT_EQ(copy->image(), image);
  EXPECT_EQ(copy->computeUnit()->renderImage(), unitPicture);
  EXPECT_FALSE(copy->linkedLayer());
  EXPECT_FALSE(copy->mask());
  EXPECT_EQ(copy->getRenderImage(), unitPicture) << "no linked correction in the copy";
}

TEST_F(ImageLayerTest, ReleaseDropsPicturesAndTheImage) {
  ASSERT_TRUE(layer->getRenderImage());
  ASSERT_TRUE(layer->getThumbnail());
  const std::weak_ptr<Image> watch = image;
  image.reset();
  layer->releaseCaches();
  EXPECT_FALSE(layer->image());
  EXPECT_TRUE(watch.expired()) << "the layer no longer holds the photo";
  EXPECT_FALSE(layer->getRenderImage());
  EXPECT_FALSE(layer->getThumbnail());
  layer->addRenderListener(std::make_shared<int>(1));  // nothing to hand it to: no effect
}

}  // namespace
}  // namespace xkral
