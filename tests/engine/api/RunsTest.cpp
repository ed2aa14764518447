// The rendering-size rule of previews and exports, and what a stopped run leaves undone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "engine/api/Runs.h"
#include "engine/image/ImageSource.h"
#include "engine/processing/ProcessingRun.h"
#include "engine/processing/core/EngineState.h"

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
