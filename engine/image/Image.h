#pragma once
// An opened photo: a thin object over the image source that delivers its pixels. An engine
// handle holds one `Image` by shared pointer; every operation may be called from any thread.
#include <cstdint>
#include <memory>

#include "engine/image/AffineTransform.h"
#include "engine/image/ImageData.h"
#include "engine/image/ImageMetadata.h"
#include "engine/image/ImageSource.h"

namespace xkral {

class IImage {
public:
  virtual ~IImage() = default;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual _Rect_int bounds() const = 0;
  virtual _Size_int size() const = 0;
};

/** Size and bounds are those of the source's full-size picture. */
class BaseImage : public IImage {
public:
  explicit BaseImage(IImageSourcePtr source);

  int32_t width() const override;
  int32_t height() const override;
  _Rect_int bounds() const override;
  _Size_int size() const override;

  const IImageSourcePtr& source() const { return source_; }

protected:
  IImageSourcePtr source_;
};

class Image : public BaseImage {
public:
  using BaseImage::BaseImage;

  /** kWholeImage at kNativeSize: the source's own full-size buffer (copy it before changing
   *  pixels); otherwise a new buffer of rect resampled to size (smooth). Empty when the source
   *  has nothing to deliver. While the full-size picture is still being made, a cancel of the
   *  task group the caller works in (a stop) ends the wait for it with WorkCancelled. */
  ImageRGBPtr getImage(_Size_int size, _Rect_int rect) const;
  /** The full-size picture, as getImage(kNativeSize, kWholeImage) gives it, or empty once
   *  stopped() answers true while the source still makes it. */
  ImageRGBPtr getFullImageUnlessStopped(const std::function<bool()>& stopped) const {
    return source_->getFullImageUnlessStopped(stopped);
  }
  /** Fast preview path: rect of the rendition the source holds now, resampled into a new
   *  buffer of size; never waits for a full development. Empty when nothing is held. */
  ImageRGBPtr getResampled(_Size_int size, _Rect_int rect) const;
  /** Warps the full-size picture into region of target (see warpImage); false, with target
   *  untouched, when there is no target or the source has nothing to deliver. */
  bool warpRegion(const ImageRGBPtr& target, _Rect_float rect, const AffineTransform2D& transform,
                  _Rect_int region) const;

  /** The faces of the source; blocks until its detection has run (see ImageSource::faceLandmarks). */
  FaceLandmarkResult faceLandmarks() const;
  /** The same, or nothing when stopped() answers true while another thread's detection is
   *  waited for (see ImageSource::faceLandmarksUnlessStopped). */
  std::optional<FaceLandmarkResult> faceLandmarksUnlessStopped(const std::function<bool()>& stopped) const;
  /** The faces when they are known already (see ImageSource::faceLandmarksIfKnown). */
  std::optional<FaceLandmarkResult> faceLandmarksIfKnown() const;
  /** At least one face was found. */
  bool hasFaces() const;
  /** The same photo with its faces taken to be none: faceLandmarks() answers at once with no
   *  faces (in the picture's full size). For a render that is kept only when the detection
   *  finds no faces, so it need not wait for it. */
  std::shared_ptr<Image> withNoFaces() const;

  ImageMetadataPtr metadata() const;
  int32_t colourSpace() const;
  void addRenderListener(const RenderListener& listener) const;

private:
  bool noFaces_ = false;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace xkral
