// The processing run: its layer stack, the strength-step bookkeeping, success over a
// generated picture with the effects that exist, stop from a second thread and failures.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/ImageProcessor.h"
#include "engine/processing/ProcessingRun.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/EngineState.h"
#include "engine/processing/render/StepImages.h"
#include "tests/engine/processing/render/RenderTestSupport.h"
#include "tests/support/TestData.h"

namespace xkral {
namespace {

using namespace rendertest;

// The LUT layer is added only while a LUT style is set; in this program its identifier makes a
// controllable effect, so a run can be made to block or to throw in the middle of its stack.
enum class LutMode { PassThrough, Throw, ThrowText, BlockUntilStop };
std::atomic<LutMode> lutMode{LutMode::PassThrough};
std::atomic<bool> lutEntered{false};

class ControlledLutEffect : public Effect {
public:
  ControlledLutEffect() { finishConstruction("KRALLUTMappingEffect"); }
  void defineParameters(ParameterList& list) const override {
    static const ParameterSpec kParams[] = {{"Texture", 0.f, 100.f, 50.f, false},
                                            {"Amount", 0.f, 100.f, 100.f, false},
                                            {"Contrast", -100.f, 100.f, 0.f, false},
                                            {"Saturation", -100.f, 100.f, 0.f, false}};
    appendParameters(list, kParams);
  }
  bool Apply(const EffectRenderRecord& record) override {
    lutEntered = true;
    switch (lutMode.load()) {
      case LutMode::Throw: throw std::runtime_error("LUT effect failed");
      case LutMode::ThrowText: throw "Warning! Mapping parameter";
      case LutMode::BlockUntilStop: {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!isStopRequested() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        break;
      }
      case LutMode::PassThrough: break;
    }
    copyInputToOutput(record);
    return true;
  }
};

std::vector<std::string> effectIds(const IBaseLayerPtr& layer) {
  std::vector<std::string> ids;
  if (auto adjustment = std::dynamic_pointer_cast<AdjustmentLayer>(layer))
    for (const auto& e : adjustment->effects()) ids.push_back(e->getName());
  return ids;
}

FaceList oneFace(const ImageRGBPtr&) {
  FaceLandmarks face{};
  for (int i = 0; i < kFaceLandmarkCount; ++i) face[i] = _Point_int{10 + i % 10, 10 + i / 10};
  return {face};
}

class RunTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    EffectRegistry::instance().add("KRALLUTMappingEffect",
                                   [] { return EffectPtr(std::make_shared<ControlledLutEffect>()); });
  }
  void SetUp() override {
    resetEngineState();
    setFaceLandmarkDetector(nullptr);
    lutMode = LutMode::PassThrough;
    lutEntered = false;
    SKralContext context;
    context.dataDir = data.path();
    setEngineContext(makeEngineContext(context));
  }
  void TearDown() override {
    setEngineContext(nullptr);
    setFaceLandmarkDetector(nullptr);
    resetEngineState();
  }

  static ImageRGBPtr run(const ImagePtr& image, _Size_int size, bool preview, _Size_int steps = {0, 0}) {
    ImageRGBPtr result;
    return processImage(result, image, false, size, steps, preview);
  }

  std::vector<int32_t> mapKeys() const {
    std::vector<int32_t> keys;
    for (const auto& e : engineState().slideImageMap) keys.push_back(e.first);
    return keys;
  }

