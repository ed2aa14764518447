// Layer stack evaluation: op lists, effect dispatch, progress, stop and abort, compositing
// with the strength steps.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/ImageTransformSettings.h"
#include "engine/core/EngineState.h"
#include "engine/processing/layers/AdjustmentLayer.h"
#include "engine/processing/layers/ImageLayer.h"
#include "engine/processing/render/LayerStackRenderer.h"
#include "engine/processing/render/StepImages.h"
#include "tests/engine/processing/render/RenderTestSupport.h"

namespace xkral {
namespace {

using namespace rendertest;

// A stack over a generated picture with every layer's settings for a whole-picture render.
class RendererTest : public ::testing::Test {
protected:
  // Progress and slideImageMap live in the one engineState(), not in the fixture, so what a test
  // leaves there would reach the next one. The reset on both sides keeps a test independent of the
  // order they run in.
  void SetUp() override { resetEngineState(); }
  void TearDown() override { resetEngineState(); }

  // Starts a new stack: layers is replaced, not extended, so a loop can call this once per case.
  // An output of {0, 0} counts as native and becomes w by h. The settings are filled in here, and
  // add() and request() read them, so open() has to come first.
  void open(int w, int h, _Size_int output = {0, 0}) {
    picture = gradient(w, h);
    image = openPicture(picture);
    settings.sourceSize = {w, h};
    settings.sourceRect = {0, 0, float(w), float(h)};
    settings.outputSize = isNativeSize(output) ? _Size_int{w, h} : output;
    imageLayer = std::make_shared<ImageLayer>(image);
    imageLayer->setRenderSettings(settings);
    layers = {imageLayer};
  }

  // Puts the layer on top of the stack with the settings that open() prepared. The effects keep
  // the order of the list, and the returned pointer lets a test link the layer or look at its
  // dirty mark.
  AdjustmentLayerPtr add(std::vector<EffectPtr> effects, float strength = 1.0f) {
    auto layer = std::make_shared<AdjustmentLayer>(0);
    for (auto& e : effects) layer->addEffect(e);
    layer->setRenderSettings(settings);
    layer->setStrength(strength);
    layers.push_back(layer);
    return layer;
  }

  // The abort flag is a shared pointer, new for each request. A test that keeps its RenderRequest
  // can therefore still raise the flag after setRequest().
  RenderRequest request() const {
    RenderRequest r;
    r.sourceRect = settings.sourceRect;
    r.outputSize = settings.outputSize;
    r.abortFlag = std::make_shared<AbortFlag>(false);
    return r;
  }

  // Stops short of run(), so a test can read the op list or raise stop or abort in between.
  // Compositing is set before buildOps() because the list depends on it: at strength 0.5 a layer
  // gets ops 6, 4, 2 with compositing and a single 4 without.
  void build(bool compositing, const RenderRequest& r) {
    renderer.setCompositingEnabled(compositing);
    renderer.setRequest(r);
    renderer.buildOps(layers);
    renderer.allocateImages(unitThumbnailSize(settings), image->colourSpace());
  }

  void render(bool compositing) {
    build(compositing, request());
    renderer.run(kWholeImage);
  }

  // Has to be read between build() and run(), as the list is empty once a run has ended.
  std::vector<int32_t> opCodes() const {
    std::vector<int32_t> codes;
    for (const auto& op : renderer.ops()) codes.push_back(op.code);
    return codes;
  }

  // The expected values build on this input pixel, which holds as long as no render writes into
  // the opened picture.
  PixelRGB<float> below(int x, int y) const { return picture->at(x, y); }

