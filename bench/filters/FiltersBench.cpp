// Filter kernels on a generated 24-megapixel picture (6000 × 4000): box means, area
// resampling, the guided filters, the effect row kernels, the power table and the highlight
// and shadow base layers. Every case runs with 1 thread and with all threads.
//
// The filters allocate their full-size scratch planes per call. Where first touches of fresh
// pages are slow (virtual machines, sandboxes) that cost hides the filters' own; the
// allocator is therefore told to keep freed memory for reuse ("--fresh-memory" switches
// this off and measures with the allocator's defaults).
#include <malloc.h>
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/filters/AreaResample.h"
#include "engine/filters/BoxMean.h"
#include "engine/filters/EffectRowKernels.h"
#include "engine/filters/GridHistogram.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/filters/Highlights.h"
#include "engine/filters/PowerTable.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"

using namespace xkral;

namespace {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;
constexpr int64_t kPixels = int64_t(kW) * kH;

// Smooth gradients with a fine ripple, values in [0, 1].
const ImageRGB& picture() {
  static const ImageRGBPtr image = [] {
    auto img = ImageRGB::create({kW, kH}, kColourSpaceWorking);
    parallelFor(kH, [&](std::int64_t y) {
      PixelRGB<float>* row = img->row(int32_t(y));
      for (int32_t x = 0; x < kW; ++x) {
        const float u = float(x) / kW, v = float(y) / kH;
        const float ripple = 0.05f * std::sin(float(x) * 0.37f) * std::cos(float(y) * 0.29f);
        row[x] = {std::fmod(u + ripple + 1.f, 1.f), v, std::fabs(u - v)};
      }
    });
    return img;
  }();
  return *image;
}

const std::vector<float>& lumaPlane() {
  static const std::vector<float> plane = [] {
    std::vector<float> p(static_cast<std::size_t>(kPixels));
    const PixelRGB<float>* px = picture().data;
    parallelFor(kPixels, [&](std::int64_t i) { p[i] = kLumaR * px[i].r + kLumaG * px[i].g + kLumaB * px[i].b; });
    return p;
  }();
  return plane;
}

int allThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

void threadArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1)->Arg(allThreads())->UseRealTime()->Unit(benchmark::kMillisecond);
}

#define LIMIT_THREADS(state) \
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t((state).range(0)))

