// engine/effects/FaceEffect.cpp: face retouching on 68-point landmarks (skin, eyes, lips, teeth,
// eye enlargement, slimming).
// Its pixel work is not built yet: until then it passes the picture through unchanged,
// with its full parameter table so presets and the interface can already set it.
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name                      min     max     def.  flagged
    {"AT amount",                0.f,    100.f,  0.f,   false},
    {"Highlights",               -100.f, 100.f,  -37.f, false},
    {"Shadows",                  -100.f, 100.f,  35.f,  false},
    {"SHContrast",               0.f,    100.f,  75.f,  false},
    {"Enlarge Eyes",             0.f,    100.f,  40.f,  false},
    {"Slim face",                0.f,    100.f,  16.f,  false},
    {"Slim area",                0.f,    40.f,   20.f,  false},
    {"Red eyes",                 0.f,    100.f,  0.f,   false},
    {"Fix red skin",             0.f,    100.f,  100.f, false},
    {"Smooth",                   0.f,    100.f,  25.f,  false},
    {"SmoothRad",                0.f,    100.f,  35.f,  false},
    {"SmoothEps",                0.f,    100.f,  33.f,  false},
    {"Eyebrow darken",           0.f,    100.f,  20.f,  false},
    {"Eyes contrast",            0.f,    100.f,  17.f,  false},
    {"Eyes exposure",            0.f,    100.f,  0.f,   false},
    {"Eyes Sharpen",             0.f,    100.f,  0.f,   false},
    {"Sharpen Radius",           0.f,    100.f,  75.f,  false},
    {"Sharpen Masking",          0.f,    100.f,  75.f,  false},
    {"Dehalo",                   0.f,    100.f,  50.f,  false},
    {"Dark Circles",             0.f,    100.f,  100.f, false},
    {"Lips darken",              0.f,    100.f,  0.f,   false},
    {"Lips saturation (darken)", 0.f,    100.f,  5.f,   false},
    {"Teeth whitening",          0.f,    100.f,  15.f,  false},
    {"Face mask",                0.f,    1.f,    0.f,   false},
    {"Skin mask",                0.f,    1.f,    0.f,   false},
    {"Dark circles mask",        0.f,    1.f,    0.f,   false},
    {"Eyebrows mask",            0.f,    1.f,    0.f,   false},
    {"Eyes mask",                0.f,    1.f,    0.f,   false},
    {"Lips mask",                0.f,    1.f,    0.f,   false},
    {"Teeth mask",               0.f,    1.f,    0.f,   false},
    {"Eyes sharpen mask",        0.f,    1.f,    0.f,   false},
};

class FaceEffect final : public Effect {
public:
  FaceEffect() { finishConstruction("KRALFaceEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  // Runs on every photo with faces, whatever its parameters.
  bool isActive() const override { return true; }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("face start");
    requireSameSizeImages(record, "effects/face");
    copyInputToOutput(record);
    log::info("face end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALFaceEffect", FaceEffect)

}  // namespace xkral
