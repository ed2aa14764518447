// engine/effects/DenoiseLaplacianEffect.cpp: Laplacian denoise: reduces luminance and colour
// noise with the tiled block-matching denoiser (engine/filters/LaplacianDenoise.h).
//
// A reduced render (the input narrower than the photo) shows the picture unchanged, as the
// denoise would be mixed in with weight 0; it is then not computed at all. Runs of several
// effects or threads proceed side by side.
#include "engine/effects/DenoiseLaplacianEffect.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/effects/EffectRegistry.h"
#include "engine/filters/LaplacianDenoise.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name        min     max     def.  flagged
    {"Luminosity", 0.f,    100.f,  0.f,   false},
    {"Color",      0.f,    100.f,  0.f,   false},
    {"Boost",      0.f,    100.f,  50.f,  false},
    {"Denoise",    0.f,    100.f,  16.f,  true},
};

namespace {

// What one Apply hands the denoiser.
struct DenoiseArguments {
  float lumAmount = 0, colorAmount = 0, strength = 0, levels = 0, scale = 0;
  bool operator==(const DenoiseArguments& o) const {
    return std::memcmp(this, &o, sizeof o) == 0;
  }
};

bool samePixels(const ImageRGB& a, const ImageRGB& b) {
  if (a.width != b.width || a.height != b.height) return false;
  if (a.data == b.data) return true;
  std::atomic<bool> differ{false};
  const std::size_t rowBytes = std::size_t(a.width) * sizeof(PixelRGB<float>);
  parallelFor(a.height, [&](std::int64_t y) {
    if (!differ.load(std::memory_order_relaxed) &&
        std::memcmp(a.row(int32_t(y)), b.row(int32_t(y)), rowBytes) != 0)
      differ = true;
  });
  return !differ;
}

}  // namespace

class PreparedDenoise {
public:
  ImageRGBPtr input;
  ImageRGBPtr output;
  DenoiseArguments arguments;
};

class DenoiseLaplacianEffect final : public Effect {
public:
  DenoiseLaplacianEffect() { finishConstruction("KRALDenoiseLaplacianEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("denoise laplacian apply start");
    requireSameSizeImages(record, "effects/denoise");
    const DenoiseArguments a = argumentsFor(record);
    if (!takePrepared(record, a))
      hcim::laplacianDenoise(*record.input, *record.output, a.lumAmount, a.colorAmount, a.strength, a.levels, a.scale);
    log::info("denoise laplacian apply end");
    return true;
  }

  DenoiseArguments argumentsFor(const EffectRenderRecord& record) const {
    DenoiseArguments a;
    // 1 for a full-size render, 0 for every reduced one.
    const int32_t photoWidth = record.region.width > 0 ? record.region.width : record.input->width;
    a.scale = static_cast<float>(record.input->width / photoWidth);
    a.lumAmount = std::sqrt(parameterValue("Luminosity") * 0.01f);
    a.colorAmount = std::sqrt(parameterValue("Color") * 0.01f);
    a.strength = std::pow(mapParameter("Denoise", 0.f, 1.f, 0.5f), 1.5f);
    a.levels = mapParameter("Boost", 0.f, 3.f, 2.f);
    return a;
  }

  void adopt(PreparedDenoisePtr prepared) { prepared_ = std::move(prepared); }

private:
  bool takePrepared(const EffectRenderRecord& record, const DenoiseArguments& a) {
    PreparedDenoisePtr prepared = std::move(prepared_);
    if (!prepared || !prepared->output || !(prepared->arguments == a) || !samePixels(*prepared->input, *record.input))
      return false;
    ImageRGB& out = *record.output;
    if (out.width != prepared->output->width || out.height != prepared->output->height) return false;
    // The output takes the prepared block; its own, never written, goes with the prepared one.
    std::swap(out.data, prepared->output->data);
    out.colourSpace = prepared->output->colourSpace;
    return true;
  }

  PreparedDenoisePtr prepared_;
};

XKRAL_REGISTER_EFFECT("KRALDenoiseLaplacianEffect", DenoiseLaplacianEffect)

PreparedDenoisePtr prepareDenoise(const EffectPtr& effect, const ImageRGBPtr& input) {
  auto* denoise = dynamic_cast<DenoiseLaplacianEffect*>(effect.get());
  if (!denoise || !input) return nullptr;
  auto prepared = std::make_shared<PreparedDenoise>();
  EffectRenderRecord record;
  record.input = input;
  record.output = ImageRGB::create(input->size(), input->colourSpace);
  record.region = input->bounds();
  prepared->arguments = denoise->argumentsFor(record);
  if (!denoise->run(record)) return nullptr;
  prepared->input = input;
  prepared->output = record.output;
  return prepared;
}

bool adoptPreparedDenoise(const EffectPtr& effect, PreparedDenoisePtr prepared) {
  auto* denoise = dynamic_cast<DenoiseLaplacianEffect*>(effect.get());
  if (!denoise) return false;
  denoise->adopt(std::move(prepared));
  return true;
}

}  // namespace xkral
