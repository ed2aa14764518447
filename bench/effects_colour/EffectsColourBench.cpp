// bench/effects_colour/EffectsColourBench.cpp: the colour effects and the automatic contrast
// on a 24-megapixel picture.
//
// Each effect is applied once to warm up (the vibrance table is filled, the LUT file loaded)
// and then timed over a number of repetitions, keeping the fastest, first on one worker and
// then on all of them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "bench/BenchTiming.h"
#include "engine/effects/EffectRegistry.h"

namespace {

using xkral::ImageRGB;
using xkral::PixelRGB;

struct Case {
  const char* label;
  const char* id;
  const char* parameter;
  float value;
  const char* lutFile;  // payload of "Texture", or null
};

double bestSeconds(xkral::Effect& effect, const xkral::EffectRenderRecord& record, int repetitions) {
  effect.Apply(record);  // warm-up
  return benchtiming::fastestRun(repetitions, [&] { effect.Apply(record); }).wall;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const _Size_int size{6000, 4000};
  auto input = ImageRGB::create(size, xkral::kColourSpaceWorking);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  for (int64_t i = 0; i < input->pixelCount(); ++i) input->data[i] = PixelRGB<float>{d(rng), d(rng), d(rng)};
  xkral::EffectRenderRecord record;
  record.input = input;
  record.output = ImageRGB::create(size, xkral::kColourSpaceWorking);
  record.region = _Rect_int{0, 0, size.width, size.height};

  const std::string lut = std::string(LUMARIS_PROGRAM_DIR) + "/data/0.dat";
  const Case cases[] = {
      {"saturation", "KRALSaturationEffect", "Saturation", 40.f, nullptr},
      {"vibrance", "KRALVibranceEffect", "Vibrance", 40.f, nullptr},
      {"LUT mapping", "KRALLUTMappingEffect", "Amount", 100.f, lut.c_str()},
      {"auto contr.", "KRALContrastAutoEffect", "ContrastAuto", 44.f, nullptr},
  };
  const int all = tbb::info::default_concurrency();
  std::printf("%d x %d pixels, best of %d, %d workers at most\n", size.width, size.height, repetitions, all);
  std::printf("%-12s %12s %12s %9s %14s\n", "effect", "1 worker ms", "all ms", "speed-up", "Mpixel/s (all)");
  for (const Case& c : cases) {
    auto effect = xkral::EffectRegistry::instance().createEffect(c.id);
    effect->setParameterValue(c.parameter, c.value);
    if (c.lutFile) effect->setParameterPayload("Texture", std::string(c.lutFile));
    double one = 0.0, many = 0.0;
    {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
      one = bestSeconds(*effect, record, repetitions);
    }
    {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(all));
      many = bestSeconds(*effect, record, repetitions);
    }
    std::printf("%-12s %12.1f %12.1f %8.2fx %14.1f\n", c.label, one * 1e3, many * 1e3, one / many,
                double(input->pixelCount()) / many * 1e-6);
  }
  return 0;
}
