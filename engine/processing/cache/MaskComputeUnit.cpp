// The constant mask of a transformed layer.
#include "engine/processing/cache/MaskComputeUnit.h"

#include "engine/core/EngineError.h"

namespace xkral {

MaskComputeUnit::MaskComputeUnit(_Size_int size) : sourceMask_(makeFilledPlane(size, 1.0f)) {}

void MaskComputeUnit::applySettings(const ImageTransformSettings& settings) {
  if (settings != settings_) {
    thumbnail_.reset();
    renderMask_.reset();
  }
  settings_ = settings;
}

MaskImagePtr MaskComputeUnit::thumbnail() {
  if (thumbnail_) return thumbnail_;
  const _Size_int size = unitThumbnailSize(settings_);
  const _Rect_float rect = unitSourceRect(settings_);
  // Transformed masks are not made yet; a mask unit exists only for transformed settings.
  if (!settings_.hasDefaultCropRotation() || settings_.kind != 0 || rect.width < float(size.width) ||
      rect.height < float(size.height))
    throw EngineError("processing/cache", "todo<<<<<<<<<<<");
  thumbnail_ = sourceMask_->resizedPlane(
      size, _Rect_int{int32_t(rect.x), int32_t(rect.y), int32_t(rect.width), int32_t(rect.height)});
  return thumbnail_;
}

}  // namespace xkral
