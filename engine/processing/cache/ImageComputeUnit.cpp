// The render image and thumbnail of an image layer, computed once per settings value.
#include "engine/processing/cache/ImageComputeUnit.h"

#include <utility>

#include "engine/core/EngineError.h"

namespace xkral {

ImageComputeUnit::ImageComputeUnit(ImagePtr image) : image_(std::move(image)) {}

void ImageComputeUnit::setSettings(const ImageTransformSettings& settings) {
  if (settings != settings_) {
    thumbnail_.reset();
    renderImage_.reset();
  }
  settings_ = settings;
  if (settings.kind != 0) {
    if (!maskUnit_) maskUnit_ = std::make_shared<MaskComputeUnit>(image_ ? image_->size() : _Size_int{0, 0});
    maskUnit_->applySettings(settings);
  } else {
    maskUnit_.reset();
  }
}

ImageRGBPtr ImageComputeUnit::thumbnail() {
  if (!thumbnail_) thumbnail_ = render(unitThumbnailSize(settings_), unitSourceRect(settings_));
  return thumbnail_;
}

ImageRGBPtr ImageComputeUnit::renderImage() {
  if (!renderImage_) renderImage_ = render(settings_.outputSize, settings_.sourceRect);
  return renderImage_;
}

MaskImagePtr ImageComputeUnit::maskThumbnail() { return maskUnit_ ? maskUnit_->thumbnail() : nullptr; }

MaskImagePtr ImageComputeUnit::maskImage() const { return maskUnit_ ? maskUnit_->renderMask() : nullptr; }

void ImageComputeUnit::releaseAll() {
  thumbnail_.reset();
  renderImage_.reset();
  image_.reset();
}

ImageRGBPtr ImageComputeUnit::render(_Size_int size, _Rect_float rect) const {
  if (!image_) return nullptr;
  // A plain reduction resamples what the source holds now; it never waits for a development.
  if (settings_.hasDefaultCropRotation() && settings_.kind == 0 && rect.width >= float(size.width) &&
      rect.height >= float(size.height)) {
    return image_->getResampled(
        size, _Rect_int{int32_t(rect.x), int32_t(rect.y), int32_t(rect.width), int32_t(rect.height)});
  }
  // Enlargements and crop rotations warp the full picture.
  auto out = ImageRGB::create(size, image_->colourSpace());
  const AffineTransform2D matrix = settings_.cropRotation.toMatrix();
  if (settings_.kind != 0) throw EngineError("processing/cache", "boost::bad_get");
  if (!image_->warpRegion(out, rect, matrix, kWholeImage)) return nullptr;
  return out;
}

}  // namespace xkral
