// engine/effects/TarselDynamicContrastEffect.cpp: dynamic local contrast.
//
// Equalises the HSL lightness cell by cell on a coarse grid laid over the working picture
// (engine/filters/GridHistogram.h), blends the result with the input by the strength, lifts
// the shadows, and keeps the change only inside a band of smoothed luminance with soft edges
// (engine/filters/ShadowLift.h). Faces can be protected through the installed face mask.
//
// Renders of a part of the photo map their pixels into the whole working picture, so a
// zoomed view sees the same cells as the whole photo; getGridSize() says how far inside a
// rendered rectangle that holds. A render without transform settings treats its input as the
// whole working picture.
#include "engine/effects/TarselDynamicContrastEffect.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/filters/GridHistogram.h"
#include "engine/filters/ShadowLift.h"
#include "engine/image/Image.h"
#include "engine/effects/ImageTransformSettings.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Log.h"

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

namespace {

std::atomic<FaceMaskBuilder> gFaceMaskBuilder{nullptr};

// "ExcludeFace" mode that blends faces back to the input at the end.
constexpr int32_t kFaceBlendBack = 30;

// The tuning values; every key is optional and nothing in the engine fills the tree.
struct Tuning {
  float amountLimit;
  int32_t gridSize;
  float shadowsCorrection;
  GridHistogramSettings grid;
};

Tuning readTuning(const boost::property_tree::ptree& t) {
  Tuning u;
  u.amountLimit = settingOr<float>(t, "amount_limit", 0.9f);
  u.gridSize = settingOr<int32_t>(t, "heq_grid_size", 15);
  u.shadowsCorrection = settingOr<float>(t, "shadows_correction_amount", 0.25f);
  GridHistogramSettings& g = u.grid;
  g.bins = settingOr<int32_t>(t, "histogram_bins_number", 512);
  g.sigmaRelative = settingOr<float>(t, "hist_weight_sigma_relative", 1.0f);
  g.windowRelative = settingOr<float>(t, "hist_window_r_relative", 3.0f);
  g.method = settingOr<int32_t>(t, "hist_method", 1);
  g.trimPdfs = settingOr<bool>(t, "trim_pdfs", true);
  g.pdfThreshold = settingOr<float>(t, "pdf_threshold", 1.5f);
  g.saturationCorrectionL = settingOr<float>(t, "saturation_correction_L", 0.08f);
  g.diagnostic = settingOr<int32_t>(t, "show_intermediate_result", 0);
  return u;
}

bool hasArea(const _Rect_int& r) { return r.width > 0 && r.height > 0; }

}  // namespace

void setFaceMaskBuilder(FaceMaskBuilder builder) { gFaceMaskBuilder.store(builder); }
FaceMaskBuilder faceMaskBuilder() { return gFaceMaskBuilder.load(); }

_Size_int dynamicContrastWorkingSize(const ImageTransformSettings& settings) {
  if (!settings.hasDefaultCropRotation())
    return _Size_int{settings.cropRotation.width, settings.cropRotation.height};
  return settings.sourceSize;
}

