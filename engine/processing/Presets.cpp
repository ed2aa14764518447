// The four built-in effect chains with every value, and the builder of their layers.
#include "engine/processing/Presets.h"

#include <initializer_list>

#include "engine/effects/EffectRegistry.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/EngineState.h"
#include "engine/processing/layers/AdjustmentLayer.h"

namespace xkral {

namespace {

// Builds an adjustment layer's effects from plain data. A chain is a list of records, each holding
// a type and values by position; presetRecords picks a chain, applyPresetRecords walks it, and
// createPresetEffect turns a record into an effect by looking up the identifier and parameter
// names of its type. Values and names are paired only by index, so their order must agree. A
// preset effect gets its source and values before it joins a layer, and a type without an
// identifier is passed over.
PresetRecord record(int32_t type, std::initializer_list<float> values) {
  PresetRecord r;
  r.type = type;
  int i = 0;
  // The list may hold at most kPresetValueCount values, 32; the face record, the longest here, has
  // 31. Values not given keep the struct's 0.
  for (float v : values) r.values[i++] = v;
  return r;
}

// Laplacian denoise: Luminosity, Color, Boost, Denoise (the same in presets 1, 2 and 4).
PresetRecord denoise() { return record(kPresetDenoise, {15, 40, 17, 16}); }

// Face values of presets 1 and 3 differ only in their last digits and in "Smooth" and
// "Dark Circles". Values 4 ("Enlarge Eyes") and 23 to 30 (the debug masks) stay 0.
PresetRecord face(float atAmount, float shContrast, float smooth, float smoothRad, float smoothEps,
                  float eyesContrast, float eyesExposure, float eyesSharpen, float darkCircles, float lipsDarken,
                  float teethWhitening) {
  return record(kPresetFace, {atAmount, -37, 64.63129f, shContrast, 0, 0, 20, 0, 100, smooth, smoothRad, smoothEps,
                              32.98713f, eyesContrast, eyesExposure, eyesSharpen, 44.68085f, 54.69973f, 50,
                              darkCircles, lipsDarken, 0, teethWhitening, 0, 0, 0, 0, 0, 0, 0, 0});
}

// presetParameterNames returns a reference, so its empty answer needs an object that outlives the
// call.
const std::vector<std::string> kNoNames;

}  // namespace

PresetRecordList presetNonRawFaces() {
  // exportRun compares this first record with the first one of presetNonRaw and prepares the
  // denoise beside the face detection only while type and values agree; a change in one list alone
  // makes it render the plain way.
  return {denoise(),
          record(kPresetDynamicContrast, {80.91197f, 86.907326f, 5, 15.328568f, 20, 50}),
          record(kPresetSaturation, {-8.510065f}),
          record(kPresetVibrance, {23.220917f}),
          record(kPresetContrastAuto, {64.61001f}),
          face(17.542206f, 44.795677f, 60.976177f, 21.276596f, 22.083065f, 92.403015f, 13.300261f, 20.939047f,
               40.365253f, 21.116678f, 40.408417f),
          PresetRecord{}};
}

PresetRecordList presetNonRaw() {
  // The kPresetUnbound record has no effect identifier, so addPresetEffect returns false for it
  // and these seven records, end marker included, yield at most five effects.
  return {denoise(),
          record(kPresetDynamicContrast, {90.11758f, 100, 3.733369f, 17.000538f, 20, 50}),
          record(kPresetSaturation, {-5}),
          record(kPresetVibrance, {19.697401f}),
          record(kPresetContrastAuto, {31.992575f}),
          record(kPresetUnbound, {-16.0427f, 20.374382f}),
          PresetRecord{}};
}

PresetRecordList presetRawFaces() {
  return {record(kPresetDynamicContrast, {80.91197f, 100, 5, 15.32857f, 20, 50}),
          record(kPresetSaturation, {-8.510065f}),
          record(kPresetVibrance, {23.22092f}),
          record(kPresetContrastAuto, {44}),
          face(17.54221f, 44.79568f, 64, 21.2766f, 22.08307f, 92.40302f, 13.30026f, 20.93905f, 45.21519f,
               21.11668f, 40.40842f),
          PresetRecord{}};
}

PresetRecordList presetRaw() {
  return {denoise(),
          record(kPresetUnbound, {-20, 25}),
          record(kPresetDynamicContrast, {80.85938f, 100, 2, 8, 20, 50}),
          record(kPresetSaturation, {-5}),
          record(kPresetVibrance, {23}),
          record(kPresetContrastAuto, {24.54363f}),
          PresetRecord{}};
}

PresetRecordList presetRecords(int preset) {
  switch (preset) {
    case kPresetNonRawFaces: return presetNonRawFaces();
    case kPresetNonRaw: return presetNonRaw();
    case kPresetRawFaces: return presetRawFaces();
    case kPresetRaw: return presetRaw();
    // The empty list tells ImageProcessor::addPreset to add no layer.
    default: return {};
  }
}

const char* presetEffectId(int32_t type) {
  switch (type) {
    // renderStack asks for this same identifier to find the denoise in the preset layer, so
    // creation and lookup stay in step.
    case kPresetDenoise: return "KRALDenoiseLaplacianEffect";
    case kPresetSaturation: return "KRALSaturationEffect";
    case kPresetVibrance: return "KRALVibranceEffect";
    case kPresetContrastAuto: return "KRALContrastAutoEffect";
    case kPresetDynamicContrast: return "KRALTarselDynamicContrastEffect";
    case kPresetFace: return "KRALFaceEffect";
    case kPresetLensCorrection: return kLensCorrectionEffectId;
    case kPresetLutMapping: return "KRALLUTMappingEffect";
    default: return nullptr;
  }
}

const std::vector<std::string>& presetParameterNames(int32_t type) {
  // The lists are built once, on the first call, and live until the program ends, so callers may
  // hold on to the reference.
  static const std::vector<std::string> denoiseNames{"Luminosity", "Color", "Boost", "Denoise"};
  static const std::vector<std::string> saturationNames{"Saturation"};
  static const std::vector<std::string> vibranceNames{"Vibrance"};
  static const std::vector<std::string> contrastNames{"ContrastAuto"};
  static const std::vector<std::string> dynamicNames{"Boost",     "White threshold", "Black threshold",
                                                     "Edge range", "ExcludeFace",    "Mask radius"};
  // Position decides which value a name gets: "Smooth" is index 9 and takes 60.976177 in preset 1.
  // A name inserted in the middle would shift the later values of both face presets.
  static const std::vector<std::string> faceNames{
      "AT amount",       "Highlights",     "Shadows",       "SHContrast",       "Enlarge Eyes",
      "Slim face",       "Slim area",      "Red eyes",      "Fix red skin",     "Smooth",
      "SmoothRad",       "SmoothEps",      "Eyebrow darken", "Eyes contrast",   "Eyes exposure",
      "Eyes Sharpen",    "Sharpen Radius", "Sharpen Masking", "Dehalo",         "Dark Circles",
      "Lips darken",     "Lips saturation (darken)", "Teeth whitening", "Face mask", "Skin mask",
      "Dark circles mask", "Eyebrows mask", "Eyes mask",    "Lips mask",        "Teeth mask",
      "Eyes sharpen mask"};
  // The four presets have no record of this type; addLayersAbove sets three of these parameters by
  // name on an effect from createLayerEffect.
  static const std::vector<std::string> lensNames{
      "DefringeOn", "ChromaticAberrationOn", "AutoLensCorrectionOn", "ChromaticAberrationR", "ChromaticAberrationB",
      "Fisheye",    "Distortion",            "Fisheye1",             "Fisheye2",             "Vertical",
      "Horizontal", "Rotate",                "Scale",                "Aspect",               "OffsetX",
      "OffsetY",    "Vignette",              "Vignette Midpoint"};
  static const std::vector<std::string> lutNames{"Texture", "Amount", "Contrast", "Saturation"};
  switch (type) {
    case kPresetDenoise: return denoiseNames;
    case kPresetSaturation: return saturationNames;
    case kPresetVibrance: return vibranceNames;
    case kPresetContrastAuto: return contrastNames;
    case kPresetDynamicContrast: return dynamicNames;
    case kPresetFace: return faceNames;
    case kPresetLensCorrection: return lensNames;
    case kPresetLutMapping: return lutNames;
    default: return kNoNames;
  }
}

EffectPtr createLayerEffect(const ImagePtr& source, const std::shared_ptr<AdjustmentLayer>& layer,
                            const std::string& id) {
  EffectPtr effect = EffectRegistry::instance().createEffect(id);
  // Callers may pass the empty pointer straight on, as addLayersAbove does, since
  // setEffectParameter ignores it.
  if (!effect) return effect;
  effect->setSource(std::make_shared<EffectParametersContext>(EffectParametersContext{source}));
  layer->addEffect(effect);
  return effect;
}

void setEffectParameter(const EffectPtr& effect, const std::string& name, float value) {
  if (!effect || !effect->findParameter(name)) return;
  // The switch overrides the caller's value, such as the 0 of the face records, and only for an
  // effect that defines this parameter, since the line above has turned the others away.
  if (engineState().eyesEnlargeEnabled && name == "Enlarge Eyes") value = 40.0f;
  effect->setParameterValue(name, value);
}

EffectPtr createPresetEffect(const ImagePtr& source, const PresetRecord& record) {
  const char* id = presetEffectId(record.type);
  if (!id) return nullptr;
  EffectPtr effect = EffectRegistry::instance().createEffect(id);
  if (!effect) return nullptr;
  effect->setSource(std::make_shared<EffectParametersContext>(EffectParametersContext{source}));
  const auto& names = presetParameterNames(record.type);
  if (record.type != kPresetLutMapping) {
    // The names set the length: a saturation record uses values[0] alone and leaves the other 31
    // unread. A name list must therefore not outgrow kPresetValueCount.
    for (std::size_t i = 0; i < names.size(); ++i) setEffectParameter(effect, names[i], record.values[i]);
    return effect;
  }
  // LUT record: "Texture", then the LUT file of the data folder as the payload of the
  // effect's first parameter, then the other three values.
  setEffectParameter(effect, names[0], record.values[0]);
  // The parameter list is tested because front() on an empty one is undefined; without a file name
  // no payload is set and the other values still are.
  if (record.lutFile && !effect->parameters().empty()) {
    const std::string path = dataFilePath(record.lutFile);
    effect->setParameterPayload(effect->parameters().front().name, ParameterPayload{path});
  }
  // Starts at 1 because "Texture" is already set. The chain from lutRecords gives "Amount" 100,
  // "Contrast" 0 and "Saturation" 0 here.
  for (std::size_t i = 1; i < names.size(); ++i) setEffectParameter(effect, names[i], record.values[i]);
  return effect;
}

bool addPresetEffect(const ImagePtr& source, const std::shared_ptr<AdjustmentLayer>& layer,
                     const PresetRecord& record) {
  // Creation is kept apart from attaching because exportRun needs the denoise effect in no layer.
  EffectPtr effect = createPresetEffect(source, record);
  if (!effect) return false;
  layer->addEffect(effect);
  return true;
}

void applyPresetRecords(const ImagePtr& source, const std::shared_ptr<AdjustmentLayer>& layer,
                        const PresetRecordList& records) {
  for (const PresetRecord& r : records) {
    // A default-constructed PresetRecord has this type, which is why PresetRecord{} closes each
    // chain.
    if (r.type == kPresetEnd) break;
    addPresetEffect(source, layer, r);
  }
}

}  // namespace xkral
