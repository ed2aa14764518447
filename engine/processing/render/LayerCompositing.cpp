// Layer compositing: a layer's result over the snapshot below it, and the strength steps.
#include "engine/processing/render/LayerStackRenderer.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include <tbb/task_arena.h>

#include "engine/image/Resize.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineState.h"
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
  prepareStepImages(above, below, out, m, mask, rect);
  const float finalStrength = strengthFromMap(engineState().slideImageMap, s);
  blendImages(above, below, out, mask, finalStrength, m, rect);
}

namespace {

bool coversPicture(_Rect_int rect, const ImageRGB& picture) {
  if (isWholeImage(rect)) return true;
  return rect.x <= 0 && rect.y <= 0 && int64_t(rect.x) + rect.width >= picture.width &&
         int64_t(rect.y) + rect.height >= picture.height;
}

bool sameShape(const ImageRGB& p, const ImageRGB& q) {
  return p.width == q.width && p.height == q.height && p.colourSpace == q.colourSpace;
}

// What the step images of one composition are made from, kept until the next preview. A step
// is blended, converted and encoded the first time it is asked for: a preview then converts
// one picture instead of twelve, and a slider position nobody visits costs nothing.
struct StepSource {
  ImageRGBPtr above;  // a copy: the renderer goes on to overwrite its own
  ImageRGBPtr below;  // the popped snapshot, read by nothing else
  ImageRGBPtr base;   // a copy of out, when the blend leaves some of its pixels as they are
  MaskImagePtr mask;
  int32_t blendMode = 0;
  _Rect_int rect{};
  _Size_int outSize{};
  int32_t outColourSpace = 0;
  int32_t outStage = 0;
  _Size_int stepImageSize{};

  unsigned char* make(int32_t step) const {
    float x = 0.0f;
    for (int32_t i = 0; i < step; ++i) x = static_cast<float>(static_cast<double>(x) + 0.1);
    ImageRGBPtr blended = base ? ImageRGB::copyOf(*base) : ImageRGB::create(outSize, outColourSpace);
    blended->stage = outStage;
    blendImages(above, below, blended, mask, x, blendMode, rect);

    ImageRGBPtr srgb = ImageRGB::create(blended->size(), kColourSpaceSRGB);
    srgb->stage = blended->stage;
    if (!blended->convertTo(srgb)) throw EngineError("render/steps", "cannot convert a step image to sRGB");
    blended.reset();
    if (stepImageSize.width != 0 && stepImageSize.height != 0) {
      // The interface's own reduction: through 8 bits, like Vexel_Img_resizeTo.
      auto resized = ImageRGB::create(stepImageSize, srgb->colourSpace);
      resized->stage = srgb->stage;
      if (!resizeRgbFloatSws(reinterpret_cast<const float*>(srgb->data), srgb->size(),
                             reinterpret_cast<float*>(resized->data), stepImageSize))
        throw EngineError("render/steps", "cannot scale a step image");
      srgb = std::move(resized);
    }
    return makeBmpImage(srgb->data, srgb->width, srgb->height);
  }
};

}  // namespace

void LayerStackRenderer::prepareStepImages(const ImageRGBPtr& above, const ImageRGBPtr& below,
                                          const ImageRGBPtr& out, int32_t m, const MaskImagePtr& mask,
                                          _Rect_int rect) {
  EngineState& state = engineState();
  SlideImageMap& map = state.slideImageMap;
  if (allStepKeysPresent(map) || !out || !above) return;
  auto source = std::make_shared<StepSource>();
  source->above = ImageRGB::copyOf(*above);
  source->below = below;
  const bool everyPixelBlended = below && sameShape(*above, *below) && sameShape(*out, *below) &&
                                 (!mask || (mask->width == above->width && mask->height == above->height)) &&
                                 coversPicture(rect, *above);
  if (!everyPixelBlended) source->base = ImageRGB::copyOf(*out);
  source->mask = mask ? makePlaneCopy(*mask) : nullptr;
  source->blendMode = m;
  source->rect = rect;
  source->outSize = out->size();
  source->outColourSpace = out->colourSpace;
  source->outStage = out->stage;
  source->stepImageSize = stepImageSize_;

  const std::lock_guard<std::mutex> lock(state.slideMutex);
  for (int32_t step = 0; step < kStepCount; ++step) map.emplace(step, nullptr);
  state.stepImageMaker = [source = std::shared_ptr<const StepSource>(std::move(source))](int32_t step) {
    // Made under slideMutex, perhaps on a worker of the pool: while it waits in these loops
    // it takes only their tasks, none that could want the lock.
    return tbb::this_task_arena::isolate([&] { return source->make(step); });
  };
}

}  // namespace xkral