class TarselDynamicContrastEffect final : public Effect {
public:
  TarselDynamicContrastEffect() { finishConstruction("KRALTarselDynamicContrastEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("dynamic contrast start");
    requireSameSizeImages(record, "effects/dynamiccontrast");
    const ImageRGB& source = *record.input;
    ImageRGB& target = *record.output;
    const Tuning tuning = readTuning(settings());
    const float strength = float(double(parameterValue("Boost")) * 0.01 * double(tuning.amountLimit));
    const int32_t w = source.width;
    const int32_t h = source.height;
    if (source.empty()) {
      log::info("dynamic contrast end");
      return true;
    }

    // Without a known working size the input is the whole working picture.
    _Size_int working = transformSettings() ? dynamicContrastWorkingSize(*transformSettings()) : kNativeSize;
    _Rect_int region = record.region;
    if (working.width <= 0 || working.height <= 0) {
      working = source.size();
      region = _Rect_int{0, 0, w, h};
    }

    GridEqualisation eq;
    eq.grid = gridCounts(working.width, working.height, gridSize(tuning));
    eq.mapping = gridMapping(w, h, region, working.width, working.height);
    eq.strength = strength;
    eq.settings = tuning.grid;
    eq.excludeFaceMode = int32_t(std::trunc(parameterValue("ExcludeFace")));
    const MaskImagePtr faceMask = eq.excludeFaceMode != 0 ? buildMask(record, source.size()) : nullptr;
    if (faceMask) {
      eq.faceMask = faceMask->data;
      eq.faceMaskOneRow = faceMask->height == 1 && h != 1;
    }

    if (strength == 0.f && !isDiagnosticMode(tuning.grid.diagnostic)) {
      // Every later stage returns the source unchanged at strength 0.
      std::copy(source.data, source.data + source.pixelCount(), target.data);
      target.colourSpace = source.colourSpace;
      log::info("dynamic contrast end");
      return true;
    }

    const int32_t regionWidth = hasArea(region) ? region.width : working.width;
    const float k = float(working.width / std::max(regionWidth, 1));
    const float lift = tuning.shadowsCorrection * strength;
    const bool diagnostic = isDiagnosticMode(tuning.grid.diagnostic);
    if (!diagnostic && lift > 0.f) {
      // The equalisation's strength blend is applied to each row as the lift first reads it,
      // instead of in a pass of its own over the picture.
      const std::optional<GridBlend> blend = equaliseGridLeavingBlend(source, target, eq);
      const auto blendRow = [&](int32_t y) {
        applyGridBlend(*blend, reinterpret_cast<const float*>(source.row(y)), reinterpret_cast<float*>(target.row(y)),
                       3 * std::int64_t(w));
      };
      if (blend)
        liftShadowsKeepingOverRange(target, lift, k, blendRow);
      else
        liftShadowsKeepingOverRange(target, lift, k);
    } else {
      equaliseGrid(source, target, eq);
    }
    target.colourSpace = source.colourSpace;
    if (!diagnostic) {

      LuminanceBand band;
      band.black = mapParameter("Black threshold", 0.f, 0.5f);
      band.white = mapParameter("White threshold", 0.5f, 1.f);
      band.edge = mapParameter("Edge range", 0.f, (band.white - band.black) * 0.5f);
      const float maskRadius = mapParameter("Mask radius", 0.001f, 0.1f);
      blendLuminanceBand(source, target, band, float(std::min(w, h)) * maskRadius * k);
      if (eq.excludeFaceMode == kFaceBlendBack && faceMask)
        blendBackInsideMask(source, target, faceMask->data, eq.faceMaskOneRow);
    }
    log::info("dynamic contrast end");
    return true;
  }

  _Rect_int getGridSize(const _Rect_int& rect) const override { return gridInterior(rect); }
  _Rect_int getGridSizeCopy(_Rect_int rect) const override { return gridInterior(rect); }

private:
  const ImageTransformSettings* transformSettings() const {
    return secondaryInput() ? secondaryInput()->transformSettings.get() : nullptr;
  }

  // A "Grid size" parameter would win; the effect defines none, so the setting decides.
  int32_t gridSize(const Tuning& tuning) const {
    if (const ParameterDescriptor* p = findParameter("Grid size")) return int32_t(std::trunc(p->value));
    return tuning.gridSize;
  }

  // The photo's faces in the pixels of this render, when a mask builder is installed. A
  // failing detection propagates, and so does a stop while another thread (the background
  // detection) looks for the faces: the wait ends with WorkCancelled.
  MaskImagePtr buildMask(const EffectRenderRecord& record, _Size_int size) const {
    if (!record.imageSource) return nullptr;
    const FaceLandmarkResult faces = record.imageSource->faceLandmarks();
    const FaceMaskBuilder builder = faceMaskBuilder();
    if (!builder) return nullptr;
    MaskImagePtr mask = builder(faces, size, record.imageSource->bounds(), record.region);
    if (!mask || mask->width != size.width || (mask->height != size.height && mask->height != 1)) return nullptr;
    return mask;
  }

  // The part of a rendered rectangle (output pixels) farther than one histogram window from
  // its border. Without transform settings or a working size there is no margin to keep.
  _Rect_int gridInterior(const _Rect_int& rect) const {
    const ImageTransformSettings* ts = transformSettings();
    if (!ts) return rect;
    const _Size_int working = dynamicContrastWorkingSize(*ts);
    if (working.width <= 0 || working.height <= 0) return rect;
    const Tuning tuning = readTuning(settings());
    const GridCounts grid = gridCounts(working.width, working.height, gridSize(tuning));

    // A native output size is the source rectangle's own; a whole-image rectangle is the
    // original picture.
    const float sourceWidth = ts->sourceRect.width > 0.f ? ts->sourceRect.width : float(ts->sourceSize.width);
    const float sourceHeight = ts->sourceRect.height > 0.f ? ts->sourceRect.height : float(ts->sourceSize.height);
    const int32_t outW = ts->outputSize.width > 0 ? ts->outputSize.width : int32_t(sourceWidth);
    const int32_t outH = ts->outputSize.height > 0 ? ts->outputSize.height : int32_t(sourceHeight);
    const float scale = sourceWidth > 0.f ? float(outW) / sourceWidth : 1.f;

    const float sigma = tuning.grid.sigmaRelative;
    const float radius = tuning.grid.windowRelative;
    auto margin = [&](float cell) {
      const double m = std::fabs(double(cell * sigma * radius) + double(cell) * 0.5) * double(scale);
      return int32_t(std::min(m, 1.0e9));
    };
    const int32_t mx = margin(float(working.width) / float(grid.nx));
    const int32_t my = margin(float(working.height) / float(grid.ny));
    const int64_t x0 = std::max<int64_t>(0, int64_t(rect.x) + mx);
    const int64_t y0 = std::max<int64_t>(0, int64_t(rect.y) + my);
    const int64_t width = std::min<int64_t>(int64_t(rect.x) + rect.width - mx, outW) - x0;
    const int64_t height = std::min<int64_t>(int64_t(rect.y) + rect.height - my, outH) - y0;
    if (width > 0 && height > 0) return _Rect_int{int32_t(x0), int32_t(y0), int32_t(width), int32_t(height)};
    return _Rect_int{0, 0, 0, 0};
  }
};

XKRAL_REGISTER_EFFECT("KRALTarselDynamicContrastEffect", TarselDynamicContrastEffect)

}  // namespace xkral
