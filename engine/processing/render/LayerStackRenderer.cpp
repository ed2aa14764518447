// Layer stack evaluation: the op list, its execution and the dispatch of effects.
#include "engine/processing/render/LayerStackRenderer.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/image/AffineTransform.h"
#include "engine/effects/ImageTransformSettings.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineState.h"

namespace xkral {

namespace {

// Effects after which the reference picture is the effect's own output.
constexpr const char* kRawDevelopEffectId = "KRALRawDevelopCommonEffectID";
// The one effect that reads the reference picture (its snapshot when the layer has none).
constexpr const char* kReferenceReaderId = "KRALHighlightsEffect";

// Progress of the layer stack runs from 10 up to this, never back: a run that renders twice
// (a preview that learns of faces) goes on from where the first render left it, and no stack
// reaches the 90 an export shows while it writes, or the 100 of a finished run.
constexpr int32_t kLastLayerProgress = 80;

void raiseEngineProgress(int32_t to) {
  auto& state = engineState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.progress.load() < to) state.progress.store(to);
}

void addEngineProgress(int32_t step) {
  auto& state = engineState();
  std::lock_guard<std::mutex> lock(state.mutex);
  const int32_t now = state.progress.load();
  state.progress.store(std::max(now, std::min(now + step, kLastLayerProgress)));
}

ImageRGBPtr copyOrEmpty(const ImageRGBPtr& image) { return image ? image->crop(kWholeImage) : nullptr; }


std::shared_ptr<EffectAdditionalSettings> makeSettings(const ImageTransformSettings& settings, bool own) {
  auto result = std::make_shared<EffectAdditionalSettings>();
  result->transformSettings = std::make_shared<ImageTransformSettings>(settings);
  result->imageLayerOwn = own;
  return result;
}

_Rect_int truncated(const _Rect_float& r) {
  return _Rect_int{int32_t(r.x), int32_t(r.y), int32_t(r.width), int32_t(r.height)};
}

}  // namespace

void LayerStackRenderer::init() {
  request_ = RenderRequest{};
  request_.flags[0] = 1;
}

void LayerStackRenderer::reset() {
  init();
  additionalSettings_.reset();
  current_.reset();
  scratch_.reset();
  thumbCurrent_.reset();
  thumbScratch_.reset();
  source_.reset();
  reference_.reset();
  thumbReference_.reset();
  currentShared_ = false;
  snapshots_.clear();
  ops_.clear();
}

void LayerStackRenderer::setRequest(const RenderRequest& request) {
  const auto& held = request_.sourceRect;
  const auto& next = request.sourceRect;
  if (!nearlyEqual(held.x, next.x) || !nearlyEqual(held.y, next.y) || !nearlyEqual(held.width, next.width) ||
      !nearlyEqual(held.height, next.height) || !sameSize(request_.outputSize, request.outputSize))
    reset();
  request_ = request;
}

void LayerStackRenderer::buildOps(const std::vector<IBaseLayerPtr>& layers) {
  effectContext_ = std::make_shared<EffectContext>();
  effectContext_->flag1 = request_.flags[1] != 0;
  effectContext_->flag2 = request_.flags[2] != 0;
  effectContext_->flag3 = request_.flags[3] != 0;
  effectContext_->flag4 = request_.flags[4] != 0;
  effectContext_->abortFlag = request_.abortFlag;

  // Wiring: every effect gets the render's context and the settings of the layers below it.
  // The reference picture is a whole copy: it is kept only for a stack that reads it.
  keepsReference_ = false;
  std::shared_ptr<EffectAdditionalSettings> settings;
  for (const auto& layer : layers) {
    if (!layer) continue;
    BaseLayer& base = asBase(layer);
    if (layer->layerType() == kImageLayerType) {
      settings = makeSettings(base.transformSettings(), true);
    } else if (layer->layerType() == kAdjustmentLayerType) {
      if (base.level() == 0) settings = makeSettings(base.transformSettings(), false);
      for (const auto& effect : static_cast<AdjustmentLayer&>(base).effects()) {
        if (effect && effect->getName() == kReferenceReaderId) keepsReference_ = true;
        effect->setPrimaryInput(effectContext_);
        effect->setSecondaryInput(settings);
      }
    }
  }

  layerStates_.clear();
  for (const auto& layer : layers)
    if (layer) layerStates_[layer.get()] = LayerRenderState{layer->needsRender()};

  ops_.clear();
  std::vector<IBaseLayerPtr> pending;
  // Pops pending compositions down to the first whose level is below the layer's.
  auto flush = [&](const BaseLayer* against) {
    while (!pending.empty()) {
      if (against && against->level() > asBase(pending.back()).level()) break;
      ops_.push_back(RenderOp{kOpCompose, pending.back()});
      pending.pop_back();
    }
  };
  const bool f2 = request_.flags[2] != 0;
  const bool f3 = request_.flags[3] != 0;
  const bool f4 = request_.flags[4] != 0;
  for (const auto& layer : layers) {
    if (!layer) continue;
    BaseLayer& base = asBase(layer);
    if (compositingEnabled_) {
      flush(&base);
      if (layerStates_[layer.get()].needsRender) {
        ops_.push_back(RenderOp{kOpPushSnapshot, layer});
        pending.push_back(layer);
      }
    }
    const bool passThrough = (base.secondOpacity() == 1.0f && !(f2 && !f3)) || f4;
    if (base.isIsolated() && !passThrough) {
      if (layer->layerType() == kImageLayerType) {
        ops_.push_back(RenderOp{kOpPushSnapshotB, layer});
        ops_.push_back(RenderOp{kOpNone, layer});
        throw EngineError("render/ops", "an isolated image layer cannot be rendered");
      }
      continue;
    }
    ops_.push_back(RenderOp{kOpRenderLayer, layer});
  }
  if (compositingEnabled_) flush(nullptr);
}

