// engine/effects/LensCorrectionEffect.cpp: lens correction: distortion, keystone, rotation, scale
// and vignette.
// Its pixel work is not built yet: until then it passes the picture through unchanged,
// with its full parameter table so presets and the interface can already set it.
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name                   min     max     def.  flagged
    {"DefringeOn",            0.f,    100.f,  0.f,   true},
    {"ChromaticAberrationOn", 0.f,    100.f,  0.f,   true},
    {"AutoLensCorrectionOn",  0.f,    100.f,  0.f,   true},
    {"ChromaticAberrationR",  -100.f, 100.f,  0.f,   false},
    {"ChromaticAberrationB",  -100.f, 100.f,  0.f,   false},
    {"Fisheye",               -100.f, 100.f,  0.f,   false},
    {"Distortion",            -100.f, 100.f,  0.f,   false},
    {"Fisheye1",              -100.f, 100.f,  0.f,   true},
    {"Fisheye2",              -100.f, 100.f,  0.f,   true},
    {"Vertical",              -100.f, 100.f,  0.f,   false},
    {"Horizontal",            -100.f, 100.f,  0.f,   false},
    {"Rotate",                -100.f, 100.f,  0.f,   false},
    {"Scale",                 -100.f, 100.f,  0.f,   false},
    {"Aspect",                -100.f, 100.f,  0.f,   false},
    {"OffsetX",               -100.f, 100.f,  0.f,   false},
    {"OffsetY",               -100.f, 100.f,  0.f,   false},
    {"Vignette",              0.f,    200.f,  0.f,   false},
    {"Vignette Midpoint",     -100.f, 100.f,  0.f,   false},
};

class LensCorrectionEffect final : public Effect {
public:
  LensCorrectionEffect() { finishConstruction("KRALLensCorrectionEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("LensCorrectionEffect start");
    requireSameSizeImages(record, "effects/lenscorrection");
    copyInputToOutput(record);
    log::info("LensCorrectionEffect end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALLensCorrectionEffect", LensCorrectionEffect)

}  // namespace xkral
