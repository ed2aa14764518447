#pragma once
// A layer holding a chain of effects, applied in list order to what lies below and blended
// back by the layer's strength. It knows its effects only by identifier and parameters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/processing/layers/BaseLayer.h"

namespace xkral {

class Effect;
using EffectPtr = std::shared_ptr<Effect>;

class AdjustmentLayer : public BaseLayer {
public:
  /** Base defaults, no effects, no linked layer; the processor always passes level 0. */
  explicit AdjustmentLayer(uint64_t level = 0);
  /** Base copy with each effect replaced by its clone, in order; no linked layer. */
  AdjustmentLayer(const AdjustmentLayer& other);

  /** The first effect whose dirty flag is set marks the layer dirty. */
  bool isDirty() override;
  int layerType() const override { return kAdjustmentLayerType; }
  IBaseLayerPtr clone() const override;
  /** Asks each effect to release its caches. */
  void releaseCaches() override;

  /** Appends e and marks the layer dirty; the lens-correction effect also marks the linked
   *  image layer dirty, since it is applied while that layer renders. */
  void addEffect(const EffectPtr& effect);
  const std::vector<EffectPtr>& effects() const { return effects_; }
  /** Empties the effect list (the processor, after its single render). */
  void clearEffects() { effects_.clear(); }
  EffectPtr firstEffect() const { return effects_.empty() ? nullptr : effects_.front(); }
  bool hasEffects() const { return !effects_.empty(); }
  /** The first effect with this identifier, or empty. */
  EffectPtr findEffect(const std::string& id) const;
  /** Exactly one effect, the lens correction. */
  bool isLensCorrectionLayer() const;

  /** Sets a parameter of the effect `id` by name; false when the layer has no such effect or
   *  the effect no such parameter. A change marks the effect (and so the layer) dirty. */
  bool setEffectParameter(const std::string& id, const std::string& name, float value);

  /** The image layer below. Held weakly: that layer holds this one when it is the
   *  lens-correction layer, and the stack owns both. */
  IBaseLayerPtr linkedLayer() const override { return linkedLayer_.lock(); }
  void setLinkedLayer(const IBaseLayerPtr& layer) override { linkedLayer_ = layer; }

private:
  std::vector<EffectPtr> effects_;
  std::weak_ptr<IBaseLayer> linkedLayer_;
};

using AdjustmentLayerPtr = std::shared_ptr<AdjustmentLayer>;

}  // namespace xkral
