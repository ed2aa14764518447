// The rendering-size rule of previews and exports, and what a stopped run leaves undone or
// cuts short.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/api/Runs.h"
#include "engine/api/Vexel.h"
#include "engine/api/VexelHandle.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/TarselDynamicContrastEffect.h"
#include "engine/image/ImageSource.h"
#include "engine/parallel/Parallel.h"
#include "engine/processing/ProcessingRun.h"
#include "engine/core/EngineState.h"
#include "engine/raw/ImageReader.h"
#include "support/TestData.h"
#include "tests/engine/raw/DngWriter.h"

namespace {

TEST(VexelRenderPlan, SizeRuleAtItsEnds) {
  struct Case {
    _Size_int requested;
    _Size_int render;
    bool reduce;
  };
  const _Size_int own{4000, 3000};
  const Case cases[] = {
      {{1080, 720}, {1440, 960}, true},     {{1439, 959}, {1918, 1278}, true},
      {{1439, 720}, {1918, 960}, true},     {{1080, 959}, {1440, 1278}, true},
      {{1440, 960}, {1440, 960}, false},    {{1080, 960}, {1080, 960}, false},
      {{1079, 720}, {1079, 720}, false},    {{1080, 719}, {1080, 719}, false},
      {{0, 500}, own, false},               {{500, 0}, own, false},
      {{0, 0}, own, false},                 {{-1080, 720}, {-1080, 720}, false},
      {{640, 480}, {640, 480}, false},
  };
  for (const Case& c : cases) {
    const auto plan = xkral::api::planRender(c.requested, own);
    SCOPED_TRACE(::testing::Message() << c.requested.width << " x " << c.requested.height);
    EXPECT_EQ(plan.renderSize.width, c.render.width);
    EXPECT_EQ(plan.renderSize.height, c.render.height);
    EXPECT_EQ(plan.reduce, c.reduce);
    // Steps take the requested size only when the result is reduced to it.
    EXPECT_EQ(plan.stepImageSize.width, c.reduce ? c.requested.width : 0);
    EXPECT_EQ(plan.stepImageSize.height, c.reduce ? c.requested.height : 0);
  }
}

}  // namespace

namespace {

std::atomic<int> detections{0};
xkral::FaceList countingDetector(const xkral::ImageRGBPtr&) {
  ++detections;
  return {};
}

// A run stopped before it builds its layers does not start the face detection (seconds on a
// large photo); the detection is left for the next run.
TEST(VexelRuns, StoppedRunStartsNoFaceDetection) {
  const xkral::FaceLandmarkDetector installed = xkral::faceLandmarkDetector();
  xkral::setFaceLandmarkDetector(&countingDetector);
  auto pixels = xkral::ImageRGB::create(_Size_int{64, 48}, xkral::PixelRGB<float>{0.4f, 0.5f, 0.6f},
                                        xkral::kColourSpaceWorking);
  auto image = std::make_shared<xkral::Image>(
      std::make_shared<xkral::ImageSource>(pixels, std::make_shared<xkral::ImageMetadata>()));

  xkral::setStopRequested(true);
  xkral::ImageRGBPtr result;
  xkral::processImage(result, image, false, _Size_int{64, 48}, _Size_int{0, 0}, false);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(detections.load(), 0);

  xkral::setStopRequested(false);
  xkral::processImage(result, image, false, _Size_int{64, 48}, _Size_int{0, 0}, false);
  EXPECT_NE(result, nullptr);
  EXPECT_EQ(detections.load(), 1);
  xkral::setFaceLandmarkDetector(installed);
}

}  // namespace

