// Face-landmark detection on a real portrait at its own size (1 MP) and enlarged to 24 MP (4380 wide), as
// the first preview of a photo waits for it. The byte conversion and the detector's pyramid
// levels and filters are parallel; the landmark model runs on one thread. And the landmark
// model's read from its file.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <thread>

#include "engine/face/FaceDetection.h"
#include "engine/face/FaceModel.h"
#include "engine/raw/ImageReader.h"

using namespace xkral;

namespace {

ImageRGBPtr portrait(_Size_int size) {
  OpenResult r = ImageReader::instance().read(LUMARIS_TEST_DATA "/faces/fr_obama.jpg", size, 0, nullptr);
  return r.image ? r.image->source()->getFullImage() : nullptr;
}

void BM_DetectFaces(benchmark::State& state) {
  static const bool loaded = [] {
    loadFaceModels(LUMARIS_PROGRAM_DIR "/data/face_model_68.dat");
    return true;
  }();
  (void)loaded;
  const ImageRGBPtr image = state.range(1) ? portrait({4380, -1}) : portrait({0, 0});
  if (!image) {
    state.SkipWithError("no portrait");
    return;
  }
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  std::size_t faces = 0;
  for (auto _ : state) faces = detectFaceLandmarks(image).size();
  state.counters["faces"] = double(faces);
  state.counters["Mpixel"] = double(image->pixelCount()) / 1e6;
}
BENCHMARK(BM_DetectFaces)
    ->ArgNames({"threads", "24MP"})
    ->Args({1, 0})
    ->Args({int(std::max(1u, std::thread::hardware_concurrency())), 0})
    ->Args({1, 1})
    ->Args({int(std::max(1u, std::thread::hardware_concurrency())), 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The 68-point landmark model read from its file, as the first photo with a face waits for it:
// the trees are read side by side, so both the wall time and the process's CPU time count.
void BM_LoadLandmarkModel(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  for (auto _ : state) loadFaceModels(LUMARIS_PROGRAM_DIR "/data/face_model_68.dat");
}
BENCHMARK(BM_LoadLandmarkModel)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(int(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
