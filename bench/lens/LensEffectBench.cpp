// The lens correction as the automatic RAW switch runs it, on a 24 MP picture (6000 x 4000)
// taken through the EF 24-105mm f/4L IS USM at 24 mm, f/4 (profile distortion, lateral CA and
// vignetting from the shipped database), with one thread and with all.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <thread>

#include "engine/camera/lens/LensLookup.h"
#include "engine/camera/lens/LensProfileDatabase.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/image/Image.h"
#include "engine/image/ImageSource.h"

using namespace xkral;

namespace {

constexpr int32_t kW = 6000, kH = 4000;

// corrects stays false when the database has no matching profile or the profile carries no
// chromatic aberration; the benchmark checks it before it measures anything.
struct Setup {
  ImageRGBPtr picture;
  EffectPtr effect;
  bool corrects = false;
};

// Built on the first call and kept for the whole process, so the runs for different thread counts
// share one picture and one effect, and filling 24 million pixels stays out of the timing.
const Setup& setup() {
  static const Setup s = [] {
    Setup r;
    r.picture = ImageRGB::create(_Size_int{kW, kH}, kColourSpaceWorking);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        r.picture->at(x, y) = {float(x % 97) / 97.0f, float(y % 89) / 89.0f, float((x + y) % 61) / 61.0f};
    LensProfileDatabase db;
    db.loadFile(LUMARIS_PROGRAM_DIR "/data/data.mlcdb");
    auto meta = std::make_shared<ImageMetadata>();
    if (auto profile = db.findProfile("Canon", "EOS 6D", "", "EF24-105mm f/4L IS USM", "", -1)) {
      // Both mappers come from the same profile and differ only in the flag after the f-number.
      // Their size must be that of the picture.
      meta->distortionMapper = std::make_shared<LensMapper>(profile, 24.0f, 24.0f, 2.0f, 4.0f, false, kW, kH, 0, 0);
      meta->vignetteMapper = std::make_shared<LensMapper>(profile, 24.0f, 24.0f, 2.0f, 4.0f, true, kW, kH, 0, 0);
      r.corrects = meta->distortionMapper->hasChromaticAberration();
    }
    meta->imageWidth = kW;
    meta->imageHeight = kH;
    r.effect = EffectRegistry::instance().createEffect("KRALLensCorrectionEffect");
    // The mappers reach the effect through the metadata of its source image, not through
    // parameters.
    r.effect->setSource(std::make_shared<EffectParametersContext>(
        EffectParametersContext{std::make_shared<Image>(std::make_shared<ImageSource>(r.picture, meta))}));
    r.effect->setParameterValue("AutoLensCorrectionOn", 100.0f);
    return r;
  }();
  return s;
}

void BM_LensCorrection24MP(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.corrects) {
    state.SkipWithError("the lens database has no EF 24-105mm with CA: build vexel_lens_database");
    return;
  }
  // The limit holds only while this object lives, so it has to stay in scope until the loop has
  // ended.
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  EffectRenderRecord rec;
  rec.input = s.picture;
  // Allocated once, ahead of the loop, so the iterations time the effect and not the allocation.
  rec.output = ImageRGB::create(s.picture->size(), kColourSpaceWorking);
  rec.region = _Rect_int{0, 0, kW, kH};
  rec.imageSource = s.effect->getSource()->image;
  for (auto _ : state) s.effect->run(rec);
  // Three iterations make 72 Mpixel; if they take 1.5 s together, the counter shows 48.
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kW) * kH * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LensCorrection24MP)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(int(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
