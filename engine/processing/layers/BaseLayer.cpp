// Settings, strength and dirty rules shared by every layer.
#include "engine/processing/layers/BaseLayer.h"

#include "engine/image/AffineTransform.h"

namespace xkral {

void BaseLayer::setRenderSettings(const ImageTransformSettings& settings) {
  if (settings == transformSettings_) return;
  transformSettings_ = settings;
  if (mask_) {
    // The constant mask follows the render's geometry but never its transform.
    ImageTransformSettings untransformed = settings;
    untransformed.kind = 0;
    untransformed.transform = TransformVariant{};
    mask_->applySettings(untransformed);
  }
  dirty_ = true;
}

bool BaseLayer::needsRender() const {
  return strength_ != 1.0f || blendMode_ != 0 || strengthChanged_ || (mask_ && maskEnabled_);
}

void BaseLayer::setStrength(float strength) {
  if (strength < 0.0f) {
    strength = 0.0f;
  } else if (strength > 1.0f) {
    strength = 1.0f;
  }
  if (nearlyEqual(strength, strength_)) return;
  // Back at full strength the layer's own output is the result: render it again instead of
  // composing it.
  if (strength_ == 1.0f || strength != 1.0f) {
    strengthChanged_ = true;
  } else {
    dirty_ = true;
  }
  strength_ = strength;
}

MaskImagePtr BaseLayer::maskImage() const { return mask_ ? mask_->renderMask() : nullptr; }

}  // namespace xkral
