// The detector's pyramid on a 12 MP photo: the chain of shrinks as dlib makes it (one thread)
// against ours (rows on the workers), and the whole rectangle search, on all workers.
#include <benchmark/benchmark.h>

#include "engine/face/FaceModel.h"
#include "engine/face/PyramidDetection.h"
#include "engine/image/ByteConversion.h"
#include "engine/raw/ImageReader.h"

using namespace xkral;

namespace {

using Grid = dlib::array2d<dlib::rgb_pixel>;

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

void BM_FindRectangles(benchmark::State& state) {
  static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  for (auto _ : state) benchmark::DoNotOptimize(detectFrontalFaces(detector, photo()));
}
BENCHMARK(BM_FindRectangles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
