// Previews through the C interface: the rendering-size rule, the eleven strength-step BMPs,
// progress as a polling caller sees it, and stopping from a second thread.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

// Read when the program starts, before any run: what a caller sees first.
const int32_t kScheduleAtStart = Vexel_get_schedule();

struct SizeCase {
  const char* name;
  _Size_int requested;
  _Size_int rendered;  // {0, 0}: the photo's own size
  _Size_int returned;  // {0, 0}: the photo's own size
};

std::ostream& operator<<(std::ostream& os, const SizeCase& c) { return os << c.name; }

const SizeCase kSizes[] = {
    {"preview_1080x720", {1080, 720}, {1440, 960}, {1080, 720}},
    {"upper_ends_1439x959", {1439, 959}, {1918, 1278}, {1439, 959}},
    {"just_outside_1440x960", {1440, 960}, {1440, 960}, {1440, 960}},
    {"height_outside_1080x960", {1080, 960}, {1080, 960}, {1080, 960}},
    {"small_640x480", {640, 480}, {640, 480}, {640, 480}},
    {"zero_width_is_own_size", {0, 500}, {0, 0}, {0, 0}},
};

_Size_int orOwn(_Size_int s, _Size_int own) { return s.width == 0 ? own : s; }

class RoadPreviewSize : public Road, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RoadPreviewSize, RendersReturnsAndLeavesElevenSteps) {
  const SizeCase& c = GetParam();
  const _Size_int own{1200, 900};
  OwnedHandle handle(fixture("p.jpg", "JPEG"));
  ASSERT_NE(handle.h, nullptr);

  const auto logBefore = engineLogLength();
  OwnedImg out;
  ASSERT_TRUE(Vexel_get_processed_img(handle.h, &out.img, c.requested));
  EXPECT_EQ(Vexel_get_schedule(), 100);

  const _Size_int returned = orOwn(c.returned, own);
  EXPECT_EQ(out.img.width, returned.width);
  EXPECT_EQ(out.img.height, returned.height);
  EXPECT_EQ(out.img.colourSpace, 0);
  EXPECT_EQ(out.img.stage, 3);
  EXPECT_TRUE(pixelsInRange(out.img));

