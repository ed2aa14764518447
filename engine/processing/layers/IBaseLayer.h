#pragma once
// A layer of a processing run's stack: the image layer at the bottom, adjustment layers with
// effect chains above it. Layers are made with make_shared of the concrete class and held
// through shared pointers to this interface.
#include <memory>

#include "engine/effects/ImageTransformSettings.h"

namespace xkral {

constexpr int kImageLayerType = 1;
constexpr int kAdjustmentLayerType = 2;

class IBaseLayer {
public:
  virtual ~IBaseLayer() = default;

  /** Settings of the coming render; settings equal to the held ones change nothing. */
  virtual void setRenderSettings(const ImageTransformSettings& settings) = 0;
  /** The layer must be composed (strength, blend mode, strength change or mask). */
  virtual bool needsRender() const = 0;
  /** The layer must be rendered again. */
  virtual bool isDirty() = 0;
  /** kImageLayerType or kAdjustmentLayerType. */
  virtual int layerType() const = 0;
  /** A new layer made by the copy rules of the concrete class. */
  virtual std::shared_ptr<IBaseLayer> clone() const = 0;
  /** Drops what the last render left in the layer. */
  virtual void releaseCaches() = 0;
};

using IBaseLayerPtr = std::shared_ptr<IBaseLayer>;

}  // namespace xkral
