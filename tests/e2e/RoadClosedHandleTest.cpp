// Closed handles through the C interface: every call on one fails cleanly, and a close that
// races a call just starting on another thread leaves that call its photo or a clean failure.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

TEST_F(Road, CallsOnAClosedHandleFailCleanly) {
  const std::string source = fixture("closed.png", "PNG", 8, 320, 240);
  const std::string target = scratch().file("closed_out.jpg");
  ProcessorHandle h = Vexel_open_handle(source.c_str());
  ASSERT_NE(h, nullptr);
  Vexel_close_handle(h);

  const _Size_int size = Vexel_get_original_size(h);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  OwnedImg out;
  EXPECT_FALSE(Vexel_get_original_img(h, &out.img, _Size_int{0, 0}));
  EXPECT_FALSE(Vexel_get_processed_img(h, &out.img, _Size_int{320, 240}));
  EXPECT_EQ(out.img.data, nullptr);
  EXPECT_EQ(Vexel_get_schedule(), 0);
  const _ExportSettings r = request(source, target, 2, 8, 320, 240);
  EXPECT_FALSE(Vexel_img_export(h, &r));
  Vexel_thread_img_export(h, &r);
  EXPECT_EQ(Vexel_get_schedule(), 0);
  Vexel_test(h);
  Vexel_close_handle(h);  // a second close
  EXPECT_FALSE(std::filesystem::exists(target));

  // The engine goes on as before.
  OwnedHandle next(source);
  ASSERT_NE(next.h, nullptr);
  EXPECT_TRUE(Vexel_img_export(next.h, &r));
}

// The close comes while a call on another thread is about to look at the handle: the call gets
// the photo (it holds its own share) or fails, whichever side is first, and never reads the
// freed handle (which the sanitized build reports at once).
TEST_F(Road, ACloseRacingACallLeavesItThePhotoOrACleanFailure) {
  const std::string source = fixture("race.png", "PNG", 8, 64, 48);
  int photos = 0, failures = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    ProcessorHandle h = Vexel_open_handle(source.c_str());
    ASSERT_NE(h, nullptr);
    std::atomic<bool> go{false};
    OwnedImg out;
    bool ok = false;
    std::thread call([&] {
      while (!go.load()) std::this_thread::yield();
      switch (round % 3) {
        case 0: ok = Vexel_get_original_img(h, &out.img, _Size_int{0, 0}); break;
        case 1: ok = Vexel_get_processed_img(h, &out.img, _Size_int{64, 48}); break;
        default: ok = Vexel_get_original_size(h).width == 64; break;
      }
    });
    go = true;
    Vexel_close_handle(h);
    call.join();
    if (ok) {
      ++photos;
      if (round % 3 != 2) {
        EXPECT_EQ(out.img.width, 64);
      }
    } else {
      ++failures;
      EXPECT_EQ(out.img.data, nullptr);
    }
  }
  std::printf("the call had the photo %d times and failed %d times\n", photos, failures);
}

}  // namespace
}  // namespace road