  static std::vector<int32_t> stepKeysAnd(int32_t strengthKey) {
    std::vector<int32_t> keys{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    keys.push_back(strengthKey);
    return keys;
  }

  testsupport::ScratchDir data{"run"};
  ImageRGBPtr picture = gradient(96, 64);
  ImagePtr image = openPicture(picture);
};

TEST_F(RunTest, StackFollowsRawFacesAndSwitches) {
  const std::vector<std::string> plain{"KRALDenoiseLaplacianEffect", "KRALTarselDynamicContrastEffect",
                                       "KRALSaturationEffect", "KRALVibranceEffect", "KRALContrastAutoEffect"};
  std::vector<std::string> withFace = plain;
  withFace.push_back("KRALFaceEffect");
  const std::vector<std::string> rawFace{"KRALTarselDynamicContrastEffect", "KRALSaturationEffect",
                                         "KRALVibranceEffect", "KRALContrastAutoEffect", "KRALFaceEffect"};
  const std::vector<std::string> lens{kLensCorrectionEffectId};
  struct Case {
    bool raw, faces, faceEnhance, autoCorrection;
    int lut;
    std::vector<std::vector<std::string>> layers;  // adjustment layers, bottom first
    int strengthLayer;
  };
  const Case cases[] = {
      {false, false, true, true, -1, {plain}, 1},  // no lens layer for ordinary photos
      {false, true, true, true, -1, {withFace}, 1},
      {false, true, false, true, -1, {plain}, 1},  // face presets switched off
      {true, false, true, true, -1, {lens, plain}, 2},
      {true, true, true, true, -1, {lens, rawFace}, 2},
      {true, true, false, false, -1, {plain}, 1},
      {false, false, true, true, 5, {plain, {"KRALLUTMappingEffect"}}, 1},
      {false, false, true, true, 6, {plain}, 1},
  };
  for (const Case& c : cases) {
    setFaceLandmarkDetector(c.faces ? &oneFace : nullptr);
    engineState().faceEnhanceEnabled = c.faceEnhance;
    engineState().autoCorrectionEnabled = c.autoCorrection;
    engineState().lutStyleIndex = c.lut;
    const ImagePtr photo = openGradient(64, 48);  // detection runs when first asked
    ImageProcessor processor;
    const int strengthLayer = buildLayerStack(processor, photo, c.raw);
    const std::string what = std::string(c.raw ? "raw" : "ordinary") + (c.faces ? " faces" : "") +
                             (c.faceEnhance ? "" : " face-off") + " lut " + std::to_string(c.lut);
    EXPECT_EQ(strengthLayer, c.strengthLayer) << what;
    ASSERT_EQ(processor.layers().size(), c.layers.size() + 1) << what;
    EXPECT_EQ(processor.layers()[0]->layerType(), kImageLayerType);
    for (std::size_t i = 0; i < c.layers.size(); ++i) EXPECT_EQ(effectIds(processor.layers()[i + 1]), c.layers[i]) << what;
    if (c.raw && c.autoCorrection) {
      auto lensLayer = std::static_pointer_cast<AdjustmentLayer>(processor.layerAt(1));
      EXPECT_EQ(std::static_pointer_cast<ImageLayer>(processor.layerAt(0))->linkedLayer(), lensLayer);
      EXPECT_FLOAT_EQ(lensLayer->firstEffect()->findParameter("AutoLensCorrectionOn")->value, 100.0f);
    }
    if (c.lut == 5) {
      auto lut = std::static_pointer_cast<AdjustmentLayer>(processor.layers().back())->firstEffect();
      EXPECT_EQ(std::get<std::string>(lut->parameters().front().getPayload()), joinPath(data.path(), "5.dat"));
    }
  }
}

TEST_F(RunTest, PreviewOverAGeneratedPictureSucceedsWithElevenSteps) {
  ImageRGBPtr result = run(image, {48, 32}, true);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->width, 48);
  EXPECT_EQ(result->height, 32);
  // Five effects of preset 2 (its type-7 record makes none).
  EXPECT_EQ(engineState().progress.load(), 10 + 5 * 10);
  EXPECT_EQ(mapKeys(), stepKeysAnd(30));
  for (int step = 0; step <= 10; ++step) EXPECT_EQ(bmpProblem(slideImage(step), 48, 32), "") << step;

  // Enlarged previews pass the size the caller asked for.
  ASSERT_TRUE(run(image, {48, 32}, true, {36, 24}));
  for (int step = 0; step <= 10; ++step) EXPECT_EQ(bmpProblem(slideImage(step), 36, 24), "") << step;
  EXPECT_EQ(mapKeys(), stepKeysAnd(30));
}

TEST_F(RunTest, StepZeroIsThePictureBelowAndStepTenTheLayersResult) {
  ImageRGBPtr preview = run(image, {0, 0}, true);  // strength 10: the final blend is the layer's result
  ASSERT_TRUE(preview);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{95, 63}, std::pair{40, 17}, std::pair{33, 21}}) {
    EXPECT_TRUE(nearBytes(bmpPixel(slideImage(0), x, y), expectedBytes(picture->at(x, y)))) << x << "," << y;
    EXPECT_TRUE(nearBytes(bmpPixel(slideImage(10), x, y), expectedBytes(preview->at(x, y)))) << x << "," << y;
  }
}