namespace {

// A source that, like a RAW source, holds a reduced first picture until its full development
// is asked for; the development may fail.
class StagedSource : public xkral::ImageSource {
public:
  StagedSource(bool developmentFails)
      : xkral::ImageSource(xkral::ImageRGB::create(_Size_int{64, 48}, xkral::PixelRGB<float>{0.9f, 0.1f, 0.1f},
                                                   xkral::kColourSpaceSRGB),
                           std::make_shared<xkral::ImageMetadata>()),
        fails_(developmentFails) {
    held_ = xkral::ImageRGB::create(_Size_int{32, 24}, xkral::PixelRGB<float>{0.1f, 0.1f, 0.9f},
                                    xkral::kColourSpaceSRGB);
    held_->stage = xkral::kStageReduced;
  }
  xkral::ImageRGBPtr getImage() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  xkral::ImageRGBPtr getFullImage() const override {
    if (fails_) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = xkral::ImageSource::getFullImage();
    return held_;
  }
  int32_t imageStage() const override { return getImage()->stage; }

private:
  const bool fails_;
  mutable std::mutex mutex_;
  mutable xkral::ImageRGBPtr held_;
};

// An export renders the complete picture, never the reduced one held while the development
// runs, and fails without a file when the development failed.
TEST(VexelRuns, ExportWaitsForTheCompletePicture) {
  testsupport::ScratchDir dir("runsexport");
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "development fails" : "development succeeds");
    auto image = std::make_shared<xkral::Image>(std::make_shared<StagedSource>(fails));
    const std::string target = dir.file(fails ? "failed.png" : "done.png");
    _ExportSettings request{};
    request.sourcePath = "staged";
    request.targetPath = target.c_str();
    request.format = 5;
    request.bitsPerChannel = 8;
    xkral::setStopRequested(false);
    EXPECT_EQ(xkral::api::exportToFile(image, false, request), !fails);
    if (fails) {
      EXPECT_FALSE(std::filesystem::exists(target));
      continue;
    }
    Magick::InitializeMagick(nullptr);
    Magick::Image written(target);
    EXPECT_EQ(written.columns(), 64u);
    const Magick::ColorRGB centre = written.pixelColor(32, 24);
    // Enhancement moves the colour, but red stays red and never turns into the held blue.
    EXPECT_GT(centre.red(), centre.blue());
  }
}

}  // namespace

namespace {

// The face detector of the stop tests: it signals that it runs, then works in small parallel
// loops (which a cancelled task group ends) until released.
std::mutex stopGateMutex;
std::condition_variable stopGateChanged;
bool detectorEntered = false;
bool detectorReleased = false;
std::atomic<int> stopDetections{0};

xkral::FaceList slowDetector(const xkral::ImageRGBPtr&) {
  ++stopDetections;
  {
    std::lock_guard<std::mutex> lock(stopGateMutex);
    detectorEntered = true;
  }
  stopGateChanged.notify_all();
  for (;;) {
    xkral::parallelFor(4, [](std::int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    std::lock_guard<std::mutex> lock(stopGateMutex);
    if (detectorReleased) return {};
  }
}

// A stop ends a full-size export at once although its faces are still being looked for,
// whether the background thread or the export itself runs the detection; a detection the
// stop cut short is not the photo's answer, so the next run looks again.
TEST(VexelRuns, AStopEndsAnExportWhoseFacesAreStillLookedFor) {
  const xkral::FaceLandmarkDetector installed = xkral::faceLandmarkDetector();
  xkral::setFaceLandmarkDetector(&slowDetector);
  for (const bool elsewhere : {true, false}) {
    SCOPED_TRACE(elsewhere ? "another thread detects" : "the export detects");
    detectorEntered = detectorReleased = false;
    stopDetections = 0;
    auto pixels = xkral::ImageRGB::create(_Size_int{64, 48}, xkral::PixelRGB<float>{0.4f, 0.5f, 0.6f},
                                          xkral::kColourSpaceWorking);
    auto image = std::make_shared<xkral::Image>(
        std::make_shared<xkral::ImageSource>(pixels, std::make_shared<xkral::ImageMetadata>()));
    xkral::setStopRequested(false);
    std::future<void> background;
    auto entered = [] {
      std::unique_lock<std::mutex> lock(stopGateMutex);
      stopGateChanged.wait(lock, [] { return detectorEntered; });
    };
    if (elsewhere) {
      background = std::async(std::launch::async, [&] { (void)image->faceLandmarks(); });
      entered();  // the background thread runs the detection, not the export
    }
    auto exported = std::async(std::launch::async, [&] {
      xkral::ImageRGBPtr result;
      xkral::processImage(result, image, false, _Size_int{64, 48}, _Size_int{0, 0}, false);
      return result;
    });
    entered();
    xkral::api::requestStop();
    const bool ended = exported.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    {
      std::lock_guard<std::mutex> lock(stopGateMutex);
      detectorReleased = true;
    }
    ASSERT_TRUE(ended) << "the stopped export waited for the detection";
    EXPECT_EQ(exported.get(), nullptr);
    if (background.valid()) background.get();
    xkral::setStopRequested(false);
    EXPECT_NO_THROW((void)image->faceLandmarks());
    EXPECT_EQ(stopDetections.load(), elsewhere ? 1 : 2);
  }
  xkral::setFaceLandmarkDetector(installed);
}

}  // namespace

namespace {

// A threaded export called right after another one ended is what its poller sees: never the
// 100 of the one before, also while that one still cleans up.
TEST(VexelRuns, AThreadedExportCalledRightAfterAnotherIsSeenAsItself) {
  testsupport::ScratchDir dir("runsthreaded");
  auto pixels = xkral::ImageRGB::create(_Size_int{320, 240}, xkral::PixelRGB<float>{0.4f, 0.5f, 0.6f},
                                        xkral::kColourSpaceWorking);
  Vexel_Handle handle;
  handle.image = std::make_shared<xkral::Image>(
      std::make_shared<xkral::ImageSource>(pixels, std::make_shared<xkral::ImageMetadata>()));
  const std::string first = dir.file("first.png"), second = dir.file("second.png");
  _ExportSettings request{};
  request.sourcePath = "flat";
  request.format = 5;
  request.bitsPerChannel = 8;
  const auto waitEnd = [] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const int32_t p = xkral::engineState().progress.load();
      if (p == 100 || p == 0 || std::chrono::steady_clock::now() > limit) return p;
    }
  };
  xkral::setRunState(1, false);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    request.targetPath = first.c_str();
    xkral::api::startExportThread(handle, request);
    ASSERT_EQ(waitEnd(), 100);
    request.targetPath = second.c_str();
    xkral::api::startExportThread(handle, request);
    EXPECT_NE(xkral::engineState().progress.load(), 100);
    ASSERT_EQ(waitEnd(), 100);
  }
}

}  // namespace

