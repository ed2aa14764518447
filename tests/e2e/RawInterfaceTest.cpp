// RAW files through the C interface alone: open on the fast path, the picture as the engine
// holds it, an enhanced preview, exports in every format and depth, and the list thumbnail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RoadSupport.h"
#include "engine/api/Vexel.h"
#include "support/TestData.h"
#include "tests/engine/raw/DngWriter.h"

namespace {

using road::OwnedHandle;

TEST(RawInterface, RawFilesOpenPreviewAndExportInEveryFormatAndDepth) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  road::initEngineOnce();
  const struct {
    int format;
    const char* suffix;
    int bits;
  } exports[] = {{2, "jpg", 8}, {5, "png", 8}, {5, "png", 16}, {8, "tif", 8}, {8, "tif", 16}};
  for (const char* file : {"raw/imageio_Blackmagic.dng", "raw/boostgil_RAW_CANON_D30_SRGB.CRW",
                           "raw/photoprism_canon_eos_6d.dng", "raw/a2tools_DC0008L.KDC", "raw/a2tools_TEST150.QTK",
                           "raw/imageio_Nikon_uncompressed.nef"}) {
    SCOPED_TRACE(file);
    const std::string source = testsupport::testDataPath(file);
    OwnedHandle handle(source);
    ASSERT_NE(handle.h, nullptr);
    const _Size_int size = Vexel_get_original_size(handle.h);
    ASSERT_GT(size.width, 0);
    Vexel_Img original{};
    ASSERT_TRUE(Vexel_get_original_img(handle.h, &original, _Size_int{0, 0}));
    EXPECT_TRUE(original.stage == 2 || original.stage == 3) << original.stage;
    EXPECT_TRUE(road::pixelsInRange(original));
    Vexel_Img_free(&original);

    const int width = 640, height = int(640.0 * size.height / size.width + 0.5);
    Vexel_Img processed{};
    ASSERT_TRUE(Vexel_get_processed_img(handle.h, &processed, _Size_int{width, height}));
    EXPECT_EQ(processed.width, width);
    EXPECT_TRUE(road::pixelsInRange(processed));
    Vexel_Img_free(&processed);

    for (const auto& e : exports) {
      const std::string target = road::scratch().file(std::string("raw_") + std::to_string(e.bits) + "." + e.suffix);
      const _ExportSettings r = road::request(source, target, e.format, e.bits, width, height, 90, 2);
      ASSERT_TRUE(Vexel_img_export(handle.h, &r)) << target;
      const road::ReadBack back = road::readBack(target);
      ASSERT_TRUE(back.ok) << target;
      EXPECT_EQ(back.width, width) << target;
      EXPECT_EQ(back.depth, e.bits) << target;
    }
  }
}

