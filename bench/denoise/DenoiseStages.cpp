// The block-matching denoiser on the processor, stage by stage: the processor time of the
// matching (matchBlocks) and of the stack filtering (filterPlane, three planes a matching) over
// every 1024 × 1024 tile of a picture, 16 and 8 blocks a stack, tiles one after another and the
// threads working inside each. Two pictures: the 12-megapixel photo as taken with the σ of the
// presets' denoise (what an export runs) and the photo enlarged to 24 megapixels with noise of
// σ = 10 added. Each line ends with a hash of the filtered planes, so two builds that should
// give the same pictures can be told apart.
//
//   bench_denoise_stages [--threads N] [--runs N] [--tiles N]
// --tiles N: only the first N tiles of each picture (a short run, for instruction counts).
// The best (least processor time) of the runs of each stage; the source uses only what the
// engine of every version since the 8-block fast form has (bindTile, matchBlocks, filterPlane),
// so the same file builds against an older tree: bench/denoise/against.py runs both in turn.
#include <tbb/global_control.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/filters/TiledDenoise.h"
#include "engine/image/ImageData.h"
#include "engine/raw/ImageReader.h"

using namespace xkral;

namespace {

struct Picture {
  const char* name;
  int32_t w = 0, h = 0;
  float sigma = 0;
  std::vector<float> planes[3], guide;
};

Picture makePicture(const char* name, const ImageRGB& img, float sigma, float addedNoise) {
  Picture p;
  p.name = name;
  p.w = img.width;
  p.h = img.height;
  p.sigma = sigma;
  const std::size_t n = std::size_t(img.pixelCount());
  for (auto& plane : p.planes) plane.resize(n);
  p.guide.resize(n);
  std::mt19937 gen(1);
  std::normal_distribution<float> noise(0.f, addedNoise / 255.f);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& px = img.data[i];
    const float rgb[3] = {px.r, px.g, px.b};
    for (int c = 0; c < 3; ++c) p.planes[c][i] = rgb[c] + (addedNoise > 0 ? noise(gen) : 0.f);
    p.guide[i] = std::clamp(0.299f * p.planes[0][i] + 0.587f * p.planes[1][i] + 0.114f * p.planes[2][i], 0.f, 1.f);
  }
  return p;
}

// The processor at a given depth: the 8-block form is the old fast name's constructor where
// there is one, otherwise the depth set by hand.
std::shared_ptr<hcim::TiledProcessorDenoiseCPU> processor(int depth) {
  if constexpr (std::is_constructible_v<hcim::TiledProcessorDenoiseCPU, bool>) {
    return std::make_shared<hcim::TiledProcessorDenoiseCPU>(depth == 8);
  } else {
    auto p = std::make_shared<hcim::TiledProcessorDenoiseCPU>();
    p->matchCount = depth;
    return p;
  }
}

void load(const std::vector<float>& plane, const Picture& pic, const hcim::Tile& t, std::vector<float>& buffer) {
  auto mirror = [](int32_t v, int32_t n) {
    v = std::abs(v);
    if (v > n - 1) v = 2 * n - 2 - v;
    return std::clamp(v, 0, n - 1);
  };
  for (int32_t j = 0; j < t.extHeight; ++j) {
    const float* row = plane.data() + std::size_t(mirror(t.extY + j, pic.h)) * std::size_t(pic.w);
    float* out = buffer.data() + std::size_t(j) * std::size_t(t.extWidth);
    for (int32_t i = 0; i < t.extWidth; ++i) out[i] = row[mirror(t.extX + i, pic.w)];
  }
}

struct StageTimes {
  double match = 0, filter = 0, wall = 0;
  std::uint64_t hash = 1469598103934665603ull;
};

// One pass over the picture's tiles: the stages' processor seconds (loading excluded).
StageTimes run(const Picture& pic, int depth, std::size_t tileLimit) {
  auto p = processor(depth);
  p->setRunParameter(nullptr);
  std::vector<hcim::Tile> tiles;
  p->makeTiles(tiles, pic.w, 0, pic.h);
  if (tiles.size() > tileLimit) tiles.resize(tileLimit);
  StageTimes s;
  for (const hcim::Tile& t : tiles) {
    p->bindTile(t);
    load(pic.guide, pic, t, p->buffer);
    benchtiming::RunTime r = benchtiming::timeRun([&] { p->matchBlocks(0.f); });
    s.match += r.cpu;
    s.wall += r.wall;
    for (const auto& plane : pic.planes) {
      load(plane, pic, t, p->buffer);
      r = benchtiming::timeRun([&] { p->filterPlane(p->thresholdScale, pic.sigma); });
      s.filter += r.cpu;
      s.wall += r.wall;
      for (int32_t j = 0; j < t.height; ++j) {
        const float* v = p->buffer.data() + std::size_t(j + p->border) * std::size_t(t.extWidth) + std::size_t(p->border);
        for (int32_t i = 0; i < t.width; ++i) {
          std::uint32_t bits;
          std::memcpy(&bits, v + i, sizeof bits);
          s.hash = (s.hash ^ bits) * 1099511628211ull;
        }
      }
    }
    p->unbindTile();
  }
  p->finishRun(s.wall);
  return s;
}

ImageRGBPtr photo12() {
  const std::string path = std::string(VEXEL_TESTDATA_DIR) + "/nofaces/exiv2-bug2565.jpg";
  OpenResult opened = ImageReader::instance().read(path, {0, 0}, 0, nullptr);
  if (opened.status != kImageOk) return nullptr;
  const _Size_int size{opened.image->width(), opened.image->height()};
  return opened.image->getImage(size, opened.image->bounds());
}

}  // namespace

int main(int argc, char** argv) {
  int threads = int(std::thread::hardware_concurrency());
  int runs = 3;
  std::size_t tileLimit = SIZE_MAX;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--tiles") && i + 1 < argc) tileLimit = std::size_t(std::max(1, std::atoi(argv[++i])));
  }
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(std::max(1, threads)));
  const ImageRGBPtr photo = photo12();
  if (!photo) {
    std::fprintf(stderr, "cannot read the photo\n");
    return 1;
  }
  const Picture pictures[] = {makePicture("12 MP as taken, sigma 6.4", *photo, 6.4f, 0.f),
                              makePicture("24 MP, noise sigma 10", *photo->resized(_Size_int{6000, 4000}), 10.f, 10.f)};
  std::printf("%d thread(s), least processor time of %d runs\n", threads, runs);
  for (const Picture& pic : pictures)
    for (const int depth : {16, 8}) {
      StageTimes best;
      best.match = best.filter = 1e30;
      for (int r = 0; r < runs; ++r) {
        const StageTimes s = run(pic, depth, tileLimit);
        best.match = std::min(best.match, s.match);
        best.filter = std::min(best.filter, s.filter);
        best.wall = r == 0 ? s.wall : std::min(best.wall, s.wall);
        best.hash = s.hash;
      }
      std::printf("%-26s depth %2d  match %6.3f CPU-s  filter %6.3f CPU-s  wall %6.3f s  hash %016llx\n", pic.name,
                  depth, best.match, best.filter, best.wall, static_cast<unsigned long long>(best.hash));
      std::fflush(stdout);
    }
  return 0;
}
