// A layer of effects applied to what lies below.
#include "engine/processing/layers/AdjustmentLayer.h"

#include "engine/effects/Effect.h"
#include "engine/core/EngineState.h"

namespace xkral {

AdjustmentLayer::AdjustmentLayer(uint64_t level) : BaseLayer(level) {}

AdjustmentLayer::AdjustmentLayer(const AdjustmentLayer& other) : BaseLayer(other) {
  effects_.reserve(other.effects_.size());
  for (const EffectPtr& effect : other.effects_) effects_.push_back(effect->clone());
}

bool AdjustmentLayer::isDirty() {
  for (const EffectPtr& effect : effects_) {
    if (effect->isDirty()) {
      dirty_ = true;
      break;
    }
  }
  return dirty_;
}

IBaseLayerPtr AdjustmentLayer::clone() const { return std::make_shared<AdjustmentLayer>(*this); }

void AdjustmentLayer::releaseCaches() {
  for (const EffectPtr& effect : effects_) effect->reserved1();
}

void AdjustmentLayer::addEffect(const EffectPtr& effect) {
  // An unknown identifier gives no effect; an empty entry would only fail later in the render.
  if (!effect) return;
  effects_.push_back(effect);
  dirty_ = true;
  if (effect->getName() == kLensCorrectionEffectId) {
    if (auto* below = dynamic_cast<BaseLayer*>(linkedLayer().get())) below->setDirty(true);
  }
}

EffectPtr AdjustmentLayer::findEffect(const std::string& id) const {
  for (const EffectPtr& effect : effects_)
    if (effect->getName() == id) return effect;
  return nullptr;
}

bool AdjustmentLayer::isLensCorrectionLayer() const {
  return effects_.size() == 1 && effects_.front()->getName() == kLensCorrectionEffectId;
}

bool AdjustmentLayer::setEffectParameter(const std::string& id, const std::string& name, float value) {
  const EffectPtr effect = findEffect(id);
  if (!effect) return false;
  ParameterDescriptor* parameter = effect->findParameter(name);
  if (!parameter) return false;
  if (parameter->setValue(value)) {
    effect->setDirty(true);
    dirty_ = true;
  }
  return true;
}

}  // namespace xkral
