// A fresh process that builds the engine's lazily built tables for the first time.
//   static_init_probe stress THREADS  first uses from inside parallel loops, the way pixel loops
//                                     reach the tables; a table whose initialiser runs a
//                                     parallel loop can hang this (the test sets a time-out)
//   static_init_probe alone TABLE     the first use of one table outside any loop; exits 3 when
//                                     building it woke the worker threads, i.e. ran a parallel
//                                     loop
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <thread>

#include <tbb/global_control.h>
#include <tbb/task_scheduler_observer.h>

#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/face/FaceToneCurve.h"
#include "engine/filters/ToneCurve.h"
#include "engine/parallel/Parallel.h"

namespace {

constexpr int kTables = 5;

float touch(int table, float x) {
  switch (table) {
    case 0: return xkral::linearToSrgb(x);
    case 1: return xkral::srgbToLinear(x);
    case 2: return xkral::defaultToneCurveAt(x);
    case 3: return xkral::inverseToneCurveAt(x);
    default: return xkral::toneCurveForward()[int(x * 1000.f)];
  }
}

class WorkerCount : public tbb::task_scheduler_observer {
public:
  WorkerCount() { observe(true); }
  ~WorkerCount() override { observe(false); }
  void on_scheduler_entry(bool worker) override {
    if (worker) ++entered;
  }
  std::atomic<int> entered{0};
};

int alone(int table) {
  WorkerCount workers;
  std::printf("%f\n", double(touch(table, 0.5f)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time for woken workers to arrive
  return workers.entered.load() == 0 ? 0 : 3;
}

int stress(int threads) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
  std::atomic<std::int64_t> sum{0};
  // Wake the workers first: they are then looking for work when the tables are first needed.
  xkral::parallelFor(256, [&](std::int64_t) {
    volatile float spin = 0.f;
    for (int k = 0; k < 20000; ++k) spin = spin + float(k);
  });
  // A few slices of a table, as a LUT fill runs them, each needing the table at once: workers
  // that find no slice left take the table's own filling tasks, and the thread building it,
  // waiting for those, takes a slice that needs the table it is building.
  for (int table = 0; table < kTables; ++table) {
    xkral::parallelFor(8, [&](std::int64_t slice) {
      std::int64_t local = 0;
      for (int entry = 0; entry < 1089; ++entry)
        local += std::int64_t(touch(table, float((slice * 1089 + entry) % 97) / 96.f) * 1000.f);
      sum += local;
    });
  }
  std::printf("%lld\n", static_cast<long long>(sum.load()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "alone") == 0) return alone(std::atoi(argv[2]) % kTables);
  if (argc == 3 && std::strcmp(argv[1], "stress") == 0) return stress(std::max(1, std::atoi(argv[2])));
  std::fprintf(stderr, "usage: static_init_probe stress THREADS | alone TABLE\n");
  return 2;
}