  const _Size_int rendered = orOwn(c.rendered, own);
  const auto sizes = renderSizesSince(logBefore);
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), std::make_pair(rendered.width, rendered.height)), sizes.end())
      << "no \"start to processing, " << rendered.width << " X " << rendered.height << "\" record";

  // The steps have the size handed back to the caller.
  for (int step = 0; step <= 10; ++step)
    EXPECT_EQ(bmpProblem(Vexel_get_slide_img(step), returned.width, returned.height), "") << "step " << step;
  EXPECT_EQ(Vexel_get_slide_img(11), nullptr);
  EXPECT_EQ(Vexel_get_slide_img(-1), nullptr);
  EXPECT_EQ(Vexel_get_slide_img(11), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoadPreviewSize, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// Step 0 is the unprocessed picture, step 10 the full enhancement; the preview at the default
// strength (10 tenths) is step 10. A later preview replaces the steps.
TEST_F(Road, StepsRunFromOriginalToFullStrength) {
  OwnedHandle handle(fixture("p.png", "PNG"));
  ASSERT_NE(handle.h, nullptr);
  OwnedImg first;
  ASSERT_TRUE(Vexel_get_processed_img(handle.h, &first.img, _Size_int{1080, 720}));
  ASSERT_EQ(bmpProblem(Vexel_get_slide_img(0), 1080, 720), "");
  ASSERT_EQ(bmpProblem(Vexel_get_slide_img(10), 1080, 720), "");

  OwnedImg original;
  ASSERT_TRUE(Vexel_get_original_img(handle.h, &original.img, _Size_int{1080, 720}));
  // A BMP pixel (bottom-up, blue first) against a float record pixel.
  auto bmpDiff = [](const unsigned char* bmp, const Vexel_Img& img) {
    const int stride = (img.width * 3 + 3) & ~3;
    double sum = 0;
    for (int y = 0; y < img.height; y += 7)
      for (int x = 0; x < img.width; x += 7) {
        const unsigned char* b = bmp + 54 + std::ptrdiff_t(img.height - 1 - y) * stride + x * 3;
        const float* p = img.data + (std::ptrdiff_t(y) * img.width + x) * 3;
        sum += std::abs(b[2] / 255.0 - p[0]) + std::abs(b[1] / 255.0 - p[1]) + std::abs(b[0] / 255.0 - p[2]);
      }
    return sum / (3.0 * ((img.height + 6) / 7) * ((img.width + 6) / 7));
  };
  EXPECT_LT(bmpDiff(Vexel_get_slide_img(0), original.img), 0.02);
  EXPECT_LT(bmpDiff(Vexel_get_slide_img(10), first.img), 0.02);

  OwnedImg second;
  ASSERT_TRUE(Vexel_get_processed_img(handle.h, &second.img, _Size_int{1200, 800}));
  EXPECT_EQ(bmpProblem(Vexel_get_slide_img(5), 1200, 800), "");
}

TEST_F(Road, ProgressAsAPollingCallerSeesIt) {
  EXPECT_EQ(kScheduleAtStart, 1);
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no test data";
  OwnedHandle handle(testsupport::testDataPath("nofaces/exiv2-bug2565.jpg"));
  ASSERT_NE(handle.h, nullptr);

  std::atomic<bool> running{true};
  std::atomic<bool> sampling{false};
  std::vector<int32_t> seen;
  std::thread sampler([&] {
    while (running.load()) {
      const int32_t v = Vexel_get_schedule();
      if (seen.empty() || seen.back() != v) seen.push_back(v);
      sampling = true;
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(waitFor([&] { return sampling.load(); }));
  OwnedImg out;
  const bool ok = Vexel_get_processed_img(handle.h, &out.img, _Size_int{1080, 720});
  running = false;
  sampler.join();
  // The poller may not have run since the last store.
  if (seen.empty() || seen.back() != Vexel_get_schedule()) seen.push_back(Vexel_get_schedule());
  const std::string trace = ::testing::PrintToString(seen);
  ASSERT_TRUE(ok) << trace;
  EXPECT_EQ(Vexel_get_schedule(), 100);

  // After the value from before the run: 1, then 10 and up in steps of 10, then 100.
  ASSERT_GE(seen.size(), 2u) << trace;
  const std::vector<int32_t> during(seen.begin() + 1, seen.end());
  EXPECT_TRUE(std::is_sorted(during.begin(), during.end())) << trace;
  EXPECT_EQ(during.back(), 100) << trace;
  bool layerSteps = false;
  for (int32_t v : during) {
    EXPECT_TRUE(v == 1 || (v >= 10 && v <= 100 && v % 10 == 0)) << trace;
    layerSteps = layerSteps || (v >= 10 && v < 100);
  }
  EXPECT_TRUE(layerSteps) << trace;
}

// A stop from a second thread while the layer stack runs ends the preview: false, progress
// 0, the record untouched; the next preview runs normally.
TEST_F(Road, StopFromASecondThread) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no test data";
  OwnedHandle handle(testsupport::testDataPath("nofaces/exiv2-bug2565.jpg"));
  ASSERT_NE(handle.h, nullptr);

  std::atomic<bool> done{false};
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    waitFor([&] { return done.load() || (Vexel_get_schedule() >= 10 && Vexel_get_schedule() < 100); });
    if (!done.load()) {
      Vexel_stop();
      stopped = true;
    }
  });
  OwnedImg out;
  const bool ok = Vexel_get_processed_img(handle.h, &out.img, _Size_int{0, 0});
  done = true;
  stopper.join();
  ASSERT_TRUE(stopped.load()) << "the preview ended before the stop";
  EXPECT_FALSE(ok);
  EXPECT_EQ(Vexel_get_schedule(), 0);
  EXPECT_EQ(out.img.data, nullptr);
  EXPECT_EQ(out.img.width, 0);

  // A stop made while nothing runs is cleared by the next run.
  Vexel_stop();
  OwnedImg next;
  EXPECT_TRUE(Vexel_get_processed_img(handle.h, &next.img, _Size_int{1080, 720}));
  EXPECT_EQ(Vexel_get_schedule(), 100);
  EXPECT_EQ(next.img.width, 1080);
}

TEST_F(Road, StoppedExportWritesNoFile) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no test data";
  const std::string source = testsupport::testDataPath("nofaces/exiv2-bug2565.jpg");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string target = scratch().file("stopped.tif");
  const _ExportSettings r = request(source, target, 8, 16, 0, 0, 90, 2);

  std::atomic<bool> done{false};
  std::thread stopper([&] {
    waitFor([&] { return done.load() || (Vexel_get_schedule() >= 10 && Vexel_get_schedule() < 90); });
    if (!done.load()) Vexel_stop();
  });
  const bool ok = Vexel_img_export(handle.h, &r);
  done = true;
  stopper.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(Vexel_get_schedule(), 0);
  EXPECT_FALSE(std::filesystem::exists(target));
  for (const auto& entry : std::filesystem::directory_iterator(scratch().path()))
    EXPECT_EQ(entry.path().string().find("stopped"), std::string::npos) << entry.path();
}

// A stop asked while the file is being encoded (progress 90) still ends the export without a
// file: the writer looks at the stop before it writes.
TEST_F(Road, StopDuringTheWriteLeavesNoFile) {
  const std::string source = fixture("write-stop.png", "PNG", 8, 3000, 2250);
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string target = scratch().file("stopped-in-write.tif");
  const _ExportSettings r = request(source, target, 8, 16, 0, 0, 90, 2);

  std::atomic<bool> done{false};
  std::atomic<bool> stoppedInWrite{false};
  std::thread stopper([&] {
    waitFor([&] { return done.load() || Vexel_get_schedule() == 90; });
    if (!done.load()) {
      Vexel_stop();
      stoppedInWrite = true;
    }
  });
  const bool ok = Vexel_img_export(handle.h, &r);
  done = true;
  stopper.join();
  ASSERT_TRUE(stoppedInWrite.load()) << "the export ended before the stop";
  EXPECT_FALSE(ok);
  EXPECT_EQ(Vexel_get_schedule(), 0);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace road
