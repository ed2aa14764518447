// The four presets with every value, the builder, and the processor's stack rules.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/processing/ImageProcessor.h"
#include "engine/processing/Presets.h"
#include "engine/processing/ProcessingRun.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/EngineState.h"
#include "tests/engine/processing/render/RenderTestSupport.h"
#include "tests/support/TestData.h"

namespace xkral {
namespace {

using namespace rendertest;

// These identifiers are written out here and not taken from the engine, so a changed spelling
// there fails the tests.
const char* const kDenoise = "KRALDenoiseLaplacianEffect";
const char* const kDynamic = "KRALTarselDynamicContrastEffect";
const char* const kSaturation = "KRALSaturationEffect";
const char* const kVibrance = "KRALVibranceEffect";
const char* const kContrast = "KRALContrastAutoEffect";
const char* const kFace = "KRALFaceEffect";
const char* const kLut = "KRALLUTMappingEffect";

// The effects of a layer are compared by position, but their values are looked up by name. The
// order within values is therefore free, and a parameter that is not listed goes unchecked.
struct ExpectedEffect {
  std::string id;
  std::vector<std::pair<std::string, float>> values;
};

// Presets 1 and 3 share this table. Most pairs differ just in the rounding of the last digits; the
// real differences are Smooth, 60.98 against 64, and Dark Circles, 40.37 against 45.22. Enlarge
// Eyes stands at 0 here, and the test expects 40 instead when eye enlargement is switched on.
std::vector<std::pair<std::string, float>> faceValues(bool preset1) {
  // Picks the first number for preset 1 and the second for preset 3.
  const auto v = [&](float p1, float p3) { return preset1 ? p1 : p3; };
  return {{"AT amount", v(17.542206f, 17.54221f)},
          {"Highlights", -37},
          {"Shadows", 64.63129f},
          {"SHContrast", v(44.795677f, 44.79568f)},
          {"Enlarge Eyes", 0},
          {"Slim face", 0},
          {"Slim area", 20},
          {"Red eyes", 0},
          {"Fix red skin", 100},
          {"Smooth", v(60.976177f, 64)},
          {"SmoothRad", v(21.276596f, 21.2766f)},
          {"SmoothEps", v(22.083065f, 22.08307f)},
          {"Eyebrow darken", 32.98713f},
          {"Eyes contrast", v(92.403015f, 92.40302f)},
          {"Eyes exposure", v(13.300261f, 13.30026f)},
          {"Eyes Sharpen", v(20.939047f, 20.93905f)},
          {"Sharpen Radius", 44.68085f},
          {"Sharpen Masking", 54.69973f},
          {"Dehalo", 50},
          {"Dark Circles", v(40.365253f, 45.21519f)},
          {"Lips darken", v(21.116678f, 21.11668f)},
          {"Lips saturation (darken)", 0},
          {"Teeth whitening", v(40.408417f, 40.40842f)},
          {"Face mask", 0},
          {"Skin mask", 0},
          {"Dark circles mask", 0},
          {"Eyebrows mask", 0},
          {"Eyes mask", 0},
          {"Lips mask", 0},
          {"Teeth mask", 0},
          {"Eyes sharpen mask", 0}};
}

// Shared by presets 1, 2 and 4. Preset 3 has no denoise effect.
const ExpectedEffect kDenoiseValues{kDenoise, {{"Luminosity", 15}, {"Color", 40}, {"Boost", 17}, {"Denoise", 16}}};

// Lists the effects in the order in which the layer must hold them, which is the order of the
// preset's records. Presets 1 and 3, the ones chosen when there are faces, end with the face
// effect.
std::vector<ExpectedEffect> expectedPreset(int preset) {
  switch (preset) {
    case 1:
      return {kDenoiseValues,
              {kDynamic, {{"Boost", 80.91197f}, {"White threshold", 86.907326f}, {"Black threshold", 5},
                          {"Edge range", 15.328568f}, {"ExcludeFace", 20}, {"Mask radius", 50}}},
              {kSaturation, {{"Saturation", -8.510065f}}},
              {kVibrance, {{"Vibrance", 23.220917f}}},
              {kContrast, {{"ContrastAuto", 64.61001f}}},
              {kFace, faceValues(true)}};
    case 2:
      return {kDenoiseValues,
              {kDynamic, {{"Boost", 90.11758f}, {"White threshold", 100}, {"Black threshold", 3.733369f},
                          {"Edge range", 17.000538f}, {"ExcludeFace", 20}, {"Mask radius", 50}}},
              {kSaturation, {{"Saturation", -5}}},
              {kVibrance, {{"Vibrance", 19.697401f}}},
              {kContrast, {{"ContrastAuto", 31.992575f}}}};
    // Starts with dynamic contrast, as this preset's chain has no type 1 record.
    case 3:
      return {{kDynamic, {{"Boost", 80.91197f}, {"White threshold", 100}, {"Black threshold", 5},
                          {"Edge range", 15.32857f}, {"ExcludeFace", 20}, {"Mask radius", 50}}},
              {kSaturation, {{"Saturation", -8.510065f}}},
              {kVibrance, {{"Vibrance", 23.22092f}}},
              {kContrast, {{"ContrastAuto", 44}}},
              {kFace, faceValues(false)}};
    case 4:
      return {kDenoiseValues,
              {kDynamic, {{"Boost", 80.85938f}, {"White threshold", 100}, {"Black threshold", 2}, {"Edge range", 8},
                          {"ExcludeFace", 20}, {"Mask radius", 50}}},
              {kSaturation, {{"Saturation", -5}}},
              {kVibrance, {{"Vibrance", 23}}},
              {kContrast, {{"ContrastAuto", 24.54363f}}}};
    default:
      return {};
  }
}

class PresetTest : public ::testing::Test {
protected:
  void SetUp() override { resetEngineState(); }
  void TearDown() override { resetEngineState(); }
  // Built with the fixture, before SetUp() runs, so opening it must not rely on the state that
  // SetUp() prepares. All processors of one test share this image.
  ImagePtr image = openGradient(64, 48);
};

// The chains fix the order of the records by type. Compared with the expected effects, types 1, 5,
// 2, 3, 4 and 6 are denoise, dynamic contrast, saturation, vibrance, contrast and face. The
// closing 0 makes no effect, so the seven records of preset 1 give six effects and those of preset
// 2, with a type 7 as well, give five.
TEST_F(PresetTest, RecordChainsByPreset) {
  const std::map<int, std::vector<int32_t>> types{
      {1, {1, 5, 2, 3, 4, 6, 0}}, {2, {1, 5, 2, 3, 4, 7, 0}}, {3, {5, 2, 3, 4, 6, 0}}, {4, {1, 7, 5, 2, 3, 4, 0}}};
  for (const auto& [preset, expected] : types) {
    std::vector<int32_t> got;
    for (const PresetRecord& r : presetRecords(preset)) got.push_back(r.type);
    EXPECT_EQ(got, expected) << preset;
  }
  // The presets run from 1 to 4. A number on either side gives an empty list, not an error.
  EXPECT_TRUE(presetRecords(0).empty());
  EXPECT_TRUE(presetRecords(5).empty());
  // The type-7 records carry two values and make no effect.
  EXPECT_FLOAT_EQ(presetNonRaw()[5].values[0], -16.0427f);
  EXPECT_FLOAT_EQ(presetNonRaw()[5].values[1], 20.374382f);
  EXPECT_FLOAT_EQ(presetRaw()[1].values[0], -20);
  EXPECT_FLOAT_EQ(presetRaw()[1].values[1], 25);
  // The identifier can be null, so code that builds effects from records has to check it before
  // use.
  EXPECT_EQ(presetEffectId(kPresetUnbound), nullptr);
}

// Starting from 1, a raw picture adds 2 and a picture without faces adds 1, so raw without faces
// gives 1 + 2 + 1 = 4.
TEST_F(PresetTest, ChoiceByRawAndFaces) {
  EXPECT_EQ(presetFor(false, true), 1);
  EXPECT_EQ(presetFor(false, false), 2);
  EXPECT_EQ(presetFor(true, true), 3);
  EXPECT_EQ(presetFor(true, false), 4);
}

// Builds each preset twice, with eye enlargement on and off, in a new processor each time: the
// image layer is layer 0 and the preset's layer is layer 1. Nothing is rendered, so the values
// must be in place as soon as addPreset() returns.
TEST_F(PresetTest, EveryPresetLayerHoldsItsEffectsWithEveryValue) {
  for (bool eyes : {true, false}) {
    // Set before addPreset(), because the value for Enlarge Eyes is settled while the layer is
    // built.
    engineState().eyesEnlargeEnabled = eyes;
    for (int preset = 1; preset <= 4; ++preset) {
      ImageProcessor processor;
      processor.addImageLayer(image);
      ASSERT_TRUE(processor.addPreset(preset, image));
      ASSERT_EQ(processor.layers().size(), 2u);
      auto layer = std::dynamic_pointer_cast<AdjustmentLayer>(processor.layerAt(1));
      ASSERT_TRUE(layer);
      const std::vector<ExpectedEffect> expected = expectedPreset(preset);
      // An assertion, not an expectation: the loop below indexes effects() by the expected count
      // and would run past the end of a shorter list.
      ASSERT_EQ(layer->effects().size(), expected.size()) << preset;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const EffectPtr& effect = layer->effects()[i];
        EXPECT_EQ(effect->getName(), expected[i].id) << preset;
        ASSERT_TRUE(effect->getSource());
        // Compares pointers: the effect's source must refer to the very image that was passed in,
        // not to a copy.
        EXPECT_EQ(effect->getSource()->image, image);
        for (const auto& [name, value] : expected[i].values) {
          const ParameterDescriptor* p = effect->findParameter(name);
          ASSERT_NE(p, nullptr) << expected[i].id << " " << name;
          // The switch matters for the face effect alone, so presets 2 and 4 must give the same
          // values both times.
          const float want = (name == "Enlarge Eyes" && eyes) ? 40.0f : value;
          EXPECT_FLOAT_EQ(p->value, want) << "preset " << preset << " " << expected[i].id << " " << name;
        }
      }
    }
  }
}

// A refused preset must not leave an empty layer behind, so the count stays at the single image
// layer. A null record list is refused in the same way as an unknown number.
TEST_F(PresetTest, UnknownPresetsAddNothing) {
  ImageProcessor processor;
  processor.addImageLayer(image);
  EXPECT_FALSE(processor.addPreset(0, image));
  EXPECT_FALSE(processor.addPreset(5, image));
  EXPECT_FALSE(processor.addPresetLayer(nullptr, image));
  EXPECT_EQ(processor.layers().size(), 1u);
}

TEST_F(PresetTest, UnknownIdentifiersAndNamesAreSkipped) {
  ImageProcessor processor;
  processor.addImageLayer(image);
  // The third record keeps its default type. Like the unbound first one it makes no effect, which
  // leaves the saturation effect alone in the layer.
  PresetRecordList records{PresetRecord{}, PresetRecord{}, PresetRecord{}};
  records[0].type = kPresetUnbound;
  records[1].type = kPresetSaturation;
  // Saturation ends at 100, so the value 250 passes through the record unchecked and is limited
  // when the parameter is set.
  records[1].values[0] = 250;  // clamped by the effect
  ASSERT_TRUE(processor.addPresetLayer(&records, image));
  auto layer = std::dynamic_pointer_cast<AdjustmentLayer>(processor.layerAt(1));
  ASSERT_EQ(layer->effects().size(), 1u);
  EXPECT_FLOAT_EQ(layer->effects()[0]->findParameter("Saturation")->value, 100.0f);
  // Raw development is not an effect that a layer can get this way: the result is null and the
  // layer still holds one effect.
  EXPECT_FALSE(createLayerEffect(image, layer, "KRALRawDevelopCommonEffectID"));
  setEffectParameter(layer->effects()[0], "NoSuchParameter", 3);  // no effect, no error
  EXPECT_EQ(layer->effects().size(), 1u);
}

TEST_F(PresetTest, LutRecordCarriesTheDataFolderPath) {
  testsupport::ScratchDir data("lut");
  SKralContext context;
  context.dataDir = data.path();
  // The context has to be in place before the layer is built, because the data folder is joined
  // with the record's file name at that point.
  setEngineContext(makeEngineContext(context));
  ImageProcessor processor;
  processor.addImageLayer(image);
  PresetRecordList records(2);
  records[0].type = kPresetLutMapping;
  records[0].values[0] = 50;
  records[0].values[1] = 100;
  records[0].lutFile = "3.dat";
  ASSERT_TRUE(processor.addPresetLayer(&records, image));
  auto layer = std::dynamic_pointer_cast<AdjustmentLayer>(processor.layerAt(1));
  ASSERT_EQ(layer->effects().size(), 1u);
  const EffectPtr& lut = layer->effects()[0];
  EXPECT_EQ(lut->getName(), kLut);
  // The first parameter carries the path of the table as a string payload, next to the plain
  // numbers that other parameters hold.
  const ParameterPayload payload = lut->parameters().front().getPayload();
  ASSERT_TRUE(std::holds_alternative<std::string>(payload));
  EXPECT_EQ(std::get<std::string>(payload), joinPath(data.path(), "3.dat"));
  // The test writes no 3.dat, so being active follows from the parameters and does not show that
  // the file can be read.
  EXPECT_TRUE(lut->isActive());
  // The context is global. Left in place, it would give later tests this test's folder.
  setEngineContext(nullptr);
}

// The processor's own rules, on a stack of an image layer and one adjustment layer.
class ProcessorTest : public PresetTest {};

// Layer 0 is an image layer, while 2 and -1 name no layer. All three calls are ignored without an
// error and both strengths stay at 1. The last call shows that a valid index does take effect.
TEST_F(ProcessorTest, StrengthGoesOnlyToAdjustmentLayers) {
  ImageProcessor processor;
  processor.addImageLayer(image);
  processor.addAdjustmentLayer();
  processor.setLayerStrength(0, 0.3f);
  processor.setLayerStrength(2, 0.3f);
  processor.setLayerStrength(-1, 0.3f);
  EXPECT_FLOAT_EQ(static_cast<BaseLayer&>(*processor.layerAt(0)).strength(), 1.0f);
  EXPECT_FLOAT_EQ(static_cast<BaseLayer&>(*processor.layerAt(1)).strength(), 1.0f);
  processor.setLayerStrength(1, 0.3f);
  EXPECT_FLOAT_EQ(static_cast<BaseLayer&>(*processor.layerAt(1)).strength(), 0.3f);
}

TEST_F(ProcessorTest, ThumbnailSizes) {
  struct Case {
    _Size_int source, thumbnail;
  };
  // The results fit a quarter of the source with the long side held to 120. 400 by 300 gives 100
  // by 75, while 1000 by 500 would give 250 and is brought down to 120 by 60. For 3 by 3 a quarter
  // is below one pixel and truncates to 0, so callers must expect an empty size.
  for (const Case& c : {Case{{1000, 500}, {120, 60}}, Case{{400, 300}, {100, 75}}, Case{{3, 3}, {0, 0}}}) {
    ImageProcessor processor;
    processor.addImageLayer(openGradient(c.source.width, c.source.height));
    const _Size_int t = processor.thumbnailSize(true);
    EXPECT_EQ(t.width, c.thumbnail.width) << c.source.width;
    EXPECT_EQ(t.height, c.thumbnail.height) << c.source.width;
  }
}

TEST_F(ProcessorTest, AddedLayersTakeTheFirstLayersRegion) {
  ImageProcessor processor;
  processor.addImageLayer(image);
  // The render gives the first layer its region and output size. The layer added afterwards must
  // take over both, 64 by 48 shown at 32 by 24, to line up with the picture below it.
  ASSERT_TRUE(processor.render({64, 48}, {32, 24}));
  auto layer = processor.addAdjustmentLayer();
  const ImageTransformSettings s = layer->transformSettings();
  EXPECT_EQ(s.sourceSize.width, 64);
  EXPECT_FLOAT_EQ(s.sourceRect.width, 64);
  EXPECT_EQ(s.outputSize.width, 32);
  EXPECT_EQ(s.outputSize.height, 24);
}

// The first two blocks are refusals, which must return false and also leave no result. The third
// is the accepted case.
TEST_F(ProcessorTest, RenderNeedsAnImageLayerAtTheBottomAndARegionInsideIt) {
  {
    ImageProcessor processor;
    processor.addAdjustmentLayer();
    // There is an image layer, but it stands at index 1. The bottom of the stack is what counts.
    processor.addImageLayer(image);
    EXPECT_FALSE(processor.render({64, 48}, {64, 48}));
    EXPECT_FALSE(processor.getResult());
  }
  {
    ImageProcessor processor;
    processor.addImageLayer(image);
    // One pixel wider than the 64 by 48 image. The region is refused, not cut down to fit.
    EXPECT_FALSE(processor.render({65, 48}, {64, 48}));
    EXPECT_FALSE(processor.getResult());
  }
  {
    ImageProcessor processor;
    processor.addImageLayer(image);
    processor.addAdjustmentLayer()->addEffect(addEffect(10));
    ASSERT_TRUE(processor.render({32, 24}, {16, 12}));  // a region inside the picture
    ASSERT_TRUE(processor.getResult());
    EXPECT_EQ(processor.getResult()->width, 16);
    // Single use: the image layer let go of its image.
    EXPECT_FALSE(std::static_pointer_cast<ImageLayer>(processor.layerAt(0))->image());
  }
}

// Kind 0 throws a standard exception and kind 1 a plain string, which a handler for std::exception
// does not catch. render() has to turn both into false.
TEST_F(ProcessorTest, ExceptionsOfEveryKindFailTheRenderWithoutAResult) {
  struct Thrower : AddEffect {
    int kind = 0;
    bool Apply(const EffectRenderRecord&) override {
      if (kind == 0) throw std::runtime_error("standard");
      throw "plain text";
    }
  };
  for (int kind : {0, 1}) {
    ImageProcessor processor;
    processor.addImageLayer(image);
    auto effect = std::make_shared<Thrower>();
    effect->kind = kind;
    // Without an amount the effect could be skipped as inactive, and then nothing would be thrown.
    effect->setParameterValue("Amount", 10);
    processor.addAdjustmentLayer()->addEffect(effect);
    EXPECT_FALSE(processor.render({64, 48}, {64, 48}));
    // By the time the effect throws, the image layer has already supplied its picture. It must not
    // be handed out as if the render had worked.
    EXPECT_FALSE(processor.getResult()) << "the unprocessed picture is no result";
  }
}

}  // namespace
}  // namespace xkral
