// A photo's face detection run by another thread (the background detection) and an asker that
// works in a task group, as a render does: a cancel of that group ends the asker's wait.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <tbb/task_group.h>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/image/ImageSource.h"
#include "engine/parallel/Parallel.h"

namespace xkral {
namespace {

// A detection held until the test lets it go.
std::mutex gateMutex;
std::condition_variable gateChanged;
bool detecting = false, released = false;

FaceList heldDetector(const ImageRGBPtr&) {
  std::unique_lock<std::mutex> lock(gateMutex);
  detecting = true;
  gateChanged.notify_all();
  gateChanged.wait(lock, [] { return released; });
  return {};
}

void release() {
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    released = true;
  }
  gateChanged.notify_all();
}

TEST(FaceWaitStop, ACancelOfTheAskersWorkEndsItsWaitForAnotherThreadsDetection) {
  setFaceLandmarkDetector(&heldDetector);
  const auto source = std::make_shared<ImageSource>(
      ImageRGB::create(_Size_int{32, 24}, PixelRGB<float>{0.4f, 0.5f, 0.6f}, kColourSpaceWorking),
      std::make_shared<ImageMetadata>());
  std::thread background([&] { (void)source->faceLandmarks(); });
  {
    std::unique_lock<std::mutex> lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::minutes(1), [] { return detecting; }));
  }
  tbb::task_group_context work;
  std::atomic<bool> asking{false};
  auto outcome = std::make_shared<std::promise<bool>>();  // true: cut short
  std::future<bool> ended = outcome->get_future();
  std::thread asker([&, outcome] {
    bool cut = false;
    tbb::task_group group(work);
    try {
      group.run_and_wait([&] {
        asking = true;
        try {
          (void)source->faceLandmarks();
        } catch (const WorkCancelled&) {
          cut = true;
        }
      });
    } catch (const WorkCancelled&) {
      cut = true;
    }
    outcome->set_value(cut);
  });
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!asking.load() && std::chrono::steady_clock::now() < ceiling)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  work.cancel_group_execution();
  const bool returned = ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  release();
  asker.join();
  background.join();
  EXPECT_TRUE(returned) << "the cancelled asker waited for the other thread's detection";
  if (returned) {
    EXPECT_TRUE(ended.get()) << "the asker was not cut short";
  }
  // The detection's answer is the photo's, for the next asker.
  EXPECT_TRUE(source->faceLandmarks().faces.empty());
  setFaceLandmarkDetector(nullptr);
}

}  // namespace
}  // namespace xkral