TEST_F(RunTest, ExportKeepsThePreviewsStepsAndBlendsAtTheStrength) {
  // With compositing on, the effects measure the same thumbnail in previews and exports, so
  // the layer's result at full strength is the preview's.
  ImageRGBPtr full = run(image, {0, 0}, true);
  ASSERT_TRUE(full);
  const unsigned char* step3 = slideImage(3);
  ASSERT_NE(step3, nullptr);

  engineState().enhanceStrength = 7;
  ImageRGBPtr seven = run(image, {0, 0}, false);
  ASSERT_TRUE(seven);
  EXPECT_EQ(mapKeys(), stepKeysAnd(27));
  EXPECT_EQ(slideImage(3), step3);  // an export renders no steps and keeps the preview's
  // A step first asked for after the export still shows the preview's composition.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{95, 63}, std::pair{40, 17}})
    EXPECT_TRUE(nearBytes(bmpPixel(slideImage(10), x, y), expectedBytes(full->at(x, y)))) << x << "," << y;
  for (auto [x, y] : {std::pair{5, 5}, std::pair{90, 60}, std::pair{48, 31}}) {
    const auto& b = picture->at(x, y);
    const auto& a = full->at(x, y);
    EXPECT_NEAR(seven->at(x, y).g, b.g + (a.g - b.g) * 0.7f, 1e-5f);
    EXPECT_NEAR(seven->at(x, y).r, b.r + (a.r - b.r) * 0.7f, 1e-5f);
  }
  // Strength 10 exports without compositing.
  engineState().enhanceStrength = 10;
  ASSERT_TRUE(run(image, {0, 0}, false));
  EXPECT_EQ(mapKeys(), stepKeysAnd(30));
}

TEST_F(RunTest, StrengthOutsideItsRangeIsLimitedAndUnknownStepsChangeNothing) {
  engineState().enhanceStrength = -15;
  ImageRGBPtr none = run(image, {0, 0}, false);
  ASSERT_TRUE(none);
  EXPECT_EQ(mapKeys(), stepKeysAnd(20));  // not 5, which is a step key
  for (auto [x, y] : {std::pair{0, 0}, std::pair{70, 30}}) EXPECT_NEAR(none->at(x, y).r, picture->at(x, y).r, 1e-5f);

  engineState().enhanceStrength = 25;
  ImageRGBPtr first = run(image, {0, 0}, true);
  ASSERT_TRUE(first);
  EXPECT_EQ(mapKeys(), stepKeysAnd(30));
  // A caller asks for steps that were never rendered: the keys are recorded...
  EXPECT_EQ(slideImage(11), nullptr);
  EXPECT_EQ(slideImage(57), nullptr);
  // ...and the next run still replaces only what it owns and blends at the same strength.
  ImageRGBPtr second = run(image, {0, 0}, true);
  ASSERT_TRUE(second);
  EXPECT_EQ(mapKeys(), stepKeysAnd(30));
  for (int64_t i = 0; i < first->pixelCount(); i += 97) ASSERT_NEAR(second->data[i].g, first->data[i].g, 1e-6f);
}

TEST_F(RunTest, StopFromASecondThreadGivesNoResultAndProgressZero) {
  engineState().lutStyleIndex = 0;
  lutMode = LutMode::BlockUntilStop;
  std::thread stopper([] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!lutEntered && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(engineState().progress.load(), 10);
    setStopRequested(true);
  });
  ImageRGBPtr result = run(image, {48, 32}, true);
  stopper.join();
  EXPECT_TRUE(lutEntered);
  EXPECT_FALSE(result);
  EXPECT_EQ(engineState().progress.load(), 0);
  EXPECT_TRUE(isStopRequested());  // the caller clears it

  // The next run, with the flag cleared as the interface does when a run begins, succeeds.
  setRunState(1, false);
  lutMode = LutMode::PassThrough;
  EXPECT_TRUE(run(image, {48, 32}, true));
}

TEST_F(RunTest, AThrowingEffectGivesNoResultAndProgressZero) {
  engineState().lutStyleIndex = 2;
  for (LutMode mode : {LutMode::Throw, LutMode::ThrowText}) {
    lutMode = mode;
    setRunState(1, false);
    EXPECT_FALSE(run(image, {48, 32}, true));
    EXPECT_EQ(engineState().progress.load(), 0);
    EXPECT_FALSE(run(image, {48, 32}, false));
    EXPECT_EQ(engineState().progress.load(), 0);
  }
  lutMode = LutMode::PassThrough;
  setRunState(1, false);
  EXPECT_TRUE(run(image, {48, 32}, false));
  EXPECT_EQ(engineState().progress.load(), 10 + 6 * 10);
}

TEST_F(RunTest, FailuresOutsideTheRenderGiveNoResultEither) {
  // No engine context: the LUT file has no data folder to be found in.
  setEngineContext(nullptr);
  engineState().lutStyleIndex = 1;
  EXPECT_FALSE(run(image, {48, 32}, false));
  EXPECT_EQ(engineState().progress.load(), 0);
  // No picture at all.
  ImageRGBPtr result;
  EXPECT_FALSE(processImage(result, nullptr, false, {48, 32}, {0, 0}, true));
  // A source without detections (an empty in-memory source) fails when asked for faces.
  auto empty = std::make_shared<Image>(std::make_shared<ImageSource>(picture, nullptr));
  EXPECT_FALSE(processImage(result, empty, false, {48, 32}, {0, 0}, true));
  EXPECT_EQ(engineState().progress.load(), 0);
}

}  // namespace
}  // namespace xkral
