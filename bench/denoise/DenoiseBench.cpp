// Block-matching denoise (normal and fast, and on the processor the step-by-step kernels) and
// the Laplacian denoise of the presets on a 24-megapixel photo (a real 12-megapixel phone photo
// enlarged to 6000 × 4000) with noise of σ = 10 added, and the presets' denoise of the
// 12-megapixel photo as taken (what an export runs); on the processor with a given number of
// threads, or on OpenCL devices.
//
//   bench_denoise [--threads N] [--opencl] [--runs N] [--only SUBSTRING]
// Each case prints its best wall time and the processor time of that run; the end, the peak
// resident memory of the process (run one case a process to have it per case).
// --opencl admits CPU devices (PoCL) through the engine's internal switch.
//
// On the processor (DenoiseCPU under both names), against the engine before its reference grid
// got the appended last position and its fast name 16 blocks (it stacked 8; commit 226e344):
// AMD EPYC (Zen 5, AVX-512), 8 threads pinned to 8 of 16 cores shared with other builds (load 60
// to 90), one case a process, before and after alternating five times (bench/denoise/against.py
// --cases); median processor seconds, before / after:
//
//   case                                AVX-512                 VEXEL_NO_AVX512=1
//   block matching, 3 planes            9.62 / 6.11   0.64      10.25 /  8.70   0.85
//   block matching fast, 3 planes       3.88 / 5.99   1.54       4.62 /  8.67   1.88
//   Laplacian denoise (presets)         5.99 / 8.01   1.34       7.01 / 10.86   1.55
//   Laplacian denoise, 12 MP as taken   3.01 / 4.10   1.36       3.06 /  4.81   1.57
//
// The fast name now stacks 16 blocks found among all 256 candidates (it searched 64 for 8):
// by stage (bench_denoise_stages), its matching takes 1.9 times (AVX-512) and 3.0 times (eight
// lanes) the 8-block search's processor time for four times the distances, summed in the same
// order as before, and its stack filtering 1.2 to 1.4 and 2.1 times the 8-block stacks'; the
// 16-block matching and filtering of "HIFilterDenoise" take 0.36 and 0.70 to 0.78 of what they
// took (AVX-512), 0.53 to 0.56 and 0.97 (eight lanes). The wall times swing with the load and
// are not quoted. The step-by-step kernels (spectra of every patch, then the stacks) take
// several times the fused form's processor time and half a gigabyte a tile under way.
#include <tbb/global_control.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/filters/HIFilter.h"
#include "engine/filters/LaplacianDenoise.h"
#include "engine/filters/TiledDenoise.h"
#include "engine/image/ImageData.h"
#include "engine/opencl/OpenCLRuntime.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/LumaWeights.h"
#include "engine/raw/ImageReader.h"

using namespace xkral;

namespace {

ImageRGBPtr photo12() {
  const std::string path = std::string(VEXEL_TESTDATA_DIR) + "/nofaces/exiv2-bug2565.jpg";
  OpenResult opened = ImageReader::instance().read(path, {0, 0}, 0, nullptr);
  if (opened.status != kImageOk) return nullptr;
  const _Size_int size{opened.image->width(), opened.image->height()};
  return opened.image->getImage(size, opened.image->bounds());
}

ImageRGBPtr photo24() {
  ImageRGBPtr img = photo12();
  return img ? img->resized(_Size_int{6000, 4000}) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = int(std::thread::hardware_concurrency());
  int runs = 2;
  bool opencl = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--opencl")) opencl = true;
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
  }
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(std::max(1, threads)));
  if (opencl) {
    loadOpenCLRuntime();
    setOpenCLAllowCpuDevicesForTesting(true);
  }
  hcim::registerTiledProcessors();
  for (const char* name : {"HIFilterDenoise", "HIFilterDenoiseFast"}) {
    const auto list = hcim::tiledProcessorRegistry().processors(name);
    const auto* denoiser = list.empty() ? nullptr : dynamic_cast<const hcim::ITiledProcessorDenoise*>(list.front().get());
    std::printf("%s: %s, %d blocks a stack\n", name, list.empty() ? "none" : list.front()->name.c_str(),
                denoiser ? denoiser->matchCount : 0);
  }

  ImageRGBPtr clean = photo24();
  ImageRGBPtr asTaken = photo12();
  if (!clean || !asTaken) {
    std::fprintf(stderr, "cannot read the photo\n");
    return 1;
  }
  auto noisy = ImageRGB::copyOf(*clean);
  std::mt19937 gen(1);
  std::normal_distribution<float> n(0.f, 10.f / 255.f);
  for (int64_t i = 0; i < noisy->pixelCount(); ++i) {
    noisy->data[i].r += n(gen);
    noisy->data[i].g += n(gen);
    noisy->data[i].b += n(gen);
  }
  const std::size_t count = std::size_t(noisy->pixelCount());
  std::vector<float> planes(count * 4);
  float* rgb[3] = {planes.data(), planes.data() + count, planes.data() + 2 * count};
  float* guide = planes.data() + 3 * count;
  auto load = [&] {
    for (std::size_t i = 0; i < count; ++i) {
      const auto& p = noisy->data[i];
      rgb[0][i] = p.r;
      rgb[1][i] = p.g;
      rgb[2][i] = p.b;
      guide[i] = std::min(1.f, std::max(0.f, kLumaR * p.r + kLumaG * p.g + kLumaB * p.b));
    }
  };
  auto out = ImageRGB::create(noisy->size(), kColourSpaceWorking);
  auto out12 = ImageRGB::create(asTaken->size(), kColourSpaceWorking);
  std::printf("24 MP (6000 x 4000), %d thread(s)%s, best of %d\n", threads, opencl ? ", OpenCL" : "", runs);
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"block matching, 3 planes", [&] { hcim::denoiseImage(rgb, guide, rgb, 3, 6000, 4000, 0.10f, false); }},
      {"block matching fast, 3 planes", [&] { hcim::denoiseImage(rgb, guide, rgb, 3, 6000, 4000, 0.10f, true); }},
      // The step-by-step buffers take half a gigabyte a tile, and a tile a thread is under way.
      {"block matching step by step",
       [&] {
         auto processor = std::make_shared<hcim::TiledProcessorDenoiseCPU>();
         processor->stepwise = true;
         hcim::HIFilterDenoise filter(6000, 4000, 0, rgb, guide, rgb, 3, 0.10f);
         filter.runOn({processor}, nullptr);
       }},
      {"Laplacian denoise (presets)",
       [&] { hcim::laplacianDenoise(*noisy, *out, 0.3873f, 0.6325f, 0.064f, 0.68f, 1.f); }},
      // What an export of the 12 MP photo runs: its own noise only, so most coefficients go.
      {"Laplacian denoise, 12 MP as taken",
       [&] { hcim::laplacianDenoise(*asTaken, *out12, 0.3873f, 0.6325f, 0.064f, 0.68f, 1.f); }},
  };
  for (const Case& c : cases) {
    if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
    const benchtiming::RunTime best = benchtiming::fastestRun(runs, c.run, load);
    std::printf("%-32s %8.2f s, %6.2f CPU-s\n", c.name, best.wall, best.cpu);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory %.0f MB\n", double(usage.ru_maxrss) / 1024.0);
  return 0;
}
