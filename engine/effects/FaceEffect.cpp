// engine/effects/FaceEffect.cpp: portrait retouching on 68-point landmarks.
//
// Every render maps the photo's landmarks into the rendered picture, keeps the faces that can
// be retouched soundly (engine/face/FaceGeometry.h), builds their region masks and applies, in
// this fixed order: dark circles, highlights and shadows of the face, red eyes, skin
// smoothing, red skin, eyebrows, eye contrast and exposure, eye sharpening, lips, teeth, eye
// enlargement and face slimming. The eight mask switches paint the masks in flat colours
// instead. Pictures under 300 pixels on their shorter side and pictures without faces pass
// through unchanged.
//
// The file also gives the dynamic contrast effect its face mask.
#include <algorithm>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/effects/TarselDynamicContrastEffect.h"
#include "engine/face/DarkCircles.h"
#include "engine/face/EyeSharpening.h"
#include "engine/face/FaceGeometry.h"
#include "engine/face/FaceHighlightsShadows.h"
#include "engine/face/FaceMasks.h"
#include "engine/face/FaceWarp.h"
#include "engine/face/FeatureTones.h"
#include "engine/face/RedEyes.h"
#include "engine/face/SkinRetouch.h"
#include "engine/image/Image.h"
#include "engine/core/Log.h"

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

namespace {

constexpr int32_t kMinRetouchSide = 300;

// The mask switches in the order they paint, with their colours.
struct MaskSwitch {
  const char* name;
  PixelRGB<float> colour;
};
constexpr MaskSwitch kMaskSwitches[] = {
    {"Face mask", {0.f, 0.f, 1.f}},         {"Skin mask", {1.f, 0.f, 1.f}},
    {"Dark circles mask", {1.f, 0.f, 0.f}}, {"Eyebrows mask", {1.f, 0.f, 0.f}},
    {"Eyes mask", {0.f, 1.f, 0.f}},         {"Lips mask", {1.f, 1.f, 0.f}},
    {"Teeth mask", {0.f, 1.f, 1.f}},        {"Eyes sharpen mask", {1.f, 0.f, 1.f}},
};
constexpr int kMaskCount = int(sizeof kMaskSwitches / sizeof kMaskSwitches[0]);

// The working values of one render.
struct Retouch {
  float masks[kMaskCount] = {};
  float highlights, shadows, contrast, amount;
  float smooth, smoothRadius, smoothEdge;
  float eyebrowDarken, darkCircles, lipsDarken, lipsSaturation, teeth;
  float slim, slimArea, redEyes, redSkin;
  float eyesContrast, eyesExposure;
  float sharpen, sharpenRadius, sharpenMasking;
};

// The face mask of a render for the dynamic contrast effect's face protection.
MaskImagePtr faceMaskForRender(const FaceLandmarkResult& faces, _Size_int renderSize, _Rect_int photoBounds,
                               _Rect_int region) {
  const FaceList mapped = mapFaceLandmarks(faces.faces, faces.imageSize, renderSize, photoBounds, region);
  const FaceMask mask = renderFaceMask(usableFaces(mapped, renderSize, false), renderSize);
  // No face: one row of zeros stands for the whole picture's.
  if (mask.empty()) return makeFilledPlane(_Size_int{renderSize.width, 1}, 0.f);
  return fullSizeMask(mask, renderSize);
}

[[maybe_unused]] const bool kMaskBuilderInstalled = (setFaceMaskBuilder(&faceMaskForRender), true);

}  // namespace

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
    const ImageRGB& input = *record.input;
    if (std::min(input.width, input.height) >= kMinRetouchSide) retouch(record);
    log::info("face end");
    return true;
  }

