// engine/effects/DenoiseLaplacianEffect.cpp: Laplacian denoise: reduces luminance and colour noise
// through a Laplacian pyramid.
// Its pixel work is not built yet: until then it passes the picture through unchanged,
// with its full parameter table so presets and the interface can already set it.
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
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
    copyInputToOutput(record);
    log::info("denoise laplacian apply end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALDenoiseLaplacianEffect", DenoiseLaplacianEffect)

}  // namespace xkral
