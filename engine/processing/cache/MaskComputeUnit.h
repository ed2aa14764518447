#pragma once
// The constant mask of a layer whose settings ask for a transform, and its thumbnail.
#include <memory>

#include "engine/image/ImageData.h"
#include "engine/effects/ImageTransformSettings.h"

namespace xkral {

class MaskComputeUnit {
public:
  /** sourceMask: a plane of size with every value 1.0 (colour space 7). */
  explicit MaskComputeUnit(_Size_int size);

  /** New settings: pictures made for other settings are dropped. */
  void applySettings(const ImageTransformSettings& settings);
  const ImageTransformSettings& settings() const { return settings_; }

  /** sourceMask resized to the thumbnail size, made on first demand. Only the untransformed
   *  case is defined: any other throws EngineError "todo<<<<<<<<<<<". */
  MaskImagePtr thumbnail();
  /** Never computed: always empty. */
  MaskImagePtr renderMask() const { return renderMask_; }
  const MaskImagePtr& sourceMask() const { return sourceMask_; }

private:
  MaskImagePtr sourceMask_;
  MaskImagePtr thumbnail_;
  MaskImagePtr renderMask_;
  ImageTransformSettings settings_;
};

using MaskComputeUnitPtr = std::shared_ptr<MaskComputeUnit>;

}  // namespace xkral