void LayerStackRenderer::allocateImages(_Size_int thumbnailSize, int32_t colourSpace) {
  const PixelRGB<float> grey{0.2f, 0.2f, 0.2f};
  // Without compositing no snapshot is taken before the image layer replaces every pixel, so
  // the grey would never be seen: the picture stays untouched (its pages are never faulted in
  // when the layer's own picture takes its place).
  current_ = compositingEnabled_ ? ImageRGB::create(request_.outputSize, grey, colourSpace)
                                 : ImageRGB::create(request_.outputSize, colourSpace);
  if (compositingEnabled_) thumbCurrent_ = ImageRGB::create(thumbnailSize, grey, colourSpace);
}

void LayerStackRenderer::run(_Rect_int rect) {
  executeFrom(0, rect);
  ops_.clear();
  if (aborted()) {
    reset();
    return;
  }
  // No effect changed the layer's picture: the result is a copy, never the shared picture.
  if (currentShared_) current_ = copyOrEmpty(current_);
  currentShared_ = false;
}

void LayerStackRenderer::executeFrom(std::size_t position, _Rect_int rect) {
  raiseEngineProgress(10);
  for (std::size_t i = position; i < ops_.size(); ++i) {
    if (aborted()) return;
    const RenderOp& op = ops_[i];
    switch (op.code) {
      case kOpCompose:
        composeSnapshot(op, rect);
        if (keepsReference_ && asBase(op.layer).hasMask()) {
          reference_ = copyOrEmpty(current_);
          thumbReference_ = copyOrEmpty(thumbCurrent_);
        }
        break;
      case kOpPushSnapshotA:
      case kOpPushSnapshotB:
      case kOpPushSnapshot:
        pushSnapshot(op);
        break;
      case kOpRenderLayer:
        renderLayer(op);
        break;
      default:
        break;
    }
    if (isStopRequested()) return;
  }
}

void LayerStackRenderer::pushSnapshot(const RenderOp& op) {
  snapshots_.push_back(LayerSnapshot{copyOrEmpty(current_), copyOrEmpty(thumbCurrent_), op.layer});
}

void LayerStackRenderer::renderLayer(const RenderOp& op) {
  BaseLayer& base = asBase(op.layer);
  if (op.layer->layerType() == kAdjustmentLayerType) {
    auto& layer = static_cast<AdjustmentLayer&>(base);
    if (base.level() == 0) {
      auto next = std::make_shared<EffectAdditionalSettings>();
      if (additionalSettings_) next->transformSettings = additionalSettings_->transformSettings;
      next->imageLayerOwn = false;
      additionalSettings_ = std::move(next);
    }
    // A copy: an effect may not change the list, but the layer stays safe if it does.
    const std::vector<EffectPtr> effects = layer.effects();
    for (const auto& effect : effects) {
      applyEffect(effect, layer);
      addEngineProgress(10);
      if (isStopRequested()) return;
    }
  } else if (op.layer->layerType() == kImageLayerType) {
    auto& layer = static_cast<ImageLayer&>(base);
    loadImageLayer(layer);
    source_ = layer.image();
    additionalSettings_ = makeSettings(layer.transformSettings(), true);
    ensureScratchImages();
  }
  base.setDirty(false);
  if (op.layer->layerType() == kImageLayerType && keepsReference_) {
    reference_ = copyOrEmpty(current_);
    thumbReference_ = copyOrEmpty(thumbCurrent_);
    if (effectContext_) effectContext_->reference = reference_;
  }
}

