// engine/effects/VibranceEffect.cpp: vibrance: raises or lowers colourfulness, dull colours more
// than vivid ones.
// Its pixel work is not built yet: until then it passes the picture through unchanged,
// with its full parameter table so presets and the interface can already set it.
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name      min     max     def.  flagged
    {"Vibrance", -100.f, 100.f,  0.f,   false},
};

class VibranceEffect final : public Effect {
public:
  VibranceEffect() { finishConstruction("KRALVibranceEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("vibrance start");
    requireSameSizeImages(record, "effects/vibrance");
    copyInputToOutput(record);
    log::info("vibrance end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALVibranceEffect", VibranceEffect)

}  // namespace xkral
