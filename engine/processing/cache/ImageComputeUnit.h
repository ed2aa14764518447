#pragma once
// The pictures an image layer hands the renderer: the render image at the render's output
// size and a thumbnail at most 120 pixels wide, each computed on first demand and kept until
// settings arrive that differ from the held ones.
#include <memory>

#include "engine/image/Image.h"
#include "engine/image/ImageData.h"
#include "engine/effects/ImageTransformSettings.h"
#include "engine/processing/cache/MaskComputeUnit.h"

namespace xkral {

class ImageComputeUnit {
public:
  /** No pictures, default settings, no mask unit. */
  explicit ImageComputeUnit(ImagePtr image);
  /** Shares the image, the pictures and the mask unit; copies the settings. */
  ImageComputeUnit(const ImageComputeUnit&) = default;
  ImageComputeUnit& operator=(const ImageComputeUnit&) = delete;

  /** Settings that differ from the held ones drop both pictures. A kind other than 0 brings a
   *  mask unit of the image's size (which gets the settings too); kind 0 drops it. */
  void setSettings(const ImageTransformSettings& settings);
  const ImageTransformSettings& settings() const { return settings_; }

  /** render(unitThumbnailSize, unitSourceRect), made on first demand. */
  ImageRGBPtr thumbnail();
  /** render(outputSize, sourceRect), made on first demand. Untransformed reductions resample
   *  the source's current rendition; enlargements and crop rotations warp the full picture
   *  into a new image in the image's colour space. kind other than 0 throws EngineError
   *  "boost::bad_get". Empty when the image has nothing to deliver. */
  ImageRGBPtr renderImage();
  /** Whether a picture is held now (neither computes). */
  bool hasThumbnail() const { return bool(thumbnail_); }
  bool hasRenderImage() const { return bool(renderImage_); }

  /** The mask unit's thumbnail and render mask; empty without a mask unit. */
  MaskImagePtr maskThumbnail();
  MaskImagePtr maskImage() const;
  const MaskComputeUnitPtr& maskUnit() const { return maskUnit_; }

  /** Drops both pictures and the image: the unit is not used again afterwards. */
  void releaseAll();
  const ImagePtr& image() const { return image_; }

private:
  ImageRGBPtr render(_Size_int size, _Rect_float rect) const;

  ImagePtr image_;
  ImageRGBPtr thumbnail_;
  ImageRGBPtr renderImage_;
  ImageTransformSettings settings_;
  MaskComputeUnitPtr maskUnit_;
};

using ImageComputeUnitPtr = std::shared_ptr<ImageComputeUnit>;

}  // namespace xkral
