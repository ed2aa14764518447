#pragma once
// The layer stack of one processing run and its single render.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/AffineTransform.h"
#include "engine/image/Image.h"
#include "engine/image/ImageData.h"
#include "engine/processing/Presets.h"
#include "engine/processing/layers/AdjustmentLayer.h"
#include "engine/processing/layers/ImageLayer.h"
#include "engine/processing/render/LayerStackRenderer.h"

namespace xkral {

/** Holds the layers (bottom first), prepares the renderer's request and takes its result.
 *  Single use: after its render the image layer's caches and image are released. */
class ImageProcessor {
public:
  ImageProcessor();
  ImageProcessor(const ImageProcessor&) = delete;
  ImageProcessor& operator=(const ImageProcessor&) = delete;

  /** A new image layer over image, added to the stack. */
  ImageLayerPtr addImageLayer(const ImagePtr& image);
  /** A new adjustment layer of level 0, added to the stack. */
  AdjustmentLayerPtr addAdjustmentLayer();
  /** The layer of preset 1 to 4 (see Presets.h) over source; false, adding nothing, for any
   *  other number. */
  bool addPreset(int preset, const ImagePtr& source);
  /** One adjustment layer with the effects of records; false (no layer) for a null list. The
   *  layer stays even when none of its effects could be made. */
  bool addPresetLayer(const PresetRecordList* records, const ImagePtr& source);
  /** setStrength of the adjustment layer at position; other layers and positions out of the
   *  stack are left alone. */
  void setLayerStrength(int position, float strength);

  /** Renders the whole source (sourceSize) at outputSize. True when a result was stored;
   *  false when the preparation failed, the render was stopped or aborted, or anything was
   *  thrown (logged, not passed on). */
  bool render(_Size_int sourceSize, _Size_int outputSize);
  /** The picture of the last successful render; empty otherwise (never the unprocessed one). */
  ImageRGBPtr getResult() const { return result_; }

  void setStepImageSize(_Size_int size) { stepImageSize_ = size; }
  /** A flag whose holder may end the render between its operations (render() then returns
   *  false); without one the render has a flag of its own that nobody sets. */
  void setAbortFlag(std::shared_ptr<AbortFlag> flag) { abortFlag_ = std::move(flag); }
  void setCompositingEnabled(bool enabled) { compositingEnabled_ = enabled; }

  const std::vector<IBaseLayerPtr>& layers() const { return layers_; }
  /** The layer at a zero-based position, empty outside the stack. */
  IBaseLayerPtr layerAt(int position) const;
  /** The image of the first layer when it is an image layer, else empty. */
  ImagePtr firstImage() const;
  _Size_int sourceSize() const { return sourceSize_; }
  /** Thumbnail size of the render: a quarter of the base width, at most 120, with its aspect;
   *  the base is the crop (flag set and a crop present) or the source size. */
  _Size_int thumbnailSize(bool useCrop) const;
  const LayerStackRenderer& renderer() const { return renderer_; }

private:
  void addLayer(const IBaseLayerPtr& layer);
  void relinkLayers();
  bool prepareRender(RenderRequest& request);
  std::vector<IBaseLayerPtr> collectVisibleLayers(const RenderRequest& request);
  bool executeRequest(RenderRequest& request);
  void releaseRenderState();
  std::function<void()> renderCallback() const { return {}; }

  std::vector<IBaseLayerPtr> layers_;
  CropRotation cropRotation_;
  _Size_int sourceSize_{0, 0};
  LayerStackRenderer renderer_;
  ImageRGBPtr output_;
  ImageRGBPtr result_;
  std::vector<IBaseLayerPtr> renderLayers_;
  std::shared_ptr<AbortFlag> abortFlag_;
  int32_t settingsTag_ = 1;
  /** Handed to every image layer as its render listener; nothing calls it. */
  std::shared_ptr<std::function<std::function<void()>()>> renderCallbackProvider_;
  _Size_int stepImageSize_{0, 0};
  bool compositingEnabled_ = false;
};

}  // namespace xkral
