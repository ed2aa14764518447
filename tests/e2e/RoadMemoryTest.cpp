// Memory through the C interface, each case in a fresh run of this program so that its memory
// is its own: sizes no picture may have are refused before anything is allocated for them, and
// closed photos give their memory back to the system.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RoadSupport.h"
#include "support/FreshProcess.h"

namespace road {
namespace {

long residentNowKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long peakSoFarKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Ends this run when its resident memory passes a ceiling: a call that allocates what it was
// asked for would otherwise take the machine's memory before it failed.
class MemoryCeiling {
public:
  explicit MemoryCeiling(long ceilingKiB)
      : watcher_([this, ceilingKiB] {
          while (!stop_.load()) {
            if (residentNowKiB() > ceilingKiB) {
              std::fprintf(stderr, "past the memory ceiling of %ld MiB\n", ceilingKiB / 1024);
              std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~MemoryCeiling() {
    stop_ = true;
    watcher_.join();
  }
  MemoryCeiling(const MemoryCeiling&) = delete;
  MemoryCeiling& operator=(const MemoryCeiling&) = delete;

private:
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

// Sizes beyond the largest picture the engine makes (256 million pixels), on any machine.
TEST_F(Road, OutsizedRequestsAreRefusedWithinLittleMemory) {
  const std::string source = fixture("p640.jpg", "JPEG", 8, 640, 480);
  const std::string target = scratch().file("outsized.jpg");
  testsupport::expectInFreshProcess([&]() -> std::string {
    initEngineOnce();
    OwnedHandle handle(source);
    if (!handle.h) return "the photo does not open";
    std::vector<float> pixels(2 * 2 * 3, 0.5f);
    const Vexel_Img small{2, 2, pixels.data(), 0, 3};
    struct Case {
      const char* name;
      std::function<bool()> call;  // true when the call gave its failure value
    };
    const auto preview = [&](_Size_int size) {
      OwnedImg out;
      return !Vexel_get_processed_img(handle.h, &out.img, size) && out.img.data == nullptr;
    };
    const auto original = [&](_Size_int size) {
      OwnedImg out;
      return !Vexel_get_original_img(handle.h, &out.img, size) && out.img.data == nullptr;
    };
    const auto exported = [&](int w, int h) {
      const _ExportSettings r = request(source, target, 2, 8, w, h);
      return !Vexel_img_export(handle.h, &r) && !std::ifstream(target);
    };
    const Case cases[] = {
        {"preview_2147483647x1", [&] { return preview({2147483647, 1}); }},
        {"preview_16001x16000", [&] { return preview({16001, 16000}); }},
        {"original_16001x16000", [&] { return original({16001, 16000}); }},
        {"original_65536x65536", [&] { return original({65536, 65536}); }},
        {"export_16001x16000", [&] { return exported(16001, 16000); }},
        {"export_2147483647x2", [&] { return exported(2147483647, 2); }},
        {"thread_export_16001x16000", [&] {
           const _ExportSettings r = request(source, target, 2, 8, 16001, 16000);
           Vexel_thread_img_export(handle.h, &r);
           return Vexel_get_schedule() == 0;
         }},
        {"resize_16001x16000", [&] {
           OwnedImg out;
           Vexel_Img_resizeTo(small, &out.img, _Size_int{16001, 16000}, _Rect_int{});
           return out.img.data == nullptr;
         }},
    };
    std::string wrong;
    {
      // What the first run starts (the photo's face detection, the effects' tables) is not
      // the refusals'.
      OwnedImg warm;
      if (!Vexel_get_processed_img(handle.h, &warm.img, _Size_int{320, 240})) return "a small preview failed";
    }
    // The log is read once the calls are measured: it is shared, and may be large.
    std::vector<std::uintmax_t> logAt;
    const long before = peakSoFarKiB();
    {
      const MemoryCeiling ceiling(residentNowKiB() + 1024 * 1024);
      for (const Case& c : cases) {
        logAt.push_back(engineLogLength());
        if (!c.call()) wrong += std::string(c.name) + " did not fail; ";
      }
      logAt.push_back(engineLogLength());
    }
    const long grown = peakSoFarKiB() - before;
    if (grown > 100 * 1024) wrong += "the refusals took " + std::to_string(grown / 1024) + " MiB; ";
    const std::string log = engineLogSince(logAt.front());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string own = log.substr(std::size_t(logAt[i] - logAt.front()), std::size_t(logAt[i + 1] - logAt[i]));
      if (own.find("the size is too large") == std::string::npos) wrong += std::string(cases[i].name) + " does not say why; ";
    }
    return wrong;
  });
}

// Closed photos' pictures go back to the system, not only to the heap: an idle program holds
// no closed photo's memory, and rounds of opening and closing do not creep.
TEST_F(Road, ClosedPhotosGiveTheirMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks back on purpose";
#endif
  const std::string source = fixture("p6mp.jpg", "JPEG", 8, 3000, 2000);
  testsupport::expectInFreshProcess([&]() -> std::string {
    initEngineOnce();
    // What the engine keeps for itself once it has opened a photo (models, tables, pools).
    { OwnedHandle warm(source); }
    const long baseline = residentNowKiB();
    std::string wrong;
    for (int round = 0; round < 3; ++round) {
      std::vector<ProcessorHandle> handles;
      for (int i = 0; i < 6; ++i) handles.push_back(Vexel_open_handle(source.c_str()));
      const long held = residentNowKiB();
      for (ProcessorHandle h : handles) {
        if (!h) return "the photo does not open";
        Vexel_close_handle(h);
      }
      // Six pictures of 6 MP take over 400 MB.
      if (held - baseline < 200 * 1024) return "the opens took only " + std::to_string((held - baseline) / 1024) + " MiB";
      const long goal = baseline + (held - baseline) / 4;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (residentNowKiB() > goal && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (residentNowKiB() > goal)
        wrong += "round " + std::to_string(round) + ": " + std::to_string(residentNowKiB() / 1024) +
                 " MiB resident after the closes, " + std::to_string(held / 1024) + " with the photos open, " +
                 std::to_string(baseline / 1024) + " before; ";
    }
    return wrong;
  });
}

}  // namespace
}  // namespace road
