// The background detections of a RAW open and the photo's close: letting go of a detection
// still under way never waits for it, and a closed photo's detections end at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/EngineError.h"
#include "engine/core/StoppableWork.h"
#include "engine/raw/RawColor.h"
#include "engine/raw/RawDetections.h"
#include "engine/raw/RawImageData.h"
#include "tests/engine/camera/metadata/HeldDetection.h"

namespace xkral {
namespace {

ImageRGBPtr heldGradient(int w, int h) {
  auto image = ImageRGB::create(_Size_int{w, h}, kColourSpaceWorking);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float v = 0.1f + 0.7f * float(x) / float(w) * float(y + 1) / float(h);
      image->at(x, y) = {v, v * 0.9f, v * 0.8f};
    }
  return image;
}

// The detections' pictures, held back until the test lets them go: the detections wait in
// their get() as they would for a development.
class HeldPictures final : public IFuture<DetectionPictures> {
public:
  explicit HeldPictures(DetectionPictures pictures) : pictures_(std::move(pictures)) {}
  DetectionPictures get() override {
    std::unique_lock<std::mutex> lock(mutex_);
    asked_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return pictures_;
  }
  bool valid() const override { return true; }
  bool waitUntilAsked(std::chrono::seconds ceiling) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, ceiling, [&] { return asked_; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false, released_ = false;
  DetectionPictures pictures_;
};

// The close lets go of the photo's detection futures: with their tasks still held, that
// returns at once (it waited for them to end before).
TEST(RawDetectionStop, LettingGoOfADetectionUnderWayDoesNotWaitForIt) {
  DetectionPictures pictures;
  pictures.developed = heldGradient(64, 48);
  pictures.preview = heldGradient(64, 48);
  const auto held = std::make_shared<HeldPictures>(pictures);
  DistortionFuture distortion = startDistortionDetection(held);
  AutoToneFuture tone = startAutoToneDetection(held);
  ASSERT_TRUE(held->waitUntilAsked(std::chrono::minutes(1)));
  auto letGo = std::make_shared<std::promise<void>>();
  std::future<void> done = letGo->get_future();
  std::thread closing([&, letGo] {
    distortion.reset();
    tone.reset();
    letGo->set_value();
  });
  const bool returned = done.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  held->release();
  closing.join();
  EXPECT_TRUE(returned) << "letting go of the detections waited for them";
}

// A raised cancel flag (the close raises the raster's) ends both searches, on their own
// pictures and on the shared ones.
TEST(RawDetectionStop, ARaisedCancelFlagEndsBothSearches) {
  const RawCancelFlag raised = std::make_shared<std::shared_ptr<bool>>(std::make_shared<bool>(true));
  const ImageRGBPtr developed = heldGradient(64, 48), preview = heldGradient(64, 48);
  try {
    (void)fitDistortionToPreview(*developed, *preview, raised);
    ADD_FAILURE() << "the distortion search went on";
  } catch (const EngineError& e) {
    EXPECT_TRUE(isRawStop(e)) << e.what();
  }
  try {
    (void)fitExposureToPreview(*developed, *preview, raised);
    ADD_FAILURE() << "the exposure search went on";
  } catch (const EngineError& e) {
    EXPECT_TRUE(isRawStop(e)) << e.what();
  }
  DetectionPictures pictures{developed, preview, raised};
  const auto held = std::make_shared<HeldPictures>(pictures);
  held->release();
  EXPECT_THROW(startDistortionDetection(held)->get(), EngineError);
  EXPECT_THROW(startAutoToneDetection(held)->get(), EngineError);
  // Not raised: the same searches answer.
  pictures.cancel = std::make_shared<std::shared_ptr<bool>>(std::make_shared<bool>(false));
  const auto sound = std::make_shared<HeldPictures>(pictures);
  sound->release();
  EXPECT_NO_THROW(startDistortionDetection(sound)->get());
  EXPECT_NO_THROW(startAutoToneDetection(sound)->get());
}

// A development that reads the photo's exposure while its detection still runs: a stop of the
// work it runs in (a stopped run, a paused development) ends the wait, and the detection goes
// on to answer the next reader, whichever of the engine's futures carries it.
TEST(RawDetectionStop, AStopEndsTheWaitForTheExposure) {
  using Held = heldtest::HeldDetection<DorvaneExifData::AutoDetectedTone>;
  for (const Held::Kind kind : {Held::Kind::task, Held::Kind::promise}) {
    SCOPED_TRACE(kind == Held::Kind::task ? "a detection task" : "a promised result");
    const auto tone = std::make_shared<Held>(DorvaneExifData::AutoDetectedTone{0.75f, 0}, kind);
    const ImageRGBPtr image = heldGradient(16, 12);
    auto outcome = std::make_shared<std::promise<bool>>();  // whether the development went on
    std::future<bool> ended = outcome->get_future();
    std::thread developing([tone, image, outcome] {
      HighlightsBase state;
      outcome->set_value(runStoppably([&] { developRawColor(state, *image, nullptr, tone); }));
    });
    const bool asked = tone->waitUntilAsked(std::chrono::minutes(1));
    if (asked) cancelStoppableWork();
    const bool returned = asked && ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    tone->release();
    developing.join();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(returned) << "the stopped development waited for the exposure";
    EXPECT_FALSE(ended.get()) << "the stopped development went on";
    HighlightsBase state;
    developRawColor(state, *image, nullptr, tone);
    EXPECT_EQ(state.autoExposure, 0.75f);
  }
}

}  // namespace
}  // namespace xkral
