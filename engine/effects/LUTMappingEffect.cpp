// engine/effects/LUTMappingEffect.cpp: colour looks from a 32 x 32 x 32 table file; "Texture"
// carries the file's path as its payload.
// Its pixel work is not built yet: until then it passes the picture through unchanged,
// with its full parameter table so presets and the interface can already set it.
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name        min     max     def.  flagged
    {"Texture",    0.f,    100.f,  50.f,  false},
    {"Amount",     0.f,    100.f,  100.f, false},
    {"Contrast",   -100.f, 100.f,  0.f,   false},
    {"Saturation", -100.f, 100.f,  0.f,   false},
};

class LUTMappingEffect final : public Effect {
public:
  LUTMappingEffect() { finishConstruction("KRALLUTMappingEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("lut mapping start");
    requireSameSizeImages(record, "effects/lutmapping");
    copyInputToOutput(record);
    log::info("lut mapping end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALLUTMappingEffect", LUTMappingEffect)

}  // namespace xkral
