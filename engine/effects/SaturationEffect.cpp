// engine/effects/SaturationEffect.cpp: saturation: scales every pixel's distance from its grey
// value.
// Its pixel work is not built yet: until then it passes the picture through unchanged,
// with its full parameter table so presets and the interface can already set it.
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name        min     max     def.  flagged
    {"Saturation", -100.f, 100.f,  0.f,   false},
};

class SaturationEffect final : public Effect {
public:
  SaturationEffect() { finishConstruction("KRALSaturationEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("saturation start");
    requireSameSizeImages(record, "effects/saturation");
    copyInputToOutput(record);
    log::info("saturation end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALSaturationEffect", SaturationEffect)

}  // namespace xkral
