// Opening a photo starts its face detection on the engine's background thread: a preview asked
// afterwards finds the faces there, photos closed before their turn are skipped, and a photo
// closed while its faces are looked for stays alive until the detection ends. At the end of
// the process a detection under way is cut short instead of waited for.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/BackgroundFaces.h"
#include "engine/api/Runs.h"
#include "engine/face/DetectionStop.h"
#include "engine/image/ImageSource.h"
#include "support/TestData.h"

namespace {

// The detector records which picture (by its width) it was given and on which thread; the
// first call can be held until the test lets it go.
std::mutex gateMutex;
std::condition_variable gateChanged;
bool holdFirst = false;
bool firstEntered = false;
std::vector<int32_t> seenWidths;
std::vector<std::thread::id> seenThreads;

xkral::FaceList recordingDetector(const xkral::ImageRGBPtr& image) {
  std::unique_lock<std::mutex> lock(gateMutex);
  seenWidths.push_back(image->width);
  seenThreads.push_back(std::this_thread::get_id());
  if (seenWidths.size() == 1) {
    firstEntered = true;
    gateChanged.notify_all();
    gateChanged.wait(lock, [] { return !holdFirst; });
  }
  return {};
}

class BackgroundFaces : public ::testing::Test {
protected:
  void SetUp() override {
    Magick::InitializeMagick(nullptr);
    installed_ = xkral::faceLandmarkDetector();
    xkral::setFaceLandmarkDetector(&recordingDetector);
    seenWidths.clear();
    seenThreads.clear();
    firstEntered = false;
  }
  void TearDown() override {
    xkral::api::waitForBackgroundFaces();
    xkral::setFaceLandmarkDetector(installed_);
  }
  // A small JPEG of the given width.
  std::string photo(int width) {
    const std::string path = dir_.file("p" + std::to_string(width) + ".jpg");
    Magick::Image image(Magick::Geometry(std::size_t(width), 40), Magick::ColorRGB(0.6, 0.5, 0.4));
    image.write(path);
    return path;
  }
  testsupport::ScratchDir dir_{"bgfaces"};
  xkral::FaceLandmarkDetector installed_ = nullptr;
};

TEST_F(BackgroundFaces, FoundOnceOffTheCallersThreadAndSharedWithLaterAskers) {
  Vexel_Handle* handle = xkral::api::openHandle(photo(64));
  ASSERT_NE(handle, nullptr);
  xkral::api::waitForBackgroundFaces();
  ASSERT_EQ(seenWidths.size(), 1u);
  EXPECT_NE(seenThreads[0], std::this_thread::get_id());
  (void)handle->image->faceLandmarks();  // what a preview's render asks
  EXPECT_EQ(seenWidths.size(), 1u);
  delete handle;
}

TEST_F(BackgroundFaces, ClosedBeforeItsTurnIsSkippedClosedDuringItsDetectionStaysAlive) {
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    holdFirst = true;
  }
  Vexel_Handle* first = xkral::api::openHandle(photo(64));
  ASSERT_NE(first, nullptr);
  {
    std::unique_lock<std::mutex> lock(gateMutex);
    gateChanged.wait(lock, [] { return firstEntered; });
  }
  Vexel_Handle* closedEarly = xkral::api::openHandle(photo(72));
  Vexel_Handle* last = xkral::api::openHandle(photo(80));
  ASSERT_NE(closedEarly, nullptr);
  ASSERT_NE(last, nullptr);
  delete closedEarly;
  delete first;  // its picture is being read by the detection
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    holdFirst = false;
  }
  gateChanged.notify_all();
  xkral::api::waitForBackgroundFaces();
  EXPECT_EQ(seenWidths, (std::vector<int32_t>{64, 80}));
  delete last;
}

// A detection that only ends when told to, as a 12 MP one under sanitizers nearly does.
xkral::FaceList endlessDetector(const xkral::ImageRGBPtr&) {
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    firstEntered = true;
  }
  gateChanged.notify_all();
  for (;;) {
    xkral::throwIfFaceDetectionsStopped();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(BackgroundFaces, TheProcessEndsWithoutWaitingForADetectionUnderWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        xkral::setFaceLandmarkDetector(&endlessDetector);
        Vexel_Handle* handle = xkral::api::openHandle(photo(64));
        if (!handle) std::_Exit(2);
        std::unique_lock<std::mutex> lock(gateMutex);
        gateChanged.wait(lock, [] { return firstEntered; });
        lock.unlock();
        std::exit(0);  // the queue's end stops the detection, so this returns
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
