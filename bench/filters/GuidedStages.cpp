// The guided filters as a 12 MP export runs them (4000 × 3000): the denoise's RGB filters at a
// small radius, two with one workspace and one on its own, and the shadow lift's plane filter
// over rows at a large one; the fast form of the highlights. Wall and processor seconds of
// each, medians of the rounds, with the threads asked for (all by default):
//
//   taskset -c 4-7 bench_guided_stages [threads] [rounds] [part of a case's name]
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/image/HeapPolicy.h"
#include "engine/image/ProcessorFeatures.h"
#include "engine/parallel/Parallel.h"

using namespace xkral;

namespace {

constexpr int32_t kW = 4000;
constexpr int32_t kH = 3000;
constexpr std::size_t kPixels = std::size_t(kW) * kH;

std::string processor() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "?";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

const char* only = nullptr;

template <class F>
void report(const char* name, int rounds, F&& run) {
  if (only && !std::strstr(name, only)) return;
  std::vector<double> wall, cpu;
  run();  // pages and caches
  for (int i = 0; i < rounds; ++i) {
    const benchtiming::RunTime t = benchtiming::timeRun(run);
    wall.push_back(t.wall);
    cpu.push_back(t.cpu);
  }
  std::printf("%-34s wall %7.1f ms   CPU %7.1f ms\n", name, 1e3 * median(wall), 1e3 * median(cpu));
}

}  // namespace

int main(int argc, char** argv) {
  keepLargeBlocksInHeap();  // as the engine runs: freed blocks are reused, not faulted in again
  const int threads = argc > 1 ? std::atoi(argv[1]) : int(std::max(1u, std::thread::hardware_concurrency()));
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (argc > 3) only = argv[3];
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(std::max(threads, 1)));
  std::printf("cpu %s; AVX2 %s, AVX-512 %s; %d threads, %d rounds, medians\n", processor().c_str(),
              processorHasAvx2() ? "yes" : "no", processorHasAvx512() ? "yes" : "no", threads, rounds);

  std::vector<PixelRGB<float>> picture(kPixels), work(kPixels);
  std::vector<float> luma(kPixels), out(kPixels);
  parallelFor(kH, [&](std::int64_t y) {
    for (int32_t x = 0; x < kW; ++x) {
      const float u = float(x) / kW, v = float(y) / kH;
      const float ripple = 0.05f * std::sin(float(x) * 0.37f) * std::cos(float(y) * 0.29f);
      const std::size_t i = std::size_t(y) * kW + std::size_t(x);
      picture[i] = {std::fmod(u + ripple + 1.f, 1.f), v, std::fabs(u - v)};
      luma[i] = 0.3f * picture[i].r + 0.6f * picture[i].g + 0.1f * picture[i].b;
    }
  });

  GuidedRgbWorkspace workspace;
  report("RGB r4 + r2, one workspace", rounds, [&] {
    std::memcpy(work.data(), picture.data(), kPixels * sizeof(PixelRGB<float>));
    guidedFilterRGB(work.data(), work.data(), kW, kH, 4.f, 0.0144f, workspace);
    guidedFilterRGB(work.data(), work.data(), kW, kH, 2.f, 0.0144f, workspace);
  });
  report("RGB r5", rounds, [&] { guidedFilterRGB(picture.data(), work.data(), kW, kH, 5.f, 0.0144f); });
  report("rows r90 (shadow lift)", rounds, [&] {
    guidedFilterRows(
        kW, kH, float(kW) * 0.0225f, 0.1f,
        [&](int32_t y, float* row) { std::memcpy(row, luma.data() + std::size_t(y) * kW, sizeof(float) * kW); },
        [&](int32_t y, const float* row) { std::memcpy(out.data() + std::size_t(y) * kW, row, sizeof(float) * kW); });
  });
  report("plane r30", rounds, [&] { guidedFilterPlane(luma.data(), out.data(), kW, kH, 30.f, 0.1f); });
  report("fast r90", rounds, [&] { fastGuidedFilter(luma.data(), out.data(), kW, kH, float(kW) * 0.0225f, 0.06f); });
  return 0;
}
