// Layer compositing: a layer's result over the snapshot below it, and the strength steps.
#include "engine/processing/render/LayerStackRenderer.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "engine/image/Resize.h"
#include "engine/processing/core/EngineError.h"
#include "engine/processing/core/EngineState.h"
#include "engine/processing/render/Blend.h"
#include "engine/processing/render/StepImages.h"

namespace xkral {

void LayerStackRenderer::composeSnapshot(const RenderOp& op, _Rect_int rect) {
  if (snapshots_.empty()) throw EngineError("render/compose", "no snapshot to compose with");
  LayerSnapshot snapshot = std::move(snapshots_.back());
  snapshots_.pop_back();
  auto& layer = static_cast<BaseLayer&>(*snapshot.layer);
  const bool imageLayer = snapshot.layer->layerType() == kImageLayerType;
  const bool unitMask = layer.hasMask() && layer.isMaskEnabled();

  MaskImagePtr mask;
  if (imageLayer) mask = static_cast<ImageLayer&>(layer).mask();
  if (unitMask) mask = layer.maskImage();
  compose(current_, snapshot.image, scratch_, layer.strength(), layer.blendMode(), mask, rect);

  MaskImagePtr thumbMask;
  if (imageLayer) thumbMask = static_cast<ImageLayer&>(layer).thumbnailMask();
  if (unitMask) thumbMask.reset();
  compose(thumbCurrent_, snapshot.thumbnail, thumbScratch_, layer.strength(), layer.blendMode(), thumbMask,
          kWholeImage);

  std::swap(current_, scratch_);
  std::swap(thumbCurrent_, thumbScratch_);
  layer.clearStrengthChanged();
  (void)op;
}

void LayerStackRenderer::compose(const ImageRGBPtr& above, const ImageRGBPtr& below, ImageRGBPtr& out, float s,
                                 int32_t m, const MaskImagePtr& mask, _Rect_int rect) {
  if (!above) return;
  if (!out) out = ImageRGB::copyOf(*above);  // so the blend below lands where the caller sees it
  if (m == 0 && s == 1.0f && !mask) {
    above->copyTo(out, kWholeImage);
    return;
  }
  if (s == 1.0f) {
    blendImages(above, below, out, mask, 1.0f, m, rect);
    return;
  }
  renderStepImages(above, below, out, m, mask, rect);
  const float finalStrength = strengthFromMap(engineState().slideImageMap, s);
  blendImages(above, below, out, mask, finalStrength, m, rect);
}

void LayerStackRenderer::renderStepImages(const ImageRGBPtr& above, const ImageRGBPtr& below,
                                          const ImageRGBPtr& out, int32_t m, const MaskImagePtr& mask,
                                          _Rect_int rect) {
  SlideImageMap& map = engineState().slideImageMap;
  if (allStepKeysPresent(map) || !out) return;
  const MaskImagePtr maskCopy = mask ? makePlaneCopy(*mask) : nullptr;
  const bool scaled = stepImageSize_.width != 0 && stepImageSize_.height != 0;
  float x = 0.0f;
  // Two pictures for all the steps, allocated once: each step overwrites them.
  ImageRGBPtr blended;
  const ImageRGBPtr converted = ImageRGB::create(out->size(), kColourSpaceSRGB);
  for (int32_t step = 0; step < kStepCount; ++step) {
    if (allStepKeysPresent(map)) break;
    // blendImages leaves pixels outside rect as out held them, so it works on a copy of out.
    out->copyTo(blended, kWholeImage);
    blendImages(above, below, blended, maskCopy, x, m, rect);

    ImageRGBPtr srgb = converted;
    srgb->colourSpace = kColourSpaceSRGB;
    srgb->stage = blended->stage;
    if (!blended->convertTo(srgb))
      throw EngineError("render/steps", "cannot convert a step image to sRGB");
    if (scaled) {
      // The interface's own reduction: through 8 bits, like Vexel_Img_resizeTo.
      auto resized = ImageRGB::create(stepImageSize_, srgb->colourSpace);
      resized->stage = srgb->stage;
      if (!resizeRgbFloatSws(reinterpret_cast<const float*>(srgb->data), srgb->size(),
                             reinterpret_cast<float*>(resized->data), stepImageSize_))
        throw EngineError("render/steps", "cannot scale a step image");
      srgb = std::move(resized);
    }
    unsigned char* bmp = makeBmpImage(srgb->data, srgb->width, srgb->height);
    {
      const std::lock_guard<std::mutex> lock(engineState().slideMutex);
      unsigned char*& slot = map[step];
      std::free(slot);
      slot = bmp;
    }
    x = static_cast<float>(static_cast<double>(x) + 0.1);
  }
}

}  // namespace xkral