// A stop ends an export of a 24-megapixel RAW file at once,
// whether it waits for the file's development or renders, and writes nothing; the next export
// of the photo develops it and writes it. "At once" is work, not time: the processor seconds
// the process spends from the stop to the export's return are a small share of what a whole
// export costs, on a quiet or a loaded machine, instrumented or not (a stop that went unseen
// would spend most of the rest of the export).
TEST(RawInterface, AStopEndsA24MegapixelRawExportAtOnce) {
  road::initEngineOnce();
  // How long the process may take to fall quiet after the first stop: the open's own steps
  // (the raster it keeps for the development) go on beyond an early stop, for many seconds when
  // instrumented or on a loaded machine. A ceiling, not the verdict.
  const auto quietCeiling = std::chrono::seconds(300);
  // What the open still does after a stop against the whole export; a development that went on
  // for nobody would spend most of its own share.
  const double shareUntilQuiet = 0.15;
  // What the workers finish after a stop (the band of rows each has begun) against the whole
  // export: a few per cent on eight cores, less on two.
  const double shareAfterStop = 0.1;
  const auto processorSeconds = [] { return double(std::clock()) / CLOCKS_PER_SEC; };
  testsupport::ScratchDir dir("rawstop");
  rawtest::DngContent c;
  c.width = 6000;
  c.height = 4000;
  c.mosaic.resize(std::size_t(c.width) * std::size_t(c.height));
  uint32_t seed = 12345;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double level = 0.2 + 0.3 * double(x) / c.width + 0.05 * double(seed >> 24) / 255.0;
      c.mosaic[std::size_t(y) * std::size_t(c.width) + std::size_t(x)] =
          uint16_t(level * c.neutral[(x & 1) + (y & 1)] * 60000.0);
    }
  const std::string source = dir.file("large.dng");
  rawtest::writeDng(source, c);
  c.mosaic = {};
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const auto onlyTheRawFile = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename() != "large.dng") return false;
    return true;
  };
  using Clock = std::chrono::steady_clock;
  const struct {
    const char* phase;
    int32_t from;  // the stop comes once progress reaches this
    int format;
  } cases[] = {{"while the file develops", 1, 8}, {"while the layers render", 10, 8},
               {"while the file is encoded", 90, 5}};  // a 16-bit PNG of 24 MP takes seconds
  std::vector<double> spentAfterStop;
  double untilQuiet = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.phase);
    const std::string target = dir.file(k.format == 5 ? "stopped.png" : "stopped.tif");
    const _ExportSettings r = road::request(source, target, k.format, 16, 0, 0, 90, 0);
    std::atomic<bool> ok{true}, done{false};
    std::thread exporter([&] {
      ok = Vexel_img_export(handle.h, &r);
      done = true;
    });
    ASSERT_TRUE(road::waitFor([&] { return done.load() || Vexel_get_schedule() >= k.from; }));
    if (k.from == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the wait
    const bool running = !done.load() && (k.from == 90 || Vexel_get_schedule() < 90);
    const auto asked = Clock::now();
    const double before = processorSeconds();
    Vexel_stop();
    road::waitFor([&] { return done.load(); });
    const double spent = processorSeconds() - before;
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    exporter.join();
    std::printf("stop %s: the export ended %.3f s after it, %.3f processor seconds\n", k.phase, took, spent);
    ASSERT_TRUE(running) << "the export ended before the stop";
    spentAfterStop.push_back(spent);
    EXPECT_FALSE(ok.load());
    EXPECT_EQ(Vexel_get_schedule(), 0);
    EXPECT_TRUE(onlyTheRawFile());
    if (k.from == 1) {
      // Nobody waits for the development now: it pauses instead of working on for nobody. Once
      // the open's own steps are done, a second passes with next to no processor time; what the
      // process spends until then is a small share of a whole export (judged below).
      const auto giveUp = Clock::now() + quietCeiling;
      double used = 0;
      do {
        const double windowStart = processorSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        used = processorSeconds() - windowStart;
        untilQuiet += used;
      } while (used >= 0.3 && Clock::now() < giveUp);
      std::printf("%.3f processor seconds until a quiet second after the stop\n", untilQuiet);
      EXPECT_LT(used, 0.3) << "no quiet second came after the stop within the ceiling";
    }
  }
  // The development the stop paused goes on for the next export.
  const std::string target = dir.file("written.tif");
  const _ExportSettings r = road::request(source, target, 8, 8, 0, 0, 90, 0);
  const double before = processorSeconds();
  ASSERT_TRUE(Vexel_img_export(handle.h, &r));
  const double whole = processorSeconds() - before;
  std::printf("the whole export: %.3f processor seconds\n", whole);
  for (std::size_t i = 0; i < spentAfterStop.size(); ++i)
    EXPECT_LT(spentAfterStop[i], shareAfterStop * whole) << cases[i].phase << ": processor seconds after the stop";
  EXPECT_LT(untilQuiet, shareUntilQuiet * whole) << "processor seconds until the paused development fell quiet";
  const road::ReadBack back = road::readBack(target);
  EXPECT_EQ(back.width, 6000);
  EXPECT_EQ(back.height, 4000);
}

}  // namespace
