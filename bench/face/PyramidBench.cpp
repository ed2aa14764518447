// The detector's pyramid on a 12 MP photo: the chain of shrinks as dlib makes it (one thread)
// against ours (rows on the workers), and the whole rectangle search, on all workers.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "bench/BenchTiming.h"
#include "engine/face/FaceModel.h"
#include "engine/face/FhogFilters.h"
#include "engine/face/PyramidDetection.h"
#include "engine/image/ByteConversion.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/ImageReader.h"

using namespace xkral;

namespace {

using benchtiming::cpuSeconds;

using Grid = dlib::array2d<dlib::rgb_pixel>;
using Scanner = dlib::frontal_face_detector::image_scanner_type;

const Grid& photo() {
  static const Grid grid = [] {
    Grid g;
    OpenResult r = ImageReader::instance().read(LUMARIS_TEST_DATA "/nofaces/exiv2-bug2565.jpg", {0, 0}, 0, nullptr);
    if (!r.image) return g;
    const ImageRGBPtr p = r.image->source()->getFullImage();
    g.set_size(p->height, p->width);
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x)
        g[y][x] = dlib::rgb_pixel(unitToByte(p->row(y)[x].r), unitToByte(p->row(y)[x].g), unitToByte(p->row(y)[x].b));
    return g;
  }();
  return grid;
}

template <bool Ours>
void BM_ShrinkChain(benchmark::State& state) {
  for (auto _ : state) {
    Grid level, next;
    dlib::assign_image(level, photo());
    while (level.nr() >= 80 && level.nc() >= 80) {
      if (Ours)
        shrinkLevel(level, next);
      else
        dlib::pyramid_down<6>()(level, next);
      dlib::swap(level, next);
    }
  }
}
BENCHMARK_TEMPLATE(BM_ShrinkChain, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_TEMPLATE(BM_ShrinkChain, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The filter scan of the full-size level with the detector's five filters: dlib's own (one
// thread per filter, as the detection runs them) against ours (bands on the workers).
template <bool Ours>
void BM_ScanFullLevel(benchmark::State& state) {
  static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  const auto& scanner = detector.get_scanner();
  const long rows = long(scanner.get_fhog_window_height());
  const long cols = long(scanner.get_fhog_window_width());
  const long padding = long(scanner.get_padding());
  const int cell = int(scanner.get_cell_size());
  static dlib::array<dlib::array<dlib::array2d<float>>> level;
  if (level.size() == 0) {
    level.set_max_size(1);
    level.set_size(1);
    extractFhogInBands(photo(), level[0], cell, int(rows), int(cols));
  }
  std::vector<FhogFilterBank> banks;
  std::vector<double> thresholds;
  for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
    banks.push_back(scanner.build_fhog_filterbank(detector.get_w(i)));
    thresholds.push_back(detector.get_w(i)(scanner.get_num_dimensions()));
  }
  const double cpu = cpuSeconds();
  for (auto _ : state) {
    parallelFor(std::int64_t(banks.size()), [&](std::int64_t i) {
      FhogCandidates found;
      if (Ours)
        scanFhogLevel(level, banks[std::size_t(i)], thresholds[std::size_t(i)], rows - 2 * padding, cols - 2 * padding, cell, int(rows), int(cols), found);
      else
        dlib::impl::detect_from_fhog_pyramid<Scanner::pyramid_type>(level, dlib::default_fhog_feature_extractor(),
                                                                    banks[std::size_t(i)], thresholds[std::size_t(i)], rows - 2 * padding,
                                                                    cols - 2 * padding, cell, int(rows), int(cols), found);
      benchmark::DoNotOptimize(found.data());
    });
  }
  state.counters["cpu_ms"] = 1000 * (cpuSeconds() - cpu) / double(state.iterations());
}
BENCHMARK_TEMPLATE(BM_ScanFullLevel, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_TEMPLATE(BM_ScanFullLevel, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_TEMPLATE(BM_ScanFullLevel, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_TEMPLATE(BM_ScanFullLevel, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FindRectangles(benchmark::State& state) {
  static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  (void)photo();
  const double cpu = cpuSeconds();
  for (auto _ : state) benchmark::DoNotOptimize(detectFrontalFaces(detector, photo()));
  state.counters["cpu_ms"] = 1000 * (cpuSeconds() - cpu) / double(state.iterations());
}
BENCHMARK(BM_FindRectangles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
