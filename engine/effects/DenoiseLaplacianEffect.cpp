// engine/effects/DenoiseLaplacianEffect.cpp: Laplacian denoise: reduces luminance and colour
// noise with the tiled block-matching denoiser (engine/filters/LaplacianDenoise.h).
//
// A reduced render (the input narrower than the photo) shows the picture unchanged, as the
// denoise would be mixed in with weight 0; it is then not computed at all. Runs of several
// effects or threads proceed side by side.
#include <cmath>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/filters/LaplacianDenoise.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name        min     max     def.  flagged
    {"Luminosity", 0.f,    100.f,  0.f,   false},
    {"Color",      0.f,    100.f,  0.f,   false},
    {"Boost",      0.f,    100.f,  50.f,  false},
    {"Denoise",    0.f,    100.f,  16.f,  true},
};

class DenoiseLaplacianEffect final : public Effect {
public:
  DenoiseLaplacianEffect() { finishConstruction("KRALDenoiseLaplacianEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("denoise laplacian apply start");
    requireSameSizeImages(record, "effects/denoise");
    // 1 for a full-size render, 0 for every reduced one.
    const int32_t photoWidth = record.region.width > 0 ? record.region.width : record.input->width;
    const float scale = static_cast<float>(record.input->width / photoWidth);
    const float lumAmount = std::sqrt(parameterValue("Luminosity") * 0.01f);
    const float colorAmount = std::sqrt(parameterValue("Color") * 0.01f);
    const float strength = std::pow(mapParameter("Denoise", 0.f, 1.f, 0.5f), 1.5f);
    const float levels = mapParameter("Boost", 0.f, 3.f, 2.f);
    hcim::laplacianDenoise(*record.input, *record.output, lumAmount, colorAmount, strength, levels, scale);
    log::info("denoise laplacian apply end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALDenoiseLaplacianEffect", DenoiseLaplacianEffect)

}  // namespace xkral