void BM_BoxMeanPlane_r10(benchmark::State& state) {
  LIMIT_THREADS(state);
  std::vector<float> out(static_cast<std::size_t>(kPixels));
  const float* in = lumaPlane().data();
  for (auto _ : state) {
    boxMeanPlane({kW, kH, out.data()}, {kW, kH, const_cast<float*>(in)}, 10);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BoxMeanPlane_r10)->Apply(threadArgs);

void BM_BoxMeanRgb_r10(benchmark::State& state) {
  LIMIT_THREADS(state);
  const ImageRGBPtr out = ImageRGB::create({kW, kH}, PixelRGB<float>{0.f, 0.f, 0.f}, kColourSpaceWorking);
  for (auto _ : state) {
    boxMeanRgb(rgbView(*out), rgbView(picture()), 10);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BoxMeanRgb_r10)->Apply(threadArgs);

void BM_AreaDownsample_Quarter(benchmark::State& state) {
  LIMIT_THREADS(state);
  for (auto _ : state) benchmark::DoNotOptimize(downsampleAreaPlane(lumaPlane().data(), kW, kH, kW / 4, kH / 4));
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_AreaDownsample_Quarter)->Apply(threadArgs);

void BM_GuidedFilterPlane_r30(benchmark::State& state) {
  LIMIT_THREADS(state);
  std::vector<float> out(static_cast<std::size_t>(kPixels));
  for (auto _ : state) {
    guidedFilterPlane(lumaPlane().data(), out.data(), kW, kH, 30.f, 0.1f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_GuidedFilterPlane_r30)->Apply(threadArgs);

void BM_GuidedFilterRGB_r5(benchmark::State& state) {
  LIMIT_THREADS(state);
  const ImageRGBPtr out = ImageRGB::create({kW, kH}, PixelRGB<float>{0.f, 0.f, 0.f}, kColourSpaceWorking);
  for (auto _ : state) {
    guidedFilterRGB(picture().data, out->data, kW, kH, 5.f, 0.0144f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_GuidedFilterRGB_r5)->Apply(threadArgs);

// The shadow lift's filter on a 24 MP picture: rows asked for and handed out one by one.
void BM_GuidedFilterRows_r135(benchmark::State& state) {
  LIMIT_THREADS(state);
  std::vector<float> out(static_cast<std::size_t>(kPixels));
  const float* in = lumaPlane().data();
  for (auto _ : state) {
    guidedFilterRows(
        kW, kH, float(kW) * 0.0225f, 0.1f,
        [&](int32_t y, float* row) { std::memcpy(row, in + std::size_t(y) * kW, sizeof(float) * kW); },
        [&](int32_t y, const float* row) { std::memcpy(out.data() + std::size_t(y) * kW, row, sizeof(float) * kW); });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_GuidedFilterRows_r135)->Apply(threadArgs);

void BM_FastGuidedFilter_r135(benchmark::State& state) {
  LIMIT_THREADS(state);
  std::vector<float> out(static_cast<std::size_t>(kPixels));
  for (auto _ : state) {
    fastGuidedFilter(lumaPlane().data(), out.data(), kW, kH, float(kW) * 0.0225f, 0.06f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_FastGuidedFilter_r135)->Apply(threadArgs);

// The grid equalisation's level: the K-th largest of all 3 × 24 M channel values.
void BM_NormalisationLevel(benchmark::State& state) {
  LIMIT_THREADS(state);
  for (auto _ : state) benchmark::DoNotOptimize(normalisationLevel(picture(), 0.003f));
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_NormalisationLevel)->Apply(threadArgs);

// The whole grid equalisation of a picture whose brightest tenth lies above 1, so that the
// level of its normalisation is looked for.
void BM_GridEqualisationOverRange(benchmark::State& state) {
  LIMIT_THREADS(state);
  static const ImageRGBPtr bright = [] {
    auto img = ImageRGB::create({kW, kH}, kColourSpaceWorking);
    const float* in = reinterpret_cast<const float*>(picture().data);
    float* out = reinterpret_cast<float*>(img->data);
    parallelFor(3 * kPixels, [&](std::int64_t i) { out[i] = in[i] * 1.1f; });
    return img;
  }();
  auto out = ImageRGB::create({kW, kH}, kColourSpaceWorking);
  GridEqualisation eq;
  eq.grid = gridCounts(kW, kH, 15);
  eq.mapping = gridMapping(kW, kH, bright->bounds(), kW, kH);
  eq.strength = 0.81f;
  for (auto _ : state) {
    equaliseGrid(*bright, *out, eq);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_GridEqualisationOverRange)->Apply(threadArgs);

void BM_SaturationRows(benchmark::State& state) {
  LIMIT_THREADS(state);
  const ImageRGBPtr out = ImageRGB::create({kW, kH}, PixelRGB<float>{0.f, 0.f, 0.f}, kColourSpaceWorking);
  for (auto _ : state) {
    saturationRows(picture().data, out->data, kPixels, 1.4f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_SaturationRows)->Apply(threadArgs);

void BM_ContrastAutoRows(benchmark::State& state) {
  LIMIT_THREADS(state);
  const ImageRGBPtr out = ImageRGB::create({kW, kH}, PixelRGB<float>{0.f, 0.f, 0.f}, kColourSpaceWorking);
  for (auto _ : state) {
    contrastAutoRows(picture().data, out->data, kPixels, 0.05f, 0.95f, 0.7f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ContrastAutoRows)->Apply(threadArgs);

void BM_FaceYCbCrRows(benchmark::State& state) {
  LIMIT_THREADS(state);
  const ImageRGBPtr out = ImageRGB::create({kW, kH}, kColourSpaceWorking);
  const float* p = lumaPlane().data();  // every plane the same: the cost is the same
  const faceYCbCrRowsVec kernel{p, p, p, p, p, p, p, p, p, out->data, picture().data, p, 0.8f};
  for (auto _ : state) {
    faceYCbCrRows(kernel, kPixels);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_FaceYCbCrRows)->Apply(threadArgs);

void BM_PowerTableEvaluate(benchmark::State& state) {
  LIMIT_THREADS(state);
  const PowerTable table(0.75f);
  std::vector<float> out(static_cast<std::size_t>(kPixels));
  const float* in = lumaPlane().data();
  for (auto _ : state) {
    parallelForRange(kPixels, [&](std::int64_t b, std::int64_t e) {
      for (std::int64_t i = b; i < e; ++i) out[i] = table.evaluate(in[i]);
    });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PowerTableEvaluate)->Apply(threadArgs);

void BM_HighlightLayers(benchmark::State& state) {
  LIMIT_THREADS(state);
  for (auto _ : state) benchmark::DoNotOptimize(HighlightsShadowsDevelop::highlightLayers(picture(), 1.f, 1.f));
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_HighlightLayers)->Apply(threadArgs);

void BM_ShadowLayers(benchmark::State& state) {
  LIMIT_THREADS(state);
  for (auto _ : state) benchmark::DoNotOptimize(HighlightsShadowsDevelop::shadowLayers(picture(), 1.f));
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ShadowLayers)->Apply(threadArgs);

}  // namespace

int main(int argc, char** argv) {
  bool fresh = false;
  for (int i = 1; i < argc; ++i) fresh = fresh || std::strcmp(argv[i], "--fresh-memory") == 0;
  if (!fresh) {
    // Large blocks from the heap, never returned: repeated calls reuse touched pages.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
