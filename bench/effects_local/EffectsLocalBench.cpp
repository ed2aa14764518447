// Local-contrast benchmark on a generated 24-megapixel picture (6000 × 4000): the dynamic
// contrast effect with the values of the built-in presets, its grid equalisation alone, and
// the highlights effect with both amounts set (its layers computed afresh every run, as the
// pipeline's flags ask). Every case runs with 1 thread and with all threads. The highlights
// effect's two layer producers run on threads of their own beside the task workers, so it also
// runs with 1 thread pinned to one core: the figure a single core gives.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/filters/GridHistogram.h"
#include "engine/filters/ShadowLift.h"
#include "engine/image/ImageData.h"
#include "engine/parallel/Parallel.h"
#include "engine/effects/ImageTransformSettings.h"

using namespace xkral;

namespace {

constexpr _Size_int kSize{6000, 4000};

// Soft gradients with fine texture and a bright patch, in the working space.
const ImageRGBPtr& sourceImage() {
  static const ImageRGBPtr image = [] {
    auto img = ImageRGB::create(kSize, kColourSpaceWorking);
    parallelFor(img->height, [&](std::int64_t y) {
      PixelRGB<float>* row = img->row(int32_t(y));
      for (int32_t x = 0; x < img->width; ++x) {
        const float u = float(x) / float(img->width), v = float(y) / float(img->height);
        const float texture = 0.04f * std::sin(float(x) * 0.21f) * std::cos(float(y) * 0.17f);
        const float bright = (u > 0.6f && v < 0.4f) ? 0.45f : 0.f;
        const float l = 0.25f + 0.3f * u * v + texture + bright;
        row[x] = {l * 1.05f, l, l * 0.9f};
      }
    });
    return img;
  }();
  return image;
}

int allThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

void threadArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1)->Arg(allThreads())->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

EffectRenderRecord makeRecord() {
  EffectRenderRecord r;
  r.input = sourceImage();
  r.output = ImageRGB::create(kSize, kColourSpaceWorking);
  r.region = _Rect_int{0, 0, kSize.width, kSize.height};
  return r;
}

EffectPtr makeEffect(const char* id) {
  EffectPtr e = EffectRegistry::instance().createEffect(id);
  e->setPrimaryInput(std::make_shared<EffectContext>());
  auto run = std::make_shared<EffectAdditionalSettings>();
  auto ts = std::make_shared<ImageTransformSettings>();
  ts->sourceSize = kSize;
  ts->sourceRect = {0.f, 0.f, float(kSize.width), float(kSize.height)};
  ts->outputSize = kSize;
  run->transformSettings = ts;
  e->setSecondaryInput(run);
  return e;
}

// Keeps the calling thread, and the threads it starts meanwhile, on its first allowed core.
class OneCore {
public:
  explicit OneCore(bool pin) {
    if (!pin || sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &saved_)) {
        CPU_SET(c, &one);
        break;
      }
    }
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCore() {
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};

void pinnedArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads", "onecore"})->Args({1, 0})->Args({1, 1})->Args({allThreads(), 0});
  b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

void runEffect(benchmark::State& state, const EffectPtr& e, bool pinnable = false) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const OneCore core(pinnable && state.range(0) == 1 && state.range(1) == 1);
  EffectRenderRecord record = makeRecord();
  for (auto _ : state) {
    e->Apply(record);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSize.width) * kSize.height);
}

void BM_DynamicContrastEffect(benchmark::State& state) {
  EffectPtr e = makeEffect("KRALTarselDynamicContrastEffect");
  // The values of the ordinary-photo preset.
  e->setParameterValue("Boost", 90.11758f);
  e->setParameterValue("Black threshold", 3.733369f);
  e->setParameterValue("Edge range", 17.000538f);
  e->setParameterValue("ExcludeFace", 20.f);
  runEffect(state, e);
}
BENCHMARK(BM_DynamicContrastEffect)->Apply(threadArgs);

void BM_GridEqualisation(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const ImageRGB& in = *sourceImage();
  auto out = ImageRGB::create(kSize, kColourSpaceWorking);
  GridEqualisation eq;
  eq.grid = gridCounts(kSize.width, kSize.height, 15);
  eq.mapping = gridMapping(kSize.width, kSize.height, in.bounds(), kSize.width, kSize.height);
  eq.strength = 0.81f;
  for (auto _ : state) {
    equaliseGrid(in, *out, eq);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSize.width) * kSize.height);
}
BENCHMARK(BM_GridEqualisation)->Apply(threadArgs);

// The dynamic contrast's shadow lift alone (its guided filter included), at the ordinary
// preset's strength, on a fresh copy of the picture every run.
void BM_ShadowLift(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const ImageRGB& in = *sourceImage();
  auto picture = ImageRGB::create(kSize, kColourSpaceWorking);
  for (auto _ : state) {
    state.PauseTiming();
    in.copyTo(picture, kWholeImage);
    state.ResumeTiming();
    liftShadowsKeepingOverRange(*picture, 0.45f, 1.f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSize.width) * kSize.height);
}
BENCHMARK(BM_ShadowLift)->Apply(threadArgs);

void BM_HighlightsEffect(benchmark::State& state) {
  EffectPtr e = makeEffect("KRALHighlightsEffect");
  e->setParameterValue("Highlights", -16.0427f);
  e->setParameterValue("Shadows", 20.374382f);
  runEffect(state, e, true);
}
BENCHMARK(BM_HighlightsEffect)->Apply(pinnedArgs);

// A loop of pure arithmetic, no memory traffic: its speed-up is the number of cores the
// machine gives this run, the yardstick for the effects' figures on a shared machine.
void BM_ComputeYardstick(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  constexpr std::int64_t kTasks = 4096;
  std::vector<float> sums(kTasks);
  for (auto _ : state) {
    parallelFor(kTasks, [&](std::int64_t t) {
      float a = float(t) * 1e-3f, b = 0.f;
      for (int i = 0; i < 200000; ++i) {
        a = a * 0.999f + 0.001f;
        b += a;
      }
      sums[std::size_t(t)] = b;
    });
    benchmark::DoNotOptimize(sums.data());
  }
}
BENCHMARK(BM_ComputeYardstick)->Apply(threadArgs);

}  // namespace

BENCHMARK_MAIN();