  ImageRGBPtr picture;
  ImagePtr image;
  ImageTransformSettings settings;
  ImageLayerPtr imageLayer;
  std::vector<IBaseLayerPtr> layers;
  LayerStackRenderer renderer;
};

// Read each list layer by layer, from the bottom. The image layer gives 4, an adjustment layer at
// full strength gives 4, and one below full strength gives 6, 4, 2. So strengths 1.0 and 0.7 make
// 4 | 4 | 6 4 2. Without compositing the strength has no influence on the list.
TEST_F(RendererTest, OpListsFollowCompositingAndNeedsRender) {
  struct Case {
    bool compositing;
    float strength1, strength2;
    std::vector<int32_t> ops;
  };
  const Case cases[] = {
      {true, 0.5f, 0.7f, {4, 6, 4, 2, 6, 4, 2}},
      {false, 0.5f, 0.7f, {4, 4, 4}},
      {true, 1.0f, 0.7f, {4, 4, 6, 4, 2}},  // a layer that needs no composing gets only op 4
      {true, 1.0f, 1.0f, {4, 4, 4}},
  };
  for (const Case& c : cases) {
    open(8, 6);
    add({addEffect(10)}, c.strength1);
    add({addEffect(10)}, c.strength2);
    build(c.compositing, request());
    EXPECT_EQ(opCodes(), c.ops) << c.compositing << " " << c.strength1 << " " << c.strength2;
    // The ops were built but not run, and the same renderer serves the next case, so it starts
    // again from nothing.
    renderer.reset();
  }
}

// The amounts are hundredths: 20 and -5 add 0.20 and -0.05, which makes the 0.15 checked at the
// end. Progress starts at 10 and gains 10 for each of the four effects, the two skipped ones
// included. The empty layer adds nothing to it.
TEST_F(RendererTest, EffectsRunInOrderAndProgressCountsEveryEffect) {
  open(9, 7);
  auto first = addEffect(20);
  auto inactive = addEffect(0);
  auto lens = addEffect(50, kLensCorrectionEffectId);  // applied inside the image layer, not here
  auto second = addEffect(-5);
  auto layer = add({first, inactive, lens, second});
  auto empty = add({});
  render(false);

  EXPECT_EQ(engineState().progress.load(), 10 + 4 * 10);  // applied or not, not capped
  EXPECT_EQ(first->runs, 1);
  EXPECT_EQ(second->runs, 1);
  EXPECT_EQ(inactive->runs, 0);
  EXPECT_EQ(lens->runs, 0);
  // Skipped effects lose their dirty mark as well, and so does the layer that has no effects at
  // all.
  for (const auto& e : {first, inactive, lens, second}) EXPECT_FALSE(e->isDirty());
  EXPECT_FALSE(layer->isDirty());
  EXPECT_FALSE(empty->isDirty());
  EXPECT_EQ(first->lastRegion.width, 9);
  EXPECT_EQ(first->lastRegion.height, 7);
  ASSERT_TRUE(renderer.current());
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_NEAR(renderer.current()->at(x, y).g, below(x, y).g + 0.15f, 1e-5f);
  // run() uses up the op list, so another render needs buildOps() again.
  EXPECT_TRUE(renderer.ops().empty());
}

// Both effects record the reference they were given. The first sees the picture of the image
// layer. Its own output, 0.3 brighter, then takes that place, so the second must see the raised
// values and not the original ones.
TEST_F(RendererTest, RawDevelopmentOutputBecomesTheReference) {
  open(6, 4);
  auto develop = addEffect(30, "KRALRawDevelopCommonEffectID");
  auto next = addEffect(10, "KRALHighlightsEffect");  // the effect that reads the reference
  add({develop, next});
  render(false);
  ASSERT_TRUE(develop->lastReference);
  ASSERT_TRUE(next->lastReference);
  EXPECT_NEAR(develop->lastReference->at(2, 1).r, below(2, 1).r, 1e-6f);  // the image layer's picture
  EXPECT_NEAR(next->lastReference->at(2, 1).r, below(2, 1).r + 0.3f, 1e-6f);
}

// The reference is a whole copy of the picture: a stack without an effect that reads it keeps
// none, and the effects' scratch picture is not a copy of the input.
TEST_F(RendererTest, ReferenceIsKeptOnlyForAStackThatReadsIt) {
  // The two stacks differ in the identifier of the second effect alone. The picture has to come
  // out the same both times, 0.1 + 0.2 above the input, whether or not a reference is kept.
  for (const bool reads : {false, true}) {
    open(6, 4);
    auto first = addEffect(10);
    auto second = addEffect(20, reads ? "KRALHighlightsEffect" : "TestAddEffect");
    add({first, second});
    render(false);
    EXPECT_EQ(bool(renderer.reference()), reads);
    EXPECT_EQ(bool(second->lastReference), reads);
    ASSERT_TRUE(renderer.current());
    EXPECT_NEAR(renderer.current()->at(3, 2).g, below(3, 2).g + 0.3f, 1e-6f);
  }
}

// An effect that fails has written nothing: the next one works on the picture below it.
TEST_F(RendererTest, AFailedEffectLeavesThePicture) {
  class Failing : public AddEffect {
  public:
    bool Apply(const EffectRenderRecord& record) override {
      // Fills the output before reporting failure. The value 9 is far from anything the other
      // effects produce, so a renderer that took over this output would show it at once.
      for (int64_t i = 0; i < record.output->pixelCount(); ++i) record.output->data[i] = {9.f, 9.f, 9.f};
      return false;
    }
  };
  open(6, 4);
  auto failing = std::make_shared<Failing>();
  // An effect with amount 0 is not run, so a non-zero amount is needed for Apply() to be called at
  // all.
  failing->setParameterValue("Amount", 50);
  add({addEffect(10), failing, addEffect(20)});
  render(false);
  ASSERT_TRUE(renderer.current());
  // Only the amounts 10 and 20 count, which gives 0.3. The failed effect's 50 must not show.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_NEAR(renderer.current()->at(x, y).r, below(x, y).r + 0.3f, 1e-6f);
}

// Without compositing the first effect reads the image layer's own picture directly. That picture
// must stay as it was, and it may not come back as current() or scratch() either, since a later
// write to one of those would then change the layer.
TEST_F(RendererTest, WithoutCompositingTheLayersPictureIsReadButNeverWrittenNorHandedOut) {
  class Failing : public AddEffect {
  public:
    bool Apply(const EffectRenderRecord& record) override {
      for (int64_t i = 0; i < record.output->pixelCount(); ++i) record.output->data[i] = {9.f, 9.f, 9.f};
      return false;
    }
  };
  // With no effect applied there is no new output to hand out, yet current() must still be a
  // picture apart from the layer's.
  for (const bool anyApplied : {true, false}) {
    open(6, 4);
    const ImageRGBPtr layerPicture = imageLayer->getRenderImage();
    ASSERT_TRUE(layerPicture);
    // A copy taken before the render. The pointer alone would follow a wrong write and compare
    // equal to itself.
    const ImageRGBPtr kept = ImageRGB::copyOf(*layerPicture);
    auto failing = std::make_shared<Failing>();
    failing->setParameterValue("Amount", 50);
    // The failing effect stands in two places: first while the input is still the layer's picture,
    // then again after an effect has already written to a working picture.
    if (anyApplied) add({failing, addEffect(10), failing, addEffect(20)});
    else add({failing});
    render(false);
    ASSERT_TRUE(renderer.current());
    EXPECT_NE(renderer.current(), layerPicture);
    EXPECT_NE(renderer.scratch(), layerPicture);
    const float added = anyApplied ? 0.3f : 0.f;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        // Exact equality, because these pixels must not be written at all. The rendered ones below
        // went through float additions and get a tolerance.
        ASSERT_EQ(layerPicture->at(x, y).r, kept->at(x, y).r) << anyApplied;
        ASSERT_NEAR(renderer.current()->at(x, y).r, kept->at(x, y).r + added, 1e-6f) << anyApplied;
      }
  }
}

// The lens correction's picture is made for the render alone: the effects above work in it and
// in one picture of their own, never in a third, and the result is handed out without a copy.
TEST_F(RendererTest, TheCorrectedPictureIsTheSecondWorkingPicture) {
  class Recording : public AddEffect {
  public:
    using AddEffect::AddEffect;
    bool Apply(const EffectRenderRecord& record) override {
      outputs.push_back(record.output);  // held: a freed picture's address could come back
      return AddEffect::Apply(record);
    }
    std::vector<ImageRGBPtr> outputs;
  };
  const auto make = [](float amount, const std::string& id) {
    auto e = std::make_shared<Recording>(id);
    e->setParameterValue("Amount", amount);
    return e;
  };
  open(6, 4);
  auto lens = make(10, kLensCorrectionEffectId);
  auto lensLayer = add({lens});
  // The link in both directions ties the correction to the image layer, where it is applied. It
  // therefore runs once, although its own layer also stands in the stack.
  imageLayer->setLinkedLayer(lensLayer);
  lensLayer->setLinkedLayer(imageLayer);
  auto first = make(20, "TestAddEffect"), second = make(30, "TestAddEffect"), third = make(-5, "TestAddEffect");
  add({first, second, third});
  render(false);
  ASSERT_EQ(lens->outputs.size(), 1u);
  ASSERT_EQ(first->outputs.size(), 1u);
  const ImageRGBPtr corrected = lens->outputs[0];
  // The two pictures swap roles with each effect. The first reads the corrected picture and writes
  // the renderer's own, the second writes back into the corrected one, and the third writes into
  // the renderer's own again, which is then the result.
  EXPECT_NE(first->outputs[0], corrected);
  EXPECT_EQ(second->outputs[0], corrected);
  EXPECT_EQ(third->outputs[0], first->outputs[0]);
  ASSERT_TRUE(renderer.current());
  EXPECT_EQ(renderer.current(), third->outputs[0]);
  // The correction counts too: 0.10 + 0.20 + 0.30 - 0.05 = 0.55.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_NEAR(renderer.current()->at(x, y).g, below(x, y).g + 0.55f, 1e-5f);
  // Generated anew, because below() reads the opened picture itself and would not reveal a change
  // to it.
  const ImageRGBPtr fresh = gradient(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(picture->at(x, y).g, fresh->at(x, y).g) << "the photo's picture is untouched";
}

TEST_F(RendererTest, PreviewCompositionRendersElevenStepsAndBlendsAtTheStrengthKey) {
  open(40, 30);
  auto effect = addEffect(30);
  add({effect}, 0.5f);
  // A strength key is 20 plus the tenths, so 27 means 0.7. It takes precedence over the layer's
  // own 0.5, which is why the blend below uses 0.7.
  engineState().slideImageMap[27] = nullptr;  // strength 7 in tenths
  render(true);

  // The effect ran on the picture and on its thumbnail twin.
  EXPECT_EQ(effect->runs, 2);
  EXPECT_EQ(effect->lastRegion.width, 40);
  EXPECT_EQ(effect->lastRegion.height, 30);

  const auto& map = engineState().slideImageMap;
  // Eleven steps, 0 to 10, and the strength key. The map is sorted, so key 27 comes last, after
  // the steps.
  ASSERT_EQ(map.size(), 12u);
  EXPECT_EQ(map.rbegin()->first, 27);
  for (int step = 0; step <= 10; ++step) ASSERT_EQ(bmpProblem(slideImage(step), 40, 30), "") << step;
  // Two top corners, a pixel of the bottom row and one inside: a flipped or shifted image would
  // not match at all of them.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 0}, std::pair{17, 29}, std::pair{5, 12}}) {
    const PixelRGB<float> b = below(x, y);
    // The pixel expected at strength k. The effect adds 0.3 at full strength, so step 5 adds 0.15
    // and the final blend at 0.7 adds 0.21.
    auto at = [&](float k) { return PixelRGB<float>{b.r + 0.3f * k, b.g + 0.3f * k, b.b + 0.3f * k}; };
    EXPECT_TRUE(nearBytes(bmpPixel(slideImage(0), x, y), expectedBytes(b))) << x << "," << y;
    EXPECT_TRUE(nearBytes(bmpPixel(slideImage(5), x, y), expectedBytes(at(0.5f)))) << x << "," << y;
    EXPECT_TRUE(nearBytes(bmpPixel(slideImage(10), x, y), expectedBytes(at(1.0f)))) << x << "," << y;
    EXPECT_NEAR(renderer.current()->at(x, y).r, b.r + 0.3f * 0.7f, 1e-5f);
  }
}

// The step images have a size of their own: they come out at 16 by 12 while the rendered picture
// keeps its 40 by 30.
TEST_F(RendererTest, StepImagesTakeTheStepImageSize) {
  open(40, 30);
  add({addEffect(30)}, 0.5f);
  engineState().slideImageMap[30] = nullptr;
  renderer.setStepImageSize({16, 12});
  render(true);
  for (int step = 0; step <= 10; ++step) EXPECT_EQ(bmpProblem(slideImage(step), 16, 12), "");
  EXPECT_EQ(renderer.current()->width, 40);
  EXPECT_NEAR(renderer.current()->at(3, 3).g, below(3, 3).g + 0.3f, 1e-5f);  // key 30: full strength
}

TEST_F(RendererTest, ExportCompositionWithAllStepKeysOnlyBlends) {
  open(12, 10);
  add({addEffect(40)}, 0.7f);
  auto& map = engineState().slideImageMap;
  map[27] = nullptr;
  // With all step keys present, even with null images, no steps are rendered. The strength key
  // stays in the map and still sets the final blend, 0.4 * 0.7 = 0.28.
  reserveStepKeys(map);
  render(true);
  EXPECT_EQ(map.size(), 12u);
  // at() throws for a missing key, where operator[] would add it with null and hide the loss.
  for (int step = 0; step <= 10; ++step) EXPECT_EQ(map.at(step), nullptr);
  EXPECT_NEAR(renderer.current()->at(4, 4).b, below(4, 4).b + 0.4f * 0.7f, 1e-5f);
}

// The flag is raised through the kept request after the ops and images were set up, so run() has
// something to drop. The effect stays dirty because its change was never rendered.
TEST_F(RendererTest, AbortBeforeRunExecutesNothingAndResets) {
  open(8, 8);
  auto effect = addEffect(10);
  add({effect});
  RenderRequest r = request();
  build(false, r);
  r.abortFlag->store(true);
  renderer.run(kWholeImage);
  EXPECT_EQ(effect->runs, 0);
  EXPECT_TRUE(effect->isDirty());
  EXPECT_FALSE(renderer.current());
  EXPECT_FALSE(renderer.reference());
  EXPECT_TRUE(renderer.ops().empty());
}

// Progress never falls back: a second render of one run goes on from where the first left
// it, and no stack passes 80 (an export shows 90 while it writes, 100 at its end).
TEST_F(RendererTest, ProgressRisesFromTenAndStopsAtEighty) {
  // A run lifts progress to at least 10, then adds 10 per effect up to 80. From 1 with four
  // effects that is 10 + 40 = 50, and nine would reach 100 but stop at 80. From 60 it is not
  // pulled back to 10: one effect makes 70.
  const struct {
    int32_t before;
    int effects;
    int32_t after;
  } cases[] = {{1, 4, 50}, {1, 9, 80}, {60, 1, 70}, {70, 4, 80}, {80, 2, 80}};
  for (const auto& c : cases) {
    open(8, 6);
    std::vector<EffectPtr> effects;
    for (int i = 0; i < c.effects; ++i) effects.push_back(addEffect(10));
    add(effects);
    setEngineProgress(c.before);
    render(false);
    EXPECT_EQ(engineState().progress.load(), c.after) << c.before << " with " << c.effects << " effects";
    renderer.reset();
  }
}

TEST_F(RendererTest, StopEndsTheRunAfterTheCurrentOp) {
  open(8, 8);
  auto effect = addEffect(10);
  add({effect});
  build(false, request());
  setStopRequested(true);
  renderer.run(kWholeImage);
  // Progress does reach its starting 10, but the adjustment layer is not entered: had its effect
  // been counted, progress would stand at 20.
  EXPECT_EQ(effect->runs, 0);
  EXPECT_EQ(engineState().progress.load(), 10);
}

// run() does not turn an exception into a result, so its caller has to handle it.
// ImageProcessor::render() answers false for a throwing effect.
TEST_F(RendererTest, EffectExceptionsPassOn) {
  class Throwing : public AddEffect {
  public:
    bool Apply(const EffectRenderRecord&) override { throw std::runtime_error("effect failed"); }
  };
  open(8, 8);
  auto effect = std::make_shared<Throwing>();
  effect->setParameterValue("Amount", 5);
  add({effect});
  build(false, request());
  EXPECT_THROW(renderer.run(kWholeImage), std::runtime_error);
}

TEST_F(RendererTest, AnotherOutputSizeResetsTheRenderer) {
  open(8, 8);
  // Two effects: after the first, scratch holds the picture the second replaced.
  add({addEffect(10), addEffect(5)});
  render(false);
  // Makes sure there is a picture to lose; otherwise the checks after setRequest() would prove
  // nothing.
  ASSERT_TRUE(renderer.scratch());
  RenderRequest r = request();
  // The pictures held are 8 by 8 and do not fit a 4 by 4 output. setRequest() alone lets go of
  // them, without waiting for a run.
  r.outputSize = {4, 4};
  renderer.setRequest(r);
  EXPECT_FALSE(renderer.reference());
  EXPECT_FALSE(renderer.scratch());
  EXPECT_FALSE(renderer.current());
}

}  // namespace
}  // namespace xkral
