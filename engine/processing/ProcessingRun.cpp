// One processing run: the layer stack the switches ask for, the strength-step bookkeeping
// and a single render.
#include "engine/processing/ProcessingRun.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "engine/effects/DenoiseLaplacianEffect.h"
#include "engine/parallel/Parallel.h"
#include "engine/processing/ImageProcessor.h"
#include "engine/processing/Presets.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineState.h"
#include "engine/core/Log.h"
#include "engine/core/StoppableWork.h"
#include "engine/processing/layers/AdjustmentLayer.h"
#include "engine/processing/render/StepImages.h"

namespace xkral {

namespace {

constexpr float kPreviewLayerStrength = 0.5f;

// The LUT layer's chain: "Texture" 50, "Amount" 100, "Contrast" 0, "Saturation" 0 and the file.
PresetRecordList lutRecords(int32_t style) {
  static const char* const kFiles[] = {"0.dat", "1.dat", "2.dat", "3.dat", "4.dat", "5.dat"};
  PresetRecord lut;
  lut.type = kPresetLutMapping;
  lut.values[0] = 50;
  lut.values[1] = 100;
  lut.lutFile = kFiles[style];
  return {lut, PresetRecord{}};
}

// Whether the photo has faces; false once a stop is asked, also while another thread's
// detection is waited for (the source keeps that detection's result for the next run).
bool hasFacesUnlessStopped(const ImagePtr& source) {
  if (isStopRequested()) return false;
  const std::optional<FaceLandmarkResult> found = source->faceLandmarksUnlessStopped([] { return isStopRequested(); });
  return found && !found->faces.empty();
}

bool facesCount(const ImagePtr& source) {
  return hasFacesUnlessStopped(source) && engineState().faceEnhanceEnabled;
}

// The layers above the image layer; the position of the one that takes the strength.
int addLayersAbove(ImageProcessor& processor, const ImagePtr& source, bool isRaw, bool faces) {
  const EngineState& state = engineState();
  int lastLayer = -1;  // position of the last adjustment layer so far
  if (state.autoCorrectionEnabled && isRaw) {
    const AdjustmentLayerPtr lens = processor.addAdjustmentLayer();
    const EffectPtr effect = createLayerEffect(source, lens, kLensCorrectionEffectId);
    setEffectParameter(effect, "DefringeOn", 0);
    setEffectParameter(effect, "ChromaticAberrationOn", 0);
    setEffectParameter(effect, "AutoLensCorrectionOn", 100);
    lastLayer = 1;
  }

  const int presetLayer = processor.addPreset(presetFor(isRaw, faces), source)
                              ? (lastLayer < 0 ? 1 : lastLayer + 1)
                              : lastLayer;

  const int32_t style = state.lutStyleIndex;
  if (style >= 0 && style <= 5) {
    const PresetRecordList lut = lutRecords(style);
    processor.addPresetLayer(&lut, source);
  }
  return presetLayer;
}

// Renders the stack of the photo with faces or without them; a prepared denoise goes to the
// preset layer's denoise effect.
ImageRGBPtr renderStack(const ImagePtr& source, bool isRaw, bool faces, _Size_int renderSize,
                        _Size_int stepImageSize, bool preview, PreparedDenoisePtr denoised = nullptr,
                        std::shared_ptr<AbortFlag> abort = nullptr) {
  EngineState& state = engineState();
  ImageProcessor processor;
  processor.setAbortFlag(std::move(abort));
  const int presetLayer = buildLayerStack(processor, source, isRaw, faces);
  if (isStopRequested()) return nullptr;  // asked before or while the faces were found
  if (denoised) {
    const IBaseLayerPtr layer = processor.layerAt(presetLayer);
    if (auto* adjustment = dynamic_cast<AdjustmentLayer*>(layer.get()))
      adoptPreparedDenoise(adjustment->findEffect(presetEffectId(kPresetDenoise)), std::move(denoised));
  }

  const int32_t tenths = clampStrengthTenths(state.enhanceStrength);
  const float strength = float(tenths) / 10.0f;
  float layerStrength = strength;
  bool compositing = true;
  {
    const std::lock_guard<std::mutex> lock(state.slideMutex);
    SlideImageMap& map = state.slideImageMap;
    replaceStrengthKey(map, strengthKeyFor(tenths));
    if (preview) {
      // The composition renders all eleven steps and then blends at the strength key's value.
      layerStrength = kPreviewLayerStrength;
      eraseStepImages(map);
      state.stepImageMaker = nullptr;
    } else if (strength == 1.0f) {
      compositing = false;
    } else {
      // Every step key present: the composition renders no steps, only the final blend.
      reserveStepKeys(map);
    }
  }
  processor.setStepImageSize(stepImageSize);
  processor.setCompositingEnabled(compositing);
  processor.setLayerStrength(presetLayer, layerStrength);

  if (!processor.render(source->size(), renderSize)) return nullptr;
  return processor.getResult();
}

// The denoise both presets of an ordinary photo begin with, when they begin with the same one.
const PresetRecord* sharedFirstDenoise(const PresetRecordList& withFaces, const PresetRecordList& without) {
  if (withFaces.empty() || without.empty()) return nullptr;
  const PresetRecord& a = withFaces.front();
  const PresetRecord& b = without.front();
  if (a.type != kPresetDenoise || b.type != kPresetDenoise) return nullptr;
  for (std::size_t i = 0; i < sizeof a.values / sizeof a.values[0]; ++i)
    if (a.values[i] != b.values[i]) return nullptr;
  return &a;
}

// A full-size export of an ordinary photo: the face detection leaves most workers idle, and
// the denoise at the bottom of the stack does not depend on the faces, so it runs meanwhile.
ImageRGBPtr exportRun(const ImagePtr& source, _Size_int renderSize) {
  const PresetRecordList withFaces = presetRecords(presetFor(false, true));
  const PresetRecordList without = presetRecords(presetFor(false, false));
  const PresetRecord* denoise = sharedFirstDenoise(withFaces, without);
  const bool fullSize = isNativeSize(renderSize) || sameSize(renderSize, source->size());
  if (!denoise || !fullSize) return renderStack(source, false, facesCount(source), renderSize, _Size_int{0, 0}, false);
  const EffectPtr effect = createPresetEffect(source, *denoise);
  bool faces = false;
  PreparedDenoisePtr denoised;
  // A stop cuts both sides short: under slow builds either takes many seconds.
  const bool finished = runStoppably([&] {
    parallelFor(2, [&](std::int64_t side) {
      // Each side waits only for its own loops: neither finishes behind the other's work.
      isolated([&] {
        if (side == 0)
          faces = facesCount(source);
        else if (!isStopRequested())
          denoised = prepareDenoise(effect, source->getResampled(source->size(), kWholeImage));
      });
    });
  });
  if (!finished || isStopRequested()) return nullptr;
  return renderStack(source, false, faces, renderSize, _Size_int{0, 0}, false, std::move(denoised));
}

ImageRGBPtr previewRun(const ImagePtr& source, bool isRaw, _Size_int renderSize, _Size_int stepImageSize) {
  // Most photos have no faces, and the detection of a full-size picture leaves most workers
  // idle: unless the faces are known already, a preview renders the stack without faces while
  // the detection runs, and renders again only when faces were found. A RAW preview reads the
  // picture its source holds now, as the detection does, so both read it at once.
  // The switch is read once, so every render of this run agrees on it.
  const bool enhanceFaces = engineState().faceEnhanceEnabled;
  if (const std::optional<FaceLandmarkResult> known = source->faceLandmarksIfKnown())
    return renderStack(source, isRaw, enhanceFaces && !known->faces.empty(), renderSize, stepImageSize, true);
  // With face enhancement on, the render without faces is kept only when none are found, so
  // its effects take the faces to be none instead of waiting for the detection (the dynamic
  // contrast protects the faces it is given); faces found end it at its next step. With it
  // off, that render is the result and protects the faces found.
  const ImagePtr renderSource = enhanceFaces ? source->withNoFaces() : source;
  const auto abandon = std::make_shared<AbortFlag>(false);
  bool found = false;
  ImageRGBPtr withoutFaces;
  parallelFor(2, [&](std::int64_t side) {
    // The render's waits take only its own tasks: it never finishes behind detection work.
    isolated([&] {
      if (side == 0) {
        // The detection may run here, in place: a stop cuts its loops short instead of
        // waiting for the whole detection.
        if (!runStoppably([&] { found = hasFacesUnlessStopped(source); })) found = false;
        if (found && enhanceFaces) abandon->store(true);
      } else {
        withoutFaces = renderStack(renderSource, isRaw, false, renderSize, stepImageSize, true, nullptr, abandon);
      }
    });
  });
  const bool faces = found && enhanceFaces;
  if (!faces || isStopRequested()) return withoutFaces;
  withoutFaces.reset();
  // This render replaces the step images of the one without faces as it begins.
  return renderStack(source, isRaw, true, renderSize, stepImageSize, true);
}

ImageRGBPtr run(const ImagePtr& source, bool isRaw, _Size_int renderSize, _Size_int stepImageSize, bool preview) {
  // A stop cuts the effects short at their next block of rows, not only between two effects:
  // a full-size render takes seconds in some of them, and a preview's dynamic contrast alone
  // outlasts what a stopped preview may take.
  ImageRGBPtr result;
  const bool finished = runStoppably([&] {
    if (preview)
      result = previewRun(source, isRaw, renderSize, stepImageSize);
    else if (isRaw)
      result = renderStack(source, isRaw, facesCount(source), renderSize, stepImageSize, false);
    else
      result = exportRun(source, renderSize);
  });
  return finished ? result : nullptr;
}

}  // namespace

int presetFor(bool isRaw, bool faces) {
  if (isRaw) return faces ? kPresetRawFaces : kPresetRaw;
  return faces ? kPresetNonRawFaces : kPresetNonRaw;
}

int buildLayerStack(ImageProcessor& processor, const ImagePtr& source, bool isRaw) {
  processor.addImageLayer(source);  // before the wait, as the stack is built
  return addLayersAbove(processor, source, isRaw, facesCount(source));
}

int buildLayerStack(ImageProcessor& processor, const ImagePtr& source, bool isRaw, bool faces) {
  processor.addImageLayer(source);
  return addLayersAbove(processor, source, isRaw, faces);
}

ImageRGBPtr processImage(ImageRGBPtr& result, ImagePtr source, bool isRaw, _Size_int renderSize,
                         _Size_int stepImageSize, bool preview) noexcept {
  result.reset();
  try {
    if (!source) throw EngineError("processing", "no image to process");
    result = run(source, isRaw, renderSize, stepImageSize, preview);
    if (result && isStopRequested()) result.reset();
    if (!result) log::info(isStopRequested() ? "processing stopped" : "processing failed");
  } catch (const std::exception& e) {
    result.reset();
    log::infof("processing failed: {}", e.what());
  } catch (...) {
    result.reset();
    log::info("processing failed: unknown exception");
  }
  if (!result) {
    try {
      setRunFailed();
    } catch (...) {
      engineState().progress.store(0);
    }
  }
  source.reset();
  return result;
}

}  // namespace xkral
