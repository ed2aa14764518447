// The full-size Bayer development passes on a 24-megapixel mosaic, on one worker: the
// demosaic with green equilibration (beside the one-value-at-a-time form the tests compare
// it with, alternating), and the demosaic after the noise reduction.
// Run by hand: bench_raw_passes [repetitions]; prints the least processor time of the
// repetitions.
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <tbb/global_control.h>

#include "bench/BenchTiming.h"
#include "engine/raw/RawImageData.h"
#include "tests/engine/raw/ScalarBayer.h"

namespace {

// Processor time of the process, not wall time: on a loaded machine the one worker waits for
// a core, and that wait is not the pass's cost.
template <class F>
double bestSeconds(int repetitions, F&& run) {
  return benchtiming::bestTimes(repetitions, run).cpu;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int32_t w = 6000, h = 4000;
  const std::size_t n = std::size_t(w) * h;
  // A smooth scene with noise, green a little offset between its two rows, a few clipped spots.
  std::vector<float> mosaic(n);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int colour = (x & 1) + (y & 1);
      const float base = 0.2f + 0.15f * std::sin(float(x) * 0.003f) * std::cos(float(y) * 0.002f) + 0.05f * float(colour);
      mosaic[std::size_t(y) * w + x] = std::clamp(base + noise(random) + ((y & 1) && colour == 1 ? 0.002f : 0.0f), 0.0f, 1.0f);
    }
  std::vector<float> work(n);
  std::vector<xkral::PixelRGB<float>> rgb(n);
  const xkral::RawCancelFlag cancel = std::make_shared<std::shared_ptr<bool>>();
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  std::printf("%d x %d mosaic, one worker, best of %d\n", w, h, repetitions);
  const float t = xkral::greenEquilibrateSetting();
  double demosaic = 1e30, scalarDemosaic = 1e30, equilibrate = 1e30, scalarEquilibrate = 1e30;
  for (int i = 0; i < repetitions; ++i) {
    demosaic = std::min(demosaic, bestSeconds(1, [&] {
      work = mosaic;
      xkral::preprocessCfaInPlace(work.data(), rgb.data(), w, h, 0, 0);
    }));
    scalarDemosaic = std::min(scalarDemosaic, bestSeconds(1, [&] {
      work = mosaic;
      xkral::scalarbayer::preprocessCfaInPlace(work.data(), rgb.data(), w, h, 0, 0, t);
    }));
    equilibrate = std::min(equilibrate, bestSeconds(1, [&] {
      work = mosaic;
      xkral::equilibrateGreenPlanes(work.data(), w, h, t, 0, 0);
    }));
    scalarEquilibrate = std::min(scalarEquilibrate, bestSeconds(1, [&] {
      work = mosaic;
      xkral::scalarbayer::equilibrateGreenPlanes(work.data(), w, h, t, 0, 0);
    }));
  }
  std::printf("%-28s %8.0f ms  (one value a step: %.0f ms)\n", "demosaic", demosaic * 1000.0, scalarDemosaic * 1000.0);
  std::printf("%-28s %8.0f ms  (one value a step: %.0f ms)\n", "green equilibration", equilibrate * 1000.0,
              scalarEquilibrate * 1000.0);
  const double denoised = bestSeconds(1, [&] {
    work = mosaic;
    xkral::denoiseRaw(work.data(), rgb.data(), w, h, 0, 0, 1.0f, cancel, false);
  });
  std::printf("%-28s %8.0f ms\n", "noise reduction + demosaic", denoised * 1000.0);
  double sum = 0;
  for (std::size_t i = 0; i < n; i += 4099) sum += rgb[i].r + rgb[i].g + rgb[i].b;
  std::printf("checksum %.6f\n", sum);
  return 0;
}
