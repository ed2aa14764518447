// A stopped export, then the photo's close, through the C interface: for every kind of source
// and a stop at each phase of the export (the open's background steps, the development, the
// render, the encoder), the close returns at once and nothing is written. "At once" is told by
// the processor seconds the process spends while the close runs, not by the clock: a close that
// waited for the development or the decode would spend their seconds inside it, however fast or
// loaded the machine.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

constexpr int kPng = 5;

#if defined(__SANITIZE_ADDRESS__)
// Instrumented, freeing a picture-sized block and the sanitizer's bookkeeping take longer; a
// close that waited for the development (tens of processor seconds instrumented) still fails.
constexpr double kCloseWork = 5.0;
// Every phase is several times longer instrumented: a smaller render still outlasts the stop.
constexpr int kRenderWidth = 3000;
#else
// A close only raises flags and frees what the handle held: milliseconds of processor time.
// The development or a decode it waited for would bring seconds of it.
constexpr double kCloseWork = 0.5;
// Rendered and encoded at 24 MP, so that every phase lasts well beyond the stop.
constexpr int kRenderWidth = 6000;
#endif

struct Source {
  const char* kind;
  const char* file;
};

const Source kSources[] = {
    {"Bayer DNG", "raw/imageio_Blackmagic.dng"},       {"CRW", "raw/boostgil_RAW_CANON_D30_SRGB.CRW"},
    {"lossy DNG", "raw/photoprism_canon_eos_6d.dng"}, {"JPEG", "nofaces/exiv2-bug2565.jpg"},
    {"HEIC", "heic/exiv2_IMG_3578.heic"},
};

// Where the export is when the stop comes: the progress it has reached (1: it waits for the
// picture, the RAW decode still in the open's steps or developing), and for "development" the
// processor seconds the process has spent since, so the development has gone some way. The
// close comes at once (the decode may still run) or once the process is quiet (a development
// the stop paused sleeps).
struct StopPoint {
  const char* phase;
  int32_t progress;
  double work;
  bool closeWhenQuiet;
};

const StopPoint kStops[] = {{"open", 1, 0.0, false},
                            {"development", 1, 0.4, false},
                            {"development", 1, 0.4, true},
                            {"render", 10, 0.0, false},
                            {"encoder", 90, 0.0, true}};

double processorSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Waits until the process does next to nothing: what the stop paused sleeps, what it could
// not pause (the open's own steps, a face detection) has ended. False after the ceiling.
bool waitQuiet() {
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (std::chrono::steady_clock::now() < ceiling) {
    const double before = processorSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (processorSeconds() - before < 0.04) return true;
  }
  return false;
}

// Closes the handle on a thread of its own; the seconds it took, or a negative value when it
// had not returned after a minute (it is then left behind).
double timedClose(ProcessorHandle handle) {
  auto closed = std::make_shared<std::promise<double>>();
  std::future<double> took = closed->get_future();
  std::thread([handle, closed] {
    const auto start = std::chrono::steady_clock::now();
    Vexel_close_handle(handle);
    closed->set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }).detach();
  if (took.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return -1.0;
  return took.get();
}

// What a close costs: its wall time (negative when it had not returned after a minute), the
// processor seconds the whole process spent while it ran, and those it spent after it until it
// was quiet (what the close left running: the open's own steps, a face detection).
struct CloseCost {
  double wall = -1.0;
  double during = 0.0;
  double after = 0.0;
  bool quiet = false;
};

CloseCost measuredClose(ProcessorHandle handle) {
  CloseCost cost;
  const double from = processorSeconds();
  cost.wall = timedClose(handle);
  const double closed = processorSeconds();
  cost.during = closed - from;
  if (cost.wall >= 0) cost.quiet = waitQuiet();
  cost.after = processorSeconds() - closed;
  return cost;
}

TEST_F(Road, AStoppedExportsPhotoClosesAtOnceAndWritesNothing) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::ScratchDir dir("stopclose");
  for (const Source& s : kSources) {
    for (const StopPoint& p : kStops) {
      const std::string name =
          std::string(s.kind) + ", a stop in the " + p.phase + (p.closeWhenQuiet ? ", closed when quiet" : "");
      SCOPED_TRACE(name);
      const std::string source = testsupport::testDataPath(s.file);
      const ProcessorHandle handle = Vexel_open_handle(source.c_str());
      ASSERT_NE(handle, nullptr);
      const _Size_int size = Vexel_get_original_size(handle);
      ASSERT_GT(size.width, 0);
      const int w = kRenderWidth, h = int(int64_t(w) * size.height / size.width);
      const std::string target = dir.file("stopped.png");
      const _ExportSettings r = request(source, target, kPng, 16, w, h);
      // The threaded export takes its place among the runs before it returns: the stop that
      // follows is its own.
      Vexel_thread_img_export(handle, &r);
      const auto ended = [] { return Vexel_get_schedule() == 0 || Vexel_get_schedule() == 100; };
      ASSERT_TRUE(waitFor([&] { return ended() || Vexel_get_schedule() >= p.progress; }));
      if (p.work > 0) {
        const double from = processorSeconds();
        ASSERT_TRUE(waitFor([&] { return ended() || processorSeconds() - from >= p.work; }));
      }
      const bool running = !ended();
      Vexel_stop();
      ASSERT_TRUE(waitFor(ended)) << "the export did not end after the stop";
      const bool ok = Vexel_get_schedule() == 100;
      if (p.closeWhenQuiet) {
        ASSERT_TRUE(waitQuiet()) << "the process kept working after the stop";
      }
      const CloseCost cost = measuredClose(handle);
      std::printf("%s: the close took %.3f s, the process spent %.3f processor s during it and %.3f after it\n",
                  name.c_str(), cost.wall, cost.during, cost.after);
      ASSERT_GE(cost.wall, 0.0) << "the close did not return";
      ASSERT_TRUE(cost.quiet) << "the process kept working after the close";
      // Work that goes on beside a close that returned lands mostly after it; a close that
      // waited for it has it all inside.
      EXPECT_LT(cost.during, kCloseWork + cost.after)
          << "the close spent " << cost.during << " processor seconds: it waited for the work it should leave";
      ASSERT_TRUE(running) << "the export ended before the stop";
      EXPECT_FALSE(ok);
      EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a stopped export left a file";
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace road
