// A preview (of an ordinary photo and of a RAW one) renders its stack without faces while the
// faces are looked for. With face enhancement on, that render is kept only when no face is found, so it does
// not wait for the detection; with it off, it is the result and protects the faces found.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/TarselDynamicContrastEffect.h"
#include "engine/processing/ProcessingRun.h"
#include "engine/core/EngineState.h"
#include "tests/engine/processing/render/RenderTestSupport.h"

namespace xkral {
namespace {

// The detection is held until the test releases it; the mask builder records how many faces
// each dynamic contrast render was given and whether the detection had been released then.
std::mutex mutex;
std::condition_variable changed;
bool released = false;
bool findOne = false;
struct MaskCall {
  std::size_t faces;
  bool afterRelease;
};
std::vector<MaskCall> maskCalls;

FaceList heldDetector(const ImageRGBPtr&) {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [] { return released; });
  if (!findOne) return {};
  FaceLandmarks face{};
  for (int i = 0; i < kFaceLandmarkCount; ++i) face[std::size_t(i)] = _Point_int{10 + i % 10, 10 + i / 10};
  return {face};
}

MaskImagePtr recordingMask(const FaceLandmarkResult& faces, _Size_int, _Rect_int, _Rect_int) {
  std::lock_guard<std::mutex> lock(mutex);
  maskCalls.push_back({faces.faces.size(), released});
  changed.notify_all();
  return nullptr;
}

class PreviewFaces : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    rendertest::resetEngineState();
    setFaceLandmarkDetector(&heldDetector);
    builder_ = faceMaskBuilder();
    setFaceMaskBuilder(&recordingMask);
    released = false;
    maskCalls.clear();
  }
  void TearDown() override {
    release();
    setFaceLandmarkDetector(nullptr);
    setFaceMaskBuilder(builder_);
    rendertest::resetEngineState();
  }
  static void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
  // Runs a preview on its own thread and releases the detection once a render asked for a
  // mask, or after the wait given; the mask calls of the whole preview (each render asks at
  // least once).
  // knownBefore: the detection has run before the preview is asked for. progress receives
  // what a poller reads meanwhile.
  std::vector<MaskCall> preview(bool enhanceFaces, bool faceFound, std::chrono::seconds wait, bool knownBefore = false,
                                std::vector<int32_t>* progress = nullptr) {
    findOne = faceFound;
    engineState().faceEnhanceEnabled = enhanceFaces;
    ImageRGBPtr result;
    const bool isRaw = GetParam();
    const ImagePtr image = rendertest::openGradient(96, 64);
    if (knownBefore) {
      release();
      (void)image->faceLandmarks();
    }
    std::atomic<bool> running{true};
    std::thread poller([&] {
      while (running.load()) {
        const int32_t now = engineState().progress.load();
        if (progress && (progress->empty() || progress->back() != now)) progress->push_back(now);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    std::thread run([&] {
      processImage(result, image, isRaw, {48, 32}, {0, 0}, true);
      running = false;
    });
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, wait, [] { return !maskCalls.empty(); });
    }
    release();
    run.join();
    poller.join();
    EXPECT_TRUE(result);
    std::lock_guard<std::mutex> lock(mutex);
    return maskCalls;
  }
  FaceMaskBuilder builder_ = nullptr;
};

TEST_P(PreviewFaces, WithEnhancementOnTheRenderWithoutFacesDoesNotWaitForTheDetection) {
  const std::vector<MaskCall> calls = preview(true, false, std::chrono::seconds(30));
  ASSERT_FALSE(calls.empty());
  for (const MaskCall& call : calls) EXPECT_EQ(call.faces, 0u);
  EXPECT_FALSE(calls[0].afterRelease);
}

TEST_P(PreviewFaces, AFaceFoundRendersAgainWithItAndProgressNeverFallsBack) {
  std::vector<int32_t> progress;
  const std::vector<MaskCall> calls = preview(true, true, std::chrono::seconds(30), false, &progress);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().faces, 0u);
  EXPECT_FALSE(calls.front().afterRelease);
  EXPECT_EQ(calls.back().faces, 1u);
  ASSERT_FALSE(progress.empty());
  for (std::size_t i = 1; i < progress.size(); ++i) ASSERT_GE(progress[i], progress[i - 1]) << "at sample " << i;
}

// Faces the detection gave before the preview is asked for: one render, with them or without
// (each render asks for the mask of the faces it has).
TEST_P(PreviewFaces, FacesKnownInTimeRenderOnce) {
  for (const bool faceFound : {true, false}) {
    SCOPED_TRACE(faceFound ? "a face" : "no face");
    maskCalls.clear();
    released = false;
    const std::vector<MaskCall> calls = preview(true, faceFound, std::chrono::seconds(30), true);
    // No render without the faces comes first.
    ASSERT_FALSE(calls.empty());
    for (const MaskCall& call : calls) EXPECT_EQ(call.faces, faceFound ? 1u : 0u);
  }
}

TEST_P(PreviewFaces, WithEnhancementOffTheOneRenderProtectsTheFacesFound) {
  // A render that did not wait would ask for its mask long before the second is up.
  const std::vector<MaskCall> calls = preview(false, true, std::chrono::seconds(1));
  ASSERT_FALSE(calls.empty());
  for (const MaskCall& call : calls) {
    EXPECT_EQ(call.faces, 1u);
    EXPECT_TRUE(call.afterRelease);
  }
}

INSTANTIATE_TEST_SUITE_P(OrdinaryAndRaw, PreviewFaces, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Raw" : "Ordinary"; });

}  // namespace
}  // namespace xkral
