// The face effect with the values of the preset for photos with faces (eye enlargement on) on a
// real portrait enlarged to 24 MP (4380 × 5472), as an export renders it, with one thread and
// with all. The landmarks are found once before the timing: a photo's detection is kept.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <thread>

#include "engine/effects/EffectRegistry.h"
#include "engine/face/FaceDetection.h"
#include "engine/face/FaceModel.h"
#include "engine/processing/Presets.h"
#include "engine/raw/ImageReader.h"

using namespace xkral;

namespace {

struct Portrait {
  ImagePtr photo;
  ImageRGBPtr pixels;
  EffectPtr effect;
};

const Portrait& portrait() {
  static const Portrait p = [] {
    installFaceDetection();
    loadFaceModels(LUMARIS_PROGRAM_DIR "/data/face_model_68.dat");
    Portrait q;
    q.photo = ImageReader::instance().read(LUMARIS_TEST_DATA "/faces/fr_obama.jpg", {4380, -1}, 0, nullptr).image;
    if (!q.photo) return q;
    q.pixels = q.photo->getImage(kNativeSize, kWholeImage);
    q.photo->faceLandmarks();
    q.effect = EffectRegistry::instance().createEffect(
        "KRALFaceEffect", std::make_shared<EffectParametersContext>(EffectParametersContext{q.photo}));
    for (const PresetRecord& r : presetNonRawFaces())
      if (r.type == kPresetFace) {
        const auto& names = presetParameterNames(r.type);
        for (std::size_t i = 0; i < names.size(); ++i) q.effect->setParameterValue(names[i], r.values[i]);
      }
    q.effect->setParameterValue("Enlarge Eyes", 40.f);
    return q;
  }();
  return p;
}

void BM_FaceEffect(benchmark::State& state) {
  const Portrait& p = portrait();
  if (!p.photo || !p.photo->hasFaces()) {
    state.SkipWithError("no portrait with a face");
    return;
  }
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  EffectRenderRecord record;
  record.input = p.pixels;
  record.output = ImageRGB::create(p.pixels->size(), p.pixels->colourSpace);
  record.imageSource = p.photo;
  for (auto _ : state) p.effect->run(record);
  state.counters["Mpixel"] = double(p.pixels->pixelCount()) / 1e6;
}
BENCHMARK(BM_FaceEffect)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(int(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