void LayerStackRenderer::loadImageLayer(ImageLayer& layer) {
  bool owned = false;
  const ImageRGBPtr picture = layer.takeRenderImage(owned);
  if (!picture) throw EngineError("render/image", "the image layer has no picture to render");
  currentShared_ = false;
  if (!compositingEnabled_ && current_ && sameSize(picture->size(), current_->size())) {
    // Without compositing nothing writes into current before the first effect, which only
    // reads it: the layer's picture serves as it is, with no copy. The lens correction's own
    // picture is the render's to write: it becomes the second working picture.
    current_ = picture;
    currentShared_ = !owned;
  } else {
    picture->copyTo(current_, kWholeImage);
  }
  if (compositingEnabled_) {
    const ImageRGBPtr thumbnail = layer.getThumbnail();
    if (!thumbnail) throw EngineError("render/image", "the image layer has no thumbnail to render");
    thumbnail->copyTo(thumbCurrent_, kWholeImage);
  }
}

void LayerStackRenderer::ensureScratchImages() {
  if (scratch_ && thumbScratch_ && current_ && thumbCurrent_ && sameSize(scratch_->size(), current_->size()) &&
      sameSize(thumbScratch_->size(), thumbCurrent_->size()))
    return;
  // Every effect writes the whole of its output, so the picture needs no copy of the input:
  // its pages are first touched by the first effect's parallel passes.
  if (current_ && !(scratch_ && sameSize(scratch_->size(), current_->size())) && !currentShared_)
    scratch_ = ImageRGB::create(current_->size(), current_->colourSpace);
  if (thumbCurrent_) thumbCurrent_->copyTo(thumbScratch_, kWholeImage);
}

bool LayerStackRenderer::applyEffect(const EffectPtr& effect, const AdjustmentLayer& layer) {
  if (!effect) return false;
  const std::string name = effect->getName();
  bool applied = false;
  // Lens correction is applied inside the image layer, once per cached picture.
  if (effect->isActive() && name != kLensCorrectionEffectId) {
    if (!current_) throw EngineError("render/effects", "an effect has no picture below it");
    // Made when first needed: there is none while current is the layer's own picture.
    if (!scratch_ || !sameSize(scratch_->size(), current_->size()))
      scratch_ = ImageRGB::create(current_->size(), current_->colourSpace);
    effectContext_->reference = reference_;
    effect->setPrimaryInput(effectContext_);
    effect->setSecondaryInput(additionalSettings_);
    EffectRenderRecord record;
    record.input = current_;
    record.output = scratch_;
    record.base = thumbCurrent_;
    record.region = truncated(request_.sourceRect);
    record.imageSource = source_;
    record.abort = request_.abortFlag.get();
    if (!effect->run(record)) {
      // A failed effect leaves its output unwritten: the picture stays as it was.
      effect->setDirty(aborted());
      return false;
    }
    if (name == kRawDevelopEffectId && keepsReference_) reference_ = copyOrEmpty(scratch_);

    // The thumbnail twin; a picture too small for a thumbnail has none to work on.
    if (compositingEnabled_ && thumbCurrent_ && thumbScratch_ && !thumbCurrent_->empty()) {
      effectContext_->reference = thumbReference_;
      const ImageTransformSettings settings = layer.transformSettings();
      const _Size_int whole = unitPictureSize(settings);
      EffectRenderRecord thumb;
      thumb.input = thumbCurrent_;
      thumb.output = thumbScratch_;
      thumb.region = _Rect_int{0, 0, whole.width, whole.height};
      thumb.imageSource = source_;
      thumb.abort = request_.abortFlag.get();
      if (effect->run(thumb)) {
        if (name == kRawDevelopEffectId && keepsReference_) thumbReference_ = copyOrEmpty(thumbScratch_);
        std::swap(thumbCurrent_, thumbScratch_);
      }
    }
    std::swap(current_, scratch_);
    // The layer's picture is read only: the next effect gets a picture of its own to write.
    if (currentShared_) scratch_.reset();
    currentShared_ = false;
    applied = true;
  }
  // An effect stays dirty only when the render was aborted.
  effect->setDirty(aborted());
  return applied;
}

}  // namespace xkral
