// engine/effects/TarselDynamicContrastEffect.cpp: dynamic local contrast: grid histogram
// equalisation of the lightness, blended in a luminance band.
// Its pixel work is not built yet: until then it passes the picture through unchanged,
// with its full parameter table so presets and the interface can already set it.
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name             min     max     def.  flagged
    {"Boost",           0.f,    100.f,  0.f,   false},
    {"White threshold", 50.f,   100.f,  100.f, false},
    {"Black threshold", 0.f,    50.f,   0.f,   false},
    {"Edge range",      0.f,    100.f,  15.f,  false},
    {"ExcludeFace",     0.f,    100.f,  0.f,   false},
    {"Mask radius",     1.f,    100.f,  50.f,  false},
};

class TarselDynamicContrastEffect final : public Effect {
public:
  TarselDynamicContrastEffect() { finishConstruction("KRALTarselDynamicContrastEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("dynamic contrast start");
    requireSameSizeImages(record, "effects/dynamiccontrast");
    copyInputToOutput(record);
    log::info("dynamic contrast end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALTarselDynamicContrastEffect", TarselDynamicContrastEffect)

}  // namespace xkral
