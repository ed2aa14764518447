// Runs that wait for their turn behind another one: what the caller does meanwhile (closing
// the handle, asking for a stop, starting a threaded export, looking at step images) must not
// reach into freed memory, lose the stop or change the waiting run's picture.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

// A threaded export long enough for other calls to queue behind it, with room to spare on a
// loaded machine: an 8.6-megapixel photo written as a 16-bit TIFF.
class RoadQueue : public Road {
protected:
  void SetUp() override {
    blockerSource_ = fixture("queue-blocker.png", "PNG", 8, 3600, 2400);
    blocker_ = Vexel_open_handle(blockerSource_.c_str());
    ASSERT_NE(blocker_, nullptr);
  }
  void TearDown() override {
    // The export thread holds its own picture; waiting here only keeps tests apart.
    waitFor([] { const int32_t p = Vexel_get_schedule(); return p == 0 || p == 100; });
    Vexel_close_handle(blocker_);
  }
  // Starts the blocker and returns once its layer stack runs.
  void startBlocker(const std::string& target) {
    target_ = target;
    request_ = request(blockerSource_, target_, 8, 16, 0, 0, 90, 2);
    Vexel_thread_img_export(blocker_, &request_);
    ASSERT_TRUE(waitFor([] { return Vexel_get_schedule() >= 10; }));
  }
  static bool blockerRunning() {
    const int32_t p = Vexel_get_schedule();
    return p >= 10 && p < 100;
  }

  std::string blockerSource_;
  ProcessorHandle blocker_ = nullptr;
  std::string target_;
  _ExportSettings request_{};
};

// The queued preview and export hold their picture: closing their handles while they wait
// leaves both to finish with the photo (the sanitizer build sees any read of a freed handle).
TEST_F(RoadQueue, HandlesClosedWhileTheirRunsWaitStayValid) {
  const std::string photo = fixture("p.jpg", "JPEG");
  ProcessorHandle previewed = Vexel_open_handle(photo.c_str());
  ProcessorHandle exported = Vexel_open_handle(photo.c_str());
  ASSERT_NE(previewed, nullptr);
  ASSERT_NE(exported, nullptr);
  const std::string target = scratch().file("queued-export.png");
  const _ExportSettings r = request(photo, target, 5, 8, 600, 450);
  startBlocker(scratch().file("queue-blocker-1.tif"));

  OwnedImg out;
  std::atomic<bool> previewOk{false}, exportOk{false};
  std::atomic<long> previewThread{0}, exportThread{0};
  std::thread preview([&] {
    previewThread = ownThreadId();
    previewOk = Vexel_get_processed_img(previewed, &out.img, _Size_int{1080, 720});
  });
  std::thread exporter([&] {
    exportThread = ownThreadId();
    exportOk = Vexel_img_export(exported, &r);
  });
  // Both calls hold their pictures and wait for their turn.
  const bool waiting = waitFor([&] { return waitsOnALock(previewThread) && waitsOnALock(exportThread); });
  const bool queued = blockerRunning();
  Vexel_close_handle(previewed);
  Vexel_close_handle(exported);
  preview.join();
  exporter.join();

  ASSERT_TRUE(waiting) << "the calls never came to wait for their turn";
  ASSERT_TRUE(queued) << "the blocking export ended before the handles were closed";
  EXPECT_TRUE(previewOk.load());
  EXPECT_EQ(out.img.width, 1080);
  EXPECT_EQ(out.img.height, 720);
  EXPECT_TRUE(exportOk.load());
  EXPECT_EQ(readBack(target).width, 600);
  EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(target_); }));
}

