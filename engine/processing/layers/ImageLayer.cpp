// The photo at the bottom of a stack and its cached pictures.
#include "engine/processing/layers/ImageLayer.h"

#include <utility>

#include "engine/effects/Effect.h"
#include "engine/effects/LensCorrectionEffect.h"
#include "engine/processing/layers/AdjustmentLayer.h"

namespace xkral {

namespace {

/** The linked lens correction when it would change the picture. */
EffectPtr activeLinkedEffect(const IBaseLayerPtr& linked) {
  const auto* layer = dynamic_cast<const AdjustmentLayer*>(linked.get());
  if (!layer) return nullptr;
  EffectPtr effect = layer->firstEffect();
  return effect && effect->isActive() ? effect : nullptr;
}

}  // namespace

ImageLayer::ImageLayer(ImagePtr image) : computeUnit_(std::make_shared<ImageComputeUnit>(std::move(image))) {}

ImageLayer::ImageLayer(const ImageLayer& other)
    : BaseLayer(other),
      computeUnit_(other.computeUnit_ ? std::make_shared<ImageComputeUnit>(*other.computeUnit_) : nullptr) {}

void ImageLayer::setRenderSettings(const ImageTransformSettings& settings) {
  BaseLayer::setRenderSettings(settings);
  if (!computeUnit_) return;
  computeUnit_->setSettings(settings);
  if (!computeUnit_->hasRenderImage()) {
    cachedRenderImage_.reset();
    if (activeLinkedEffect(linkedLayer_)) {
      strengthChanged_ = true;
      dirty_ = true;
    }
  }
  if (!computeUnit_->hasThumbnail()) cachedThumbnail_.reset();
}

bool ImageLayer::needsRender() const { return BaseLayer::needsRender() || bool(mask()); }

IBaseLayerPtr ImageLayer::clone() const { return std::make_shared<ImageLayer>(*this); }

void ImageLayer::releaseCaches() {
  cachedRenderImage_.reset();
  renderImageOwned_ = false;
  cachedThumbnail_.reset();
  if (computeUnit_) computeUnit_->releaseAll();
}

ImageRGBPtr ImageLayer::applyLinkedEffect(const ImageRGBPtr& picture, MaskImagePtr& maskOverride) const {
  const EffectPtr effect = activeLinkedEffect(linkedLayer_);
  if (!effect || !picture) return picture;
  auto settings = std::make_shared<ImageTransformSettings>(transformSettings_);
  effect->setSecondaryInput(std::make_shared<EffectAdditionalSettings>(EffectAdditionalSettings{settings, true}));
  EffectRenderRecord record;
  record.input = picture;
  record.region = _Rect_int{int32_t(settings->sourceRect.x), int32_t(settings->sourceRect.y),
                            int32_t(settings->sourceRect.width), int32_t(settings->sourceRect.height)};
  record.imageSource = image();
  // A correction that moves nothing would only copy the picture: a full-size one is shared.
  if (lensCorrectionKeepsPicture(effect, record)) {
    maskOverride.reset();
    return picture;
  }
  // The correction writes every pixel of its output (a failure copies the input over).
  record.output = ImageRGB::create(picture->size(), picture->colourSpace);
  effect->run(record);
  maskOverride = effect->publishedMask();
  return record.output;
}

ImageRGBPtr ImageLayer::getRenderImage() {
  if (!cachedRenderImage_ && computeUnit_) {
    // Cached before the effect runs: when it fails, later demands get the plain picture.
    cachedRenderImage_ = computeUnit_->renderImage();
    renderImageOwned_ = false;
    maskOverride_.reset();
    const ImageRGBPtr unitPicture = cachedRenderImage_;
    cachedRenderImage_ = applyLinkedEffect(cachedRenderImage_, maskOverride_);
    renderImageOwned_ = cachedRenderImage_ && cachedRenderImage_ != unitPicture;
  }
  return cachedRenderImage_;
}

ImageRGBPtr ImageLayer::takeRenderImage(bool& owned) {
  ImageRGBPtr picture = getRenderImage();
  owned = picture && renderImageOwned_;
  if (owned) {
    cachedRenderImage_.reset();
    renderImageOwned_ = false;
  }
  return picture;
}

ImageRGBPtr ImageLayer::getThumbnail() {
  if (!cachedThumbnail_ && computeUnit_) {
    cachedThumbnail_ = computeUnit_->thumbnail();
    thumbnailMaskOverride_.reset();
    cachedThumbnail_ = applyLinkedEffect(cachedThumbnail_, thumbnailMaskOverride_);
  }
  return cachedThumbnail_;
}

MaskImagePtr ImageLayer::mask() const {
  if (maskOverride_) return maskOverride_;
  return computeUnit_ ? computeUnit_->maskImage() : nullptr;
}

MaskImagePtr ImageLayer::thumbnailMask() {
  if (thumbnailMaskOverride_) return thumbnailMaskOverride_;
  return computeUnit_ ? computeUnit_->maskThumbnail() : nullptr;
}

ImagePtr ImageLayer::image() const { return computeUnit_ ? computeUnit_->image() : nullptr; }

void ImageLayer::addRenderListener(const RenderListener& listener) const {
  if (const ImagePtr picture = image()) picture->addRenderListener(listener);
}

}  // namespace xkral
