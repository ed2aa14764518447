// engine/effects/HighlightsEffect.cpp: lowers or raises the highlights and the shadows.
// Its pixel work is not built yet: until then it passes the picture through unchanged,
// with its full parameter table so presets and the interface can already set it.
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name        min     max     def.  flagged
    {"Highlights", -100.f, 100.f,  0.f,   false},
    {"Shadows",    -100.f, 100.f,  0.f,   false},
};

class HighlightsEffect final : public Effect {
public:
  HighlightsEffect() { finishConstruction("KRALHighlightsEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("high lights start");
    requireSameSizeImages(record, "effects/highlights");
    copyInputToOutput(record);
    log::info("high lights end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALHighlightsEffect", HighlightsEffect)

}  // namespace xkral