// A stop asked while a preview waits ends the run under way and the waiting one; a preview
// called after the stop runs.
TEST_F(RoadQueue, StopAskedWhileARunWaitsEndsItToo) {
  const std::string photo = fixture("p.jpg", "JPEG");
  OwnedHandle handle(photo);
  ASSERT_NE(handle.h, nullptr);
  startBlocker(scratch().file("queue-blocker-2.tif"));

  OwnedImg out;
  std::atomic<bool> ok{true};
  std::atomic<long> previewThread{0};
  std::thread waiting([&] {
    previewThread = ownThreadId();
    ok = Vexel_get_processed_img(handle.h, &out.img, _Size_int{1080, 720});
  });
  const bool queued = waitFor([&] { return waitsOnALock(previewThread); });
  const bool running = blockerRunning();
  Vexel_stop();
  waiting.join();
  ASSERT_TRUE(queued) << "the preview never came to wait for its turn";
  ASSERT_TRUE(running) << "the blocking export ended before the stop";

  EXPECT_FALSE(ok.load());
  EXPECT_EQ(out.img.data, nullptr);
  EXPECT_EQ(Vexel_get_schedule(), 0);
  EXPECT_FALSE(std::filesystem::exists(target_));

  OwnedImg next;
  EXPECT_TRUE(Vexel_get_processed_img(handle.h, &next.img, _Size_int{1080, 720}));
  EXPECT_EQ(Vexel_get_schedule(), 100);
}

// A threaded export started while a run is under way leaves that run's stop flag alone: the
// stop asked just before still ends it. The export itself, called after the stop, runs.
TEST_F(RoadQueue, ThreadExportDuringARunKeepsItsStop) {
  const std::string photo = fixture("p.jpg", "JPEG");
  OwnedHandle small(photo);
  ASSERT_NE(small.h, nullptr);
  const std::string target = scratch().file("after-stop.png");
  const _ExportSettings r = request(photo, target, 5, 8, 600, 450);

  OwnedImg out;
  std::atomic<bool> ok{true};
  std::thread running([&] { ok = Vexel_get_processed_img(blocker_, &out.img, _Size_int{0, 0}); });
  ASSERT_TRUE(waitFor([] { return blockerRunning(); }));
  Vexel_stop();
  Vexel_thread_img_export(small.h, &r);
  running.join();

  EXPECT_FALSE(ok.load()) << "the preview ran on after the stop";
  EXPECT_TRUE(waitFor([&] { return Vexel_get_schedule() == 100 && std::filesystem::exists(target); }));
  EXPECT_EQ(readBack(target).width, 600);
}

// Looking at step images while a preview renders changes nothing: no key is recorded (key 20
// would make the final blend strength 0), and the look-ups wait for the map to be consistent.
TEST_F(RoadQueue, StepLookupsDuringAPreviewLeaveItsPicture) {
  const std::string photo = fixture("p.jpg", "JPEG");
  OwnedHandle handle(photo);
  ASSERT_NE(handle.h, nullptr);
  ASSERT_TRUE(Vexel_update_settings(7, 5));
  OwnedImg reference;
  ASSERT_TRUE(Vexel_get_processed_img(handle.h, &reference.img, _Size_int{1080, 720}));

  std::atomic<bool> looking{true};
  std::thread lookups([&] {
    while (looking.load()) {
      for (int32_t step : {20, 21, 25, 3, 42}) (void)Vexel_get_slide_img(step);
    }
  });
  OwnedImg again;
  const bool ok = Vexel_get_processed_img(handle.h, &again.img, _Size_int{1080, 720});
  looking = false;
  lookups.join();
  EXPECT_TRUE(Vexel_update_settings(7, 10));

  ASSERT_TRUE(ok);
  ASSERT_EQ(again.img.width, reference.img.width);
  ASSERT_EQ(again.img.height, reference.img.height);
  EXPECT_LT(meanAbsDifference(again.img.data, reference.img.data, std::size_t(1080) * 720 * 3), 1e-6);
  EXPECT_EQ(Vexel_get_slide_img(20), nullptr);
  EXPECT_EQ(bmpProblem(Vexel_get_slide_img(3), 1080, 720), "");
}

}  // namespace
}  // namespace road