namespace {

// A threaded export whose thread cannot be made is refused as the call returns; the runs after
// it end as themselves, not at the 1 of an export that will never begin.
TEST(VexelRuns, AThreadedExportWithoutAThreadLeavesLaterRunsTheirEnd) {
  testsupport::ScratchDir dir("runsnothread");
  auto pixels = xkral::ImageRGB::create(_Size_int{320, 240}, xkral::PixelRGB<float>{0.4f, 0.5f, 0.6f},
                                        xkral::kColourSpaceWorking);
  Vexel_Handle handle;
  handle.image = std::make_shared<xkral::Image>(
      std::make_shared<xkral::ImageSource>(pixels, std::make_shared<xkral::ImageMetadata>()));
  const std::string target = dir.file("after.png");
  _ExportSettings request{};
  request.sourcePath = "flat";
  request.targetPath = target.c_str();
  request.format = 5;
  request.bitsPerChannel = 8;
  xkral::setRunState(1, false);
  xkral::api::setExportThreadsFailForTesting(true);
  EXPECT_THROW(xkral::api::startExportThread(handle, request), std::system_error);
  xkral::api::setExportThreadsFailForTesting(false);
  {
    std::lock_guard<std::mutex> lock(xkral::engineState().mutex);
    EXPECT_EQ(xkral::engineState().waitingExports, 0);
  }
  ASSERT_TRUE(xkral::api::exportToFile(handle.image, false, request));
  EXPECT_EQ(xkral::engineState().progress.load(), 100);
  EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace

namespace {

// A face detection whose work is counted: rounds of rows on the pool, as the scan's are.
constexpr int64_t kDetectionRounds = 400, kDetectionRows = 512;
std::atomic<int64_t> detectionRows{0};

xkral::FaceList rowCountingDetector(const xkral::ImageRGBPtr&) {
  for (int64_t round = 0; round < kDetectionRounds; ++round)
    xkral::parallelFor(kDetectionRows, [](std::int64_t) {
      ++detectionRows;
      volatile double sink = 0;
      for (int i = 0; i < 4000; ++i) sink = sink + std::sqrt(double(i));
    });
  return {};
}

// A preview that runs the face detection in place (every RAW preview; an ordinary photo whose
// background queue is busy) ends at a stop: the detection's rows after the stop are a small
// share of those it would still have done. The stop comes once a tenth of them are done.
TEST(VexelRuns, AStopEndsAPreviewsFaceDetectionInPlace) {
  testsupport::ScratchDir dir("runsfacestop");
  const std::string raw = dir.file("preview.dng");
  {
    rawtest::DngContent c;
    c.width = 2400;
    c.height = 1600;
    c.mosaic.assign(std::size_t(c.width) * std::size_t(c.height), uint16_t(20000));
    rawtest::writeDng(raw, c);
  }
  const xkral::FaceLandmarkDetector installed = xkral::faceLandmarkDetector();
  xkral::setFaceLandmarkDetector(&rowCountingDetector);
  const int64_t total = kDetectionRounds * kDetectionRows;
  for (const bool isRaw : {false, true}) {
    SCOPED_TRACE(isRaw ? "RAW photo" : "ordinary photo");
    xkral::ImagePtr image;
    if (isRaw) {
      const xkral::OpenResult opened =
          xkral::ImageReader::instance().read(raw, xkral::kNativeSize, xkral::kOpenFlagsInterface, nullptr);
      ASSERT_TRUE(opened.image);
      image = opened.image;
      ASSERT_TRUE(image->source()->getFullImage());
    } else {
      auto pixels = xkral::ImageRGB::create(_Size_int{1600, 1200}, xkral::PixelRGB<float>{0.4f, 0.5f, 0.6f},
                                            xkral::kColourSpaceWorking);
      image = std::make_shared<xkral::Image>(
          std::make_shared<xkral::ImageSource>(pixels, std::make_shared<xkral::ImageMetadata>()));
    }
    detectionRows = 0;
    xkral::setRunState(1, false);
    std::atomic<bool> returned{false};
    std::thread preview([&] {
      xkral::ImageRGBPtr result;
      xkral::processImage(result, image, isRaw, _Size_int{800, 600}, _Size_int{0, 0}, true);
      returned = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (detectionRows.load() < total / 10 && !returned.load() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t atStop = detectionRows.load();
    const auto asked = std::chrono::steady_clock::now();
    xkral::api::requestStop();
    preview.join();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    const int64_t after = detectionRows.load() - atStop;
    std::printf("%s: %lld of %lld rows done after the stop, returned %.3f s after it\n",
                isRaw ? "RAW" : "ordinary", static_cast<long long>(after), static_cast<long long>(total - atStop), took);
    ASSERT_GE(atStop, total / 10) << "the detection never got under way";
    ASSERT_LT(atStop, total) << "the detection ended before the stop";
    EXPECT_LT(after, (total - atStop) / 10) << "rows done after the stop";
    xkral::setStopRequested(false);
  }
  xkral::setFaceLandmarkDetector(installed);
}

}  // namespace

namespace {

// Vexel_get_original_img of a RAW photo waits for its complete development: a stop asked
// meanwhile ends the call before the development's end, with out untouched. The development
// is not lost: the next call gets the complete picture, converted as it always was.
TEST(VexelRuns, AStopEndsGetOriginalImgBeforeTheDevelopmentEnds) {
  testsupport::ScratchDir dir("runsoriginal");
  const std::string raw = dir.file("original.dng");
  {
    // A noisy 24 MP mosaic: its complete development (noise reduction included) takes far
    // longer than the open and the stops' pace.
    rawtest::DngContent c;
    c.width = 6000;
    c.height = 4000;
    c.mosaic.resize(std::size_t(c.width) * std::size_t(c.height));
    uint32_t seed = 2024;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const double level = 0.2 + 0.3 * double(x) / c.width + 0.05 * double(seed >> 24) / 255.0;
        c.mosaic[std::size_t(y) * std::size_t(c.width) + std::size_t(x)] =
            uint16_t(level * c.neutral[(x & 1) + (y & 1)] * 60000.0);
      }
    rawtest::writeDng(raw, c);
  }
  ProcessorHandle handle = Vexel_open_handle(raw.c_str());
  ASSERT_NE(handle, nullptr);
  const xkral::IImageSourcePtr source = static_cast<Vexel_Handle*>(handle)->image->source();
  ASSERT_NE(source->imageStage(), xkral::kStageComplete) << "the development ended with the open";

  Vexel_Img out{};
  out.width = -7;  // what the call must leave as it is
  bool result = true;
  int32_t stageAtReturn = xkral::kStageComplete;
  std::atomic<bool> returned{false};
  std::thread call([&] {
    result = Vexel_get_original_img(handle, &out, _Size_int{0, 0});
    stageAtReturn = source->imageStage();
    returned = true;
  });
  // Stops until the call returns: the first one asked after it began ends it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (!returned.load() && std::chrono::steady_clock::now() < limit) {
    Vexel_stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  call.join();
  xkral::setStopRequested(false);
  EXPECT_FALSE(result);
  EXPECT_EQ(out.width, -7);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_NE(stageAtReturn, xkral::kStageComplete) << "the call waited for the development's end";

  const _Size_int own = Vexel_get_original_size(handle);
  for (const _Size_int size : {_Size_int{0, 0}, _Size_int{600, 400}}) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    Vexel_Img got{};
    ASSERT_TRUE(Vexel_get_original_img(handle, &got, size));
    const xkral::ImageRGBPtr full = source->getFullImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->stage, xkral::kStageComplete);
    Vexel_Img expected{};
    xkral::api::copyOutSrgb(size.width == 0 ? *full : *full->resized(size, xkral::kWholeImage, true), &expected);
    EXPECT_EQ(got.width, size.width == 0 ? own.width : size.width);
    EXPECT_EQ(got.height, size.width == 0 ? own.height : size.height);
    EXPECT_EQ(got.stage, xkral::kStageComplete);
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    EXPECT_EQ(std::memcmp(got.data, expected.data, std::size_t(got.width) * std::size_t(got.height) * 3 * sizeof(float)),
              0);
    Vexel_Img_free(&got);
    Vexel_Img_free(&expected);
  }
  Vexel_close_handle(handle);
}

}  // namespace

namespace {

// An effect's own pixel work, counted: the dynamic contrast's face mask is built in rounds of
// rows on the pool, once per preview (the first render that asks).
std::atomic<int64_t> maskRows{0};
std::atomic<bool> maskBuilt{false};

xkral::MaskImagePtr rowCountingMask(const xkral::FaceLandmarkResult&, _Size_int, _Rect_int, _Rect_int) {
  if (maskBuilt.exchange(true)) return nullptr;
  for (int64_t round = 0; round < kDetectionRounds; ++round)
    xkral::parallelFor(kDetectionRows, [](std::int64_t) {
      ++maskRows;
      volatile double sink = 0;
      for (int i = 0; i < 4000; ++i) sink = sink + std::sqrt(double(i));
    });
  return nullptr;
}

xkral::FaceList noFaces(const xkral::ImageRGBPtr&) { return {}; }

// A stop ends a preview inside an effect, at the effect's next block of rows, not after the
// effect: the rows done after the stop are a small share of those still to do. The stop comes
// once a tenth of them are done.
TEST(VexelRuns, AStopEndsAPreviewInsideAnEffect) {
  testsupport::ScratchDir dir("runseffectstop");
  const std::string raw = dir.file("preview.dng");
  {
    rawtest::DngContent c;
    c.width = 2400;
    c.height = 1600;
    c.mosaic.assign(std::size_t(c.width) * std::size_t(c.height), uint16_t(20000));
    rawtest::writeDng(raw, c);
  }
  const xkral::FaceLandmarkDetector installedDetector = xkral::faceLandmarkDetector();
  const xkral::FaceMaskBuilder installedMask = xkral::faceMaskBuilder();
  xkral::setFaceLandmarkDetector(&noFaces);
  xkral::setFaceMaskBuilder(&rowCountingMask);
  const int64_t total = kDetectionRounds * kDetectionRows;
  for (const bool isRaw : {false, true}) {
    SCOPED_TRACE(isRaw ? "RAW photo" : "ordinary photo");
    xkral::ImagePtr image;
    if (isRaw) {
      const xkral::OpenResult opened =
          xkral::ImageReader::instance().read(raw, xkral::kNativeSize, xkral::kOpenFlagsInterface, nullptr);
      ASSERT_TRUE(opened.image);
      image = opened.image;
    } else {
      auto pixels = xkral::ImageRGB::create(_Size_int{1600, 1200}, xkral::PixelRGB<float>{0.4f, 0.5f, 0.6f},
                                            xkral::kColourSpaceWorking);
      image = std::make_shared<xkral::Image>(
          std::make_shared<xkral::ImageSource>(pixels, std::make_shared<xkral::ImageMetadata>()));
    }
    maskRows = 0;
    maskBuilt = false;
    xkral::setRunState(1, false);
    std::atomic<bool> returned{false};
    std::thread preview([&] {
      xkral::ImageRGBPtr result;
      xkral::processImage(result, image, isRaw, _Size_int{800, 600}, _Size_int{0, 0}, true);
      returned = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (maskRows.load() < total / 10 && !returned.load() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t atStop = maskRows.load();
    xkral::api::requestStop();
    preview.join();
    const int64_t after = maskRows.load() - atStop;
    std::printf("%s: %lld of %lld rows done after the stop\n", isRaw ? "RAW" : "ordinary",
                static_cast<long long>(after), static_cast<long long>(total - atStop));
    ASSERT_GE(atStop, total / 10) << "the effect's work never got under way";
    ASSERT_LT(atStop, total) << "the effect's work ended before the stop";
    EXPECT_LT(after, (total - atStop) / 10) << "rows done after the stop";
    xkral::setStopRequested(false);
  }
  xkral::setFaceMaskBuilder(installedMask);
  xkral::setFaceLandmarkDetector(installedDetector);
}

}  // namespace
