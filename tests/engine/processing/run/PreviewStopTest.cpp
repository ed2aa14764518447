// A preview with face enhancement off while another thread (the background detection) still
// looks for the photo's faces: its render waits for them, to protect them; a stop ends that wait.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/core/EngineState.h"
#include "engine/core/StoppableWork.h"
#include "engine/image/Image.h"
#include "engine/image/ImageSource.h"
#include "engine/processing/ProcessingRun.h"
#include "tests/engine/camera/metadata/HeldDetection.h"
#include "tests/engine/processing/render/RenderTestSupport.h"

namespace xkral {
namespace {

// The background detection, held until the test lets it go.
std::mutex heldMutex;
std::condition_variable heldChanged;
bool heldDetecting = false, heldReleased = false;

FaceList heldDetection(const ImageRGBPtr&) {
  std::unique_lock<std::mutex> lock(heldMutex);
  heldDetecting = true;
  heldChanged.notify_all();
  heldChanged.wait(lock, [] { return heldReleased; });
  return {};
}

void releaseHeld() {
  {
    std::lock_guard<std::mutex> lock(heldMutex);
    heldReleased = true;
  }
  heldChanged.notify_all();
}

double heldProcessorSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Until the process does next to nothing: the preview has come to its waits.
bool waitHeldQuiet() {
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < ceiling) {
    const double before = heldProcessorSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (heldProcessorSeconds() - before < 0.04) return true;
  }
  return false;
}

TEST(PreviewStop, AStopEndsTheRendersWaitForTheBackgroundDetection) {
  rendertest::resetEngineState();
  setFaceLandmarkDetector(&heldDetection);
  engineState().faceEnhanceEnabled = false;
  const ImagePtr image = rendertest::openGradient(96, 64);
  std::thread background([&] { (void)image->faceLandmarks(); });
  {
    std::unique_lock<std::mutex> lock(heldMutex);
    ASSERT_TRUE(heldChanged.wait_for(lock, std::chrono::minutes(1), [] { return heldDetecting; }));
  }
  auto previewed = std::make_shared<std::promise<void>>();
  std::future<void> ended = previewed->get_future();
  std::thread preview([image, previewed] {
    ImageRGBPtr result;
    processImage(result, image, false, {48, 32}, {0, 0}, true);
    previewed->set_value();
  });
  const bool quiet = waitHeldQuiet();
  setStopRequested(true);
  cancelStoppableWork();
  const bool returned = ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  releaseHeld();
  preview.join();
  background.join();
  EXPECT_TRUE(quiet);
  EXPECT_TRUE(returned) << "the stopped preview waited for the background detection";
  setFaceLandmarkDetector(nullptr);
  rendertest::resetEngineState();
}

// A RAW photo's preview or export while its distortion estimate is still searched: the lens
// correction waits for it; a stop ends that wait. Once the search answers, the run renders.
TEST(PreviewStop, AStopEndsTheLensCorrectionsWaitForTheDistortionEstimate) {
  using Held = heldtest::HeldDetection<DetectedDistortion>;
  for (const bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "preview" : "export");
    rendertest::resetEngineState();
    setFaceLandmarkDetector(nullptr);
    const ImageRGBPtr picture = rendertest::gradient(96, 64);
    auto record = std::make_shared<ImageMetadata>();
    const auto estimate = std::make_shared<Held>(DetectedDistortion{0.2f, 0.95f}, Held::Kind::task);
    record->autoDistortion = estimate;
    const ImagePtr image = std::make_shared<Image>(std::make_shared<ImageSource>(picture, record));
    auto rendered = std::make_shared<std::promise<bool>>();  // whether the run gave a picture
    std::future<bool> ended = rendered->get_future();
    std::thread run([image, preview, rendered] {
      ImageRGBPtr result;
      processImage(result, image, true, {48, 32}, {0, 0}, preview);
      rendered->set_value(bool(result));
    });
    const bool asked = estimate->waitUntilAsked(std::chrono::minutes(1));
    setStopRequested(true);
    cancelStoppableWork();
    const bool returned = asked && ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    estimate->release();
    run.join();
    EXPECT_TRUE(asked) << "the run never read the estimate";
    EXPECT_TRUE(returned) << "the stopped run waited for the distortion estimate";
    EXPECT_FALSE(ended.get());
    rendertest::resetEngineState();
    ImageRGBPtr result;
    processImage(result, image, true, {48, 32}, {0, 0}, preview);
    EXPECT_TRUE(result) << "the run after the search ended gave no picture";
  }
  rendertest::resetEngineState();
}

// A photo whose full-size picture is still being made, as a RAW photo's complete development
// is: it holds a first picture meanwhile, and the full one comes when the test lets it go.
class DevelopingSource final : public ImageSource {
public:
  explicit DevelopingSource(ImageRGBPtr picture) {
    fullImage_ = std::move(picture);
    metadata_ = std::make_shared<ImageMetadata>();
    fullSize_ = fullImage_->size();
    colourSpace_ = fullImage_->colourSpace;
    startDetections();
  }
  ImageRGBPtr getFullImage() const override {
    return getFullImageUnlessStopped([] { return false; });
  }
  ImageRGBPtr getFullImageUnlessStopped(const std::function<bool()>& stopped) const override {
    std::unique_lock<std::mutex> lock(mutex_);
    asked_ = true;
    changed_.notify_all();
    while (!changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return released_; }))
      if (stopped()) return nullptr;
    return fullImage_;
  }
  void startFaceDetection() override {
    setFaceDetection([size = fullSize_] { return FaceLandmarkResult{FaceList{}, size}; });
  }
  bool waitUntilAsked() const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return asked_; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool asked_ = false;
  bool released_ = false;
};

// A preview larger than the photo warps the full-size picture: while that is still being made
// the render waits for it, and a stop ends the wait.
TEST(PreviewStop, AStopEndsAnEnlargedPreviewsWaitForTheFullPicture) {
  rendertest::resetEngineState();
  const auto source = std::make_shared<DevelopingSource>(rendertest::gradient(48, 32));
  const ImagePtr image = std::make_shared<Image>(source);
  auto rendered = std::make_shared<std::promise<bool>>();  // whether the preview gave a picture
  std::future<bool> ended = rendered->get_future();
  std::thread preview([image, rendered] {
    ImageRGBPtr result;
    processImage(result, image, false, {96, 64}, {0, 0}, true);
    rendered->set_value(bool(result));
  });
  const bool asked = source->waitUntilAsked();
  setStopRequested(true);
  cancelStoppableWork();
  const bool returned = asked && ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  source->release();
  preview.join();
  EXPECT_TRUE(asked) << "the preview never asked for the full picture";
  EXPECT_TRUE(returned) << "the stopped preview waited for the full picture";
  EXPECT_FALSE(ended.get());
  rendertest::resetEngineState();
  ImageRGBPtr result;
  processImage(result, image, false, {96, 64}, {0, 0}, true);
  EXPECT_TRUE(result && sameSize(result->size(), _Size_int{96, 64}));
  rendertest::resetEngineState();
}

}  // namespace
}  // namespace xkral
