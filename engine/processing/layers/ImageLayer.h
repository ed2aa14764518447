#pragma once
// The bottom layer of a stack: the opened photo, rendered through its compute unit, with the
// lens correction of a linked adjustment layer applied once per cached picture.
#include <memory>

#include "engine/image/Image.h"
#include "engine/image/ImageSource.h"
#include "engine/processing/cache/ImageComputeUnit.h"
#include "engine/processing/layers/BaseLayer.h"

namespace xkral {

class ImageLayer : public BaseLayer {
public:
  /** Base defaults, a new compute unit over image, every cache and override empty. */
  explicit ImageLayer(ImagePtr image);
  /** Base copy; a compute unit copied from the other's (sharing image and pictures);
   *  overrides, caches and linked layer empty. */
  ImageLayer(const ImageLayer& other);

  /** The base rule, then the compute unit; caches whose unit picture was dropped go too, and
   *  an active linked lens correction then marks a strength change and the layer dirty. */
  void setRenderSettings(const ImageTransformSettings& settings) override;
  /** The base rule, or a mask exists. */
  bool needsRender() const override;
  int layerType() const override { return kImageLayerType; }
  IBaseLayerPtr clone() const override;
  /** Drops the cached pictures and the compute unit's pictures and image. */
  void releaseCaches() override;

  /** The unit's render image, with the linked lens correction applied once when it is active. */
  ImageRGBPtr getRenderImage();
  /** The render image for a render that may write into it. A picture the lens correction made
   *  is held by nobody else: it is handed over (owned true) and the cache lets it go, so a
   *  later demand corrects again. The unit's picture, which the photo shares, is given as
   *  getRenderImage gives it (owned false). */
  ImageRGBPtr takeRenderImage(bool& owned);
  /** The same for the unit's thumbnail. */
  ImageRGBPtr getThumbnail();

  /** The override when set, else the compute unit's render mask / mask thumbnail. */
  MaskImagePtr mask() const;
  MaskImagePtr thumbnailMask();
  void setMask(MaskImagePtr mask) { maskOverride_ = std::move(mask); }
  void setThumbnailMask(MaskImagePtr mask) { thumbnailMaskOverride_ = std::move(mask); }

  /** The compute unit's image (empty after releaseCaches). */
  ImagePtr image() const;
  const ImageComputeUnitPtr& computeUnit() const { return computeUnit_; }
  /** Hands the listener to the image, which keeps it while it develops. */
  void addRenderListener(const RenderListener& listener) const;

  /** The lens-correction adjustment layer above, or empty. */
  IBaseLayerPtr linkedLayer() const override { return linkedLayer_; }
  void setLinkedLayer(const IBaseLayerPtr& layer) override { linkedLayer_ = layer; }

private:
  ImageRGBPtr applyLinkedEffect(const ImageRGBPtr& picture, MaskImagePtr& maskOverride) const;

  ImageComputeUnitPtr computeUnit_;
  IBaseLayerPtr linkedLayer_;
  MaskImagePtr maskOverride_;
  MaskImagePtr thumbnailMaskOverride_;
  ImageRGBPtr cachedRenderImage_;
  bool renderImageOwned_ = false;  // cachedRenderImage_ is the lens correction's own picture
  ImageRGBPtr cachedThumbnail_;
};

using ImageLayerPtr = std::shared_ptr<ImageLayer>;

}  // namespace xkral
