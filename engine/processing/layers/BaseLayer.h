#pragma once
// State and rules shared by every layer: render settings, strength, dirty and visibility.
#include <cstdint>
#include <memory>

#include "engine/image/ImageData.h"
#include "engine/effects/ImageTransformSettings.h"
#include "engine/processing/cache/MaskComputeUnit.h"
#include "engine/processing/layers/IBaseLayer.h"

namespace xkral {

class BaseLayer : public IBaseLayer {
public:
  BaseLayer() = default;
  /** Every field copied; the mask unit shared. */
  BaseLayer(const BaseLayer&) = default;
  BaseLayer& operator=(const BaseLayer&) = delete;

  /** New settings replace the held ones and mark the layer dirty; a mask unit gets a copy
   *  without the transform (kind 0, variant cleared). */
  void setRenderSettings(const ImageTransformSettings& settings) override;
  /** Strength not exactly 1, blend mode not 0, a pending strength change, or an enabled mask. */
  bool needsRender() const override;
  bool isDirty() override { return dirty_; }
  void releaseCaches() override {}

  /** Clamped to 0..1 (NaN passes). A nearly equal value changes nothing; moving away from 1
   *  or between values below 1 marks a strength change, returning to exactly 1 marks the
   *  layer dirty. */
  void setStrength(float strength);

  float strength() const { return strength_; }
  float secondOpacity() const { return secondOpacity_; }
  uint64_t level() const { return level_; }
  int32_t blendMode() const { return blendMode_; }
  bool isVisible() const { return visible_; }
  bool isMaskEnabled() const { return maskEnabled_; }
  bool strengthChanged() const { return strengthChanged_; }
  bool isIsolated() const { return isolated_[0] != 0 || isolated_[1] != 0; }
  void setDirty(bool dirty) { dirty_ = dirty; }
  void clearStrengthChanged() { strengthChanged_ = false; }

  bool hasMask() const { return bool(mask_); }
  const MaskComputeUnitPtr& maskUnit() const { return mask_; }
  /** The mask unit's render mask; empty without a mask unit. */
  MaskImagePtr maskImage() const;
  /** A copy of the held settings. */
  ImageTransformSettings transformSettings() const { return transformSettings_; }

  /** The layer this one is linked with by the processor (the image layer below an adjustment
   *  layer; the lens-correction layer above an image layer), or empty. */
  virtual IBaseLayerPtr linkedLayer() const { return nullptr; }
  virtual void setLinkedLayer(const IBaseLayerPtr& layer) { (void)layer; }

protected:
  explicit BaseLayer(uint64_t level) : level_(level) {}

  ImageTransformSettings transformSettings_;
  MaskComputeUnitPtr mask_;
  int32_t blendMode_ = 0;       // only 0 is composed
  uint8_t isolated_[2] = {0, 0};  // nothing sets them
  bool strengthChanged_ = false;
  bool dirty_ = true;
  bool maskEnabled_ = true;
  bool visible_ = true;
  float strength_ = 1.0f;
  uint64_t level_ = 0;
  float secondOpacity_ = 1.0f;
};

/** Every layer of a stack is a BaseLayer: the stack only builds layers of this family. */
inline BaseLayer& asBase(const IBaseLayerPtr& layer) { return static_cast<BaseLayer&>(*layer); }

}  // namespace xkral