private:
  Retouch workingValues() const {
    Retouch v;
    for (int i = 0; i < kMaskCount; ++i) v.masks[i] = parameterValue(kMaskSwitches[i].name);
    v.highlights = mapParameter("Highlights", 1.f, -1.f, 0.f);
    v.shadows = mapParameter("Shadows", -1.f, 1.f, 0.f);
    v.contrast = mapParameter("SHContrast", 0.f, 5.f, 1.f);
    v.smooth = mapParameter("Smooth", 0.f, 1.f, 0.5f);
    v.smoothRadius = mapParameter("SmoothRad", 0.f, 2.f, 1.f);
    v.smoothEdge = mapParameter("SmoothEps", 0.f, 2.f, 1.f);
    v.eyebrowDarken = mapParameter("Eyebrow darken", 1.f, 1.5f, 1.25f);
    v.darkCircles = mapParameter("Dark Circles", 0.f, 1.f, 0.5f);
    v.lipsDarken = mapParameter("Lips darken", 1.f, 1.5f, 1.25f);
    v.lipsSaturation = mapParameter("Lips saturation (darken)", 1.f, 2.f, 1.5f);
    v.teeth = mapParameter("Teeth whitening", 1.f, 1.05f, 1.025f);
    v.slim = mapParameter("Slim face", 0.f, 0.5f, 0.25f);
    v.slimArea = mapParameter("Slim area", 0.f, 0.4f, 0.2f);
    v.redEyes = mapParameter("Red eyes", 0.f, 1.f, 0.5f);
    v.amount = mapParameter("AT amount", 0.f, 1.f, 0.5f);
    v.redSkin = mapParameter("Fix red skin", 0.f, 1.f, 0.5f);
    v.eyesContrast = mapParameter("Eyes contrast", 1.f, 1.5f, 1.25f);
    v.eyesExposure = mapParameter("Eyes exposure", 0.f, 0.1f, 0.05f);
    v.sharpen = mapParameter("Eyes Sharpen", 0.f, 30.f, 15.f);
    v.sharpenRadius = mapParameter("Sharpen Radius", 0.6f, 2.f, 1.3f);
    v.sharpenMasking = mapParameter("Sharpen Masking", 0.f, 1.f, 0.35f);
    parameterValue("Dehalo");  // defined and required, but nothing uses it
    parameterValue("Enlarge Eyes");
    return v;
  }

  static bool stopped(const EffectRenderRecord& record) { return record.abort && record.abort->load(); }

  void retouch(const EffectRenderRecord& record) const {
    const Retouch v = workingValues();
    if (!record.imageSource) return;
    const ImageRGB& input = *record.input;
    ImageRGB& output = *record.output;
    const _Size_int size = input.size();

    const FaceLandmarkResult found = record.imageSource->faceLandmarks();
    const FaceList mapped =
        mapFaceLandmarks(found.faces, found.imageSize, size, record.imageSource->bounds(), record.region);
    const FaceGeometryList faces = usableFaces(mapped, size);
    if (faces.empty()) return;
    const FaceMask faceMask = renderFaceMask(faces, size);
    const FaceMask skin = buildSkinMask(faces, faceMask, size);

    if (std::any_of(std::begin(v.masks), std::end(v.masks), [](float m) { return m > 0.f; })) {
      paintMasks(v, faces, faceMask, skin, output);
      return;
    }

    if (v.darkCircles > 0.f) correctDarkCircles(input, output, faces, v.darkCircles);
    // Either pass alone is sound: with its value at 0 it leaves the picture as it is.
    if ((v.highlights != 0.f || v.shadows != 0.f) && v.contrast > 0.f && v.amount > 0.f && !stopped(record))
      highlightsAndShadows(v, faceMask, output);
    if (v.redEyes > 0.f)
      for (const FaceGeometry& f : faces) correctRedEyes(f, output, output, v.redEyes);
    if (stopped(record)) return;
    if (v.smooth > 0.f) smoothSkin(output, faces, v.smooth, v.smoothRadius, v.smoothEdge, skin);
    if (v.redSkin > 0.f) fixRedSkin(output, buildRedSkinMask(faces, faceMask, size), v.redSkin);
    if (v.eyebrowDarken > 1.f) darkenByMask(output, buildEyebrowsMask(faces, size), v.eyebrowDarken);
    if (v.eyesContrast > 1.f || v.eyesExposure > 0.f) adjustEyes(output, faces, v.eyesContrast, v.eyesExposure);
    if (stopped(record)) return;
    if (v.sharpen > 0.f)
      sharpenEyes(output, v.sharpen, v.sharpenRadius, v.sharpenMasking, buildEyesSharpenMask(faces, size));
    if (v.lipsDarken > 1.f || v.lipsSaturation > 1.f) {
      const FaceMask lips = buildLipsMask(faces, size);
      if (v.lipsDarken > 1.f) darkenByMask(output, lips, v.lipsDarken);
      saturateLips(output, lips, v.lipsSaturation);
    }
    if (v.teeth > 0.f) whitenTeeth(output, faces, v.teeth);
    for (const FaceGeometry& f : faces) {
      const float limit = eyeEnlargementLimit(f);
      if (limit > 0.f) enlargeEyes(f, output, mapParameter("Enlarge Eyes", 0.f, limit, limit * 0.5f));
    }
    if (v.slim > 0.f) slimFace(output, faces, v.slim, v.slimArea);
  }

  // The highlight and shadow correction mixed in inside the face mask. The guided filters
  // reach about twice their radius, so only the faces and that margin are computed, faces
  // far apart one by one.
  static void highlightsAndShadows(const Retouch& v, const FaceMask& faceMask, ImageRGB& output) {
    const float radius = float(double(output.width) * 0.022500001);
    for (const MaskArea& area : disjointAreas(faceMask.parts, truncToInt(2.0 * radius) + 16, output.size())) {
      const ImageRGBPtr part = output.crop(area);
      if (!part) continue;
      ImageRGB corrected(part->size(), part->colourSpace);
      faceHighlightsShadows(part->data, corrected.data, part->width, part->height, v.highlights, v.shadows,
                            v.contrast, 1.f, output.width);
      blendByMask(output, output, corrected, {area.x, area.y}, faceMask, v.amount);
    }
  }

  static void paintMasks(const Retouch& v, const FaceGeometryList& faces, const FaceMask& faceMask,
                         const FaceMask& skin, ImageRGB& output) {
    const _Size_int size = output.size();
    for (int i = 0; i < kMaskCount; ++i) {
      if (!(v.masks[i] > 0.f)) continue;
      FaceMask shown;
      switch (i) {
        case 0: shown = faceMask; break;
        case 1: shown = skin; break;
        case 2: shown = buildDarkCirclesMask(faces, size); break;
        case 3: shown = buildEyebrowsMask(faces, size); break;
        case 4: shown = buildEyesMask(faces, size); break;
        case 5: shown = buildLipsMask(faces, size); break;
        case 6: shown = buildTeethMask(faces, size); break;
        default: shown = buildEyesSharpenMask(faces, size); break;
      }
      paintMaskOverlay(output, kMaskSwitches[i].colour, shown);
    }
  }
};

XKRAL_REGISTER_EFFECT("KRALFaceEffect", FaceEffect)

}  // namespace xkral
