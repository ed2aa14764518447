// Foundations benchmark on a generated 24-megapixel image (6000 × 4000): working space → sRGB
// (fast path and Little CMS), resizing to 1440 × 960 by each method, and the parallel loop's
// overhead against a plain loop. Every case runs with 1 thread and with all threads.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/image/ColourManagement.h"
#include "engine/image/ImageData.h"
#include "engine/image/Resize.h"
#include "engine/parallel/Parallel.h"

using namespace xkral;

namespace {

constexpr _Size_int kSource{6000, 4000};
constexpr _Size_int kTarget{1440, 960};

// Smooth gradients with a fine pattern, in the working space.
const ImageRGB& sourceImage() {
  static const ImageRGBPtr image = [] {
    auto img = ImageRGB::create(kSource, kColourSpaceZoradodORU);
    parallelFor(img->height, [&](std::int64_t y) {
      PixelRGB<float>* row = img->row(int32_t(y));
      for (int32_t x = 0; x < img->width; ++x) {
        const float u = float(x) / float(img->width), v = float(y) / float(img->height);
        const float ripple = 0.05f * std::sin(float(x) * 0.37f) * std::cos(float(y) * 0.29f);
        row[x] = {std::fmod(u + ripple + 1.0f, 1.0f), v, std::fabs(u - v)};
      }
    });
    return img;
  }();
  return *image;
}

const float* sourcePixels() { return reinterpret_cast<const float*>(sourceImage().data); }

int allThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

void threadArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1)->Arg(allThreads())->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_WorkingToSrgb_FastPath(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const float* src = sourcePixels();
  std::vector<float> dst(std::size_t(kSource.width) * kSource.height * 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(convertColorSpace(src, dst.data(), kColourSpaceZoradodORU, kColourSpaceSRGB, kSource));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSource.width) * kSource.height);
}
BENCHMARK(BM_WorkingToSrgb_FastPath)->Apply(threadArgs);

void BM_WorkingToSrgb_LittleCms(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const float* src = sourcePixels();
  std::vector<float> dst(std::size_t(kSource.width) * kSource.height * 3);
  const IccProfileBytes from = builtinProfileForColorSpace(kColourSpaceZoradodORU);
  const IccProfileBytes to = builtinProfileForColorSpace(kColourSpaceSRGB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(convertWithIccProfiles(src, dst.data(), from.data, from.size, to.data, to.size, kSource));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSource.width) * kSource.height);
}
BENCHMARK(BM_WorkingToSrgb_LittleCms)->Apply(threadArgs);

void BM_WorkingToSrgb8_FastPath(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const float* src = sourcePixels();
  std::vector<uint8_t> dst(std::size_t(kSource.width) * kSource.height * 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(melissaToSrgb8(src, dst.data(), kSource));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSource.width) * kSource.height);
}
BENCHMARK(BM_WorkingToSrgb8_FastPath)->Apply(threadArgs);

template <ResizeMethod kMethod>
void BM_Resize(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const float* src = sourcePixels();
  std::vector<float> dst(std::size_t(kTarget.width) * kTarget.height * 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ippResize(src, kSource, dst.data(), kTarget, 3, kMethod, kWholeImage));
    benchmark::ClobberMemory();
  }
}
BENCHMARK_TEMPLATE(BM_Resize, kResizeNearest)->Name("BM_Resize_Nearest")->Apply(threadArgs);
BENCHMARK_TEMPLATE(BM_Resize, kResizeSuperSampling)->Name("BM_Resize_SuperSampling")->Apply(threadArgs);
BENCHMARK_TEMPLATE(BM_Resize, kResizeLanczos)->Name("BM_Resize_Lanczos2")->Apply(threadArgs);

void BM_Resize_Subsampler(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const float* src = sourcePixels();
  std::vector<float> dst(std::size_t(kTarget.width) * kTarget.height * 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(nearestResizeRgb(src, kSource, dst.data(), kTarget));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Resize_Subsampler)->Apply(threadArgs);

void BM_Resize_Swscale8Bit(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  // The swscale path takes sRGB output in [0, 1].
  static const std::vector<float> srgb = [] {
    std::vector<float> v(std::size_t(kSource.width) * kSource.height * 3);
    convertColorSpace(sourcePixels(), v.data(), kColourSpaceZoradodORU, kColourSpaceSRGB, kSource);
    return v;
  }();
  std::vector<float> dst(std::size_t(kTarget.width) * kTarget.height * 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(resizeRgbFloatSws(srgb.data(), kSource, dst.data(), kTarget));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Resize_Swscale8Bit)->Apply(threadArgs);

// A trivial per-row body: one store per row of the 24-megapixel image.
void BM_RowLoop_Plain(benchmark::State& state) {
  std::vector<float> rows(std::size_t(kSource.height));
  for (auto _ : state) {
    for (std::int64_t y = 0; y < kSource.height; ++y) rows[std::size_t(y)] = float(y);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RowLoop_Plain)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RowLoop_Parallel(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  std::vector<float> rows(std::size_t(kSource.height));
  float* out = rows.data();
  for (auto _ : state) {
    parallelFor(kSource.height, [out](std::int64_t y) { out[y] = float(y); });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RowLoop_Parallel)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(allThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
