// The opened photo: every operation asks the image source.
#include "engine/image/Image.h"

#include <future>
#include <utility>

#include <tbb/task.h>

#include "engine/image/Warp.h"
#include "engine/core/EngineError.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// Whether the task group the asker works in (a render's, which a stop cancels) is cancelled.
bool askerStopped() {
  tbb::task_group_context* work = tbb::task::current_context();
  return work && work->is_group_execution_cancelled();
}

}  // namespace

BaseImage::BaseImage(IImageSourcePtr source) : source_(std::move(source)) {
  if (!source_) throw EngineError("image/image", "an image needs a source");
}

int32_t BaseImage::width() const { return size().width; }
int32_t BaseImage::height() const { return size().height; }
_Rect_int BaseImage::bounds() const { return _Rect_int{0, 0, width(), height()}; }
_Size_int BaseImage::size() const { return source_->size(); }

ImageRGBPtr Image::getImage(_Size_int size, _Rect_int rect) const {
  if (isWholeImage(rect) && isNativeSize(size)) {
    // A RAW photo's complete development may still run (an enlarged preview warps the full
    // picture): a stop of the asker's work ends the wait, as it ends the render.
    ImageRGBPtr full = source_->getFullImageUnlessStopped(askerStopped);
    if (!full && askerStopped()) throw WorkCancelled();
    return full;
  }
  return source_->getScaledImage(size, rect, true);
}

ImageRGBPtr Image::getResampled(_Size_int size, _Rect_int rect) const {
  const ImageRGBPtr rendition = source_->getImage();
  if (!rendition) return nullptr;
  // At the rendition's own size and over all of it the picture is shared, not copied: it is
  // read, never written, by those who render it.
  const _Rect_int mapped = source_->mapRect(rect);
  if (sameSize(size, rendition->size()) && (isWholeImage(mapped) || sameRect(mapped, rendition->bounds())))
    return rendition;
  ImageRGBPtr out;
  rendition->resampleInto(out, size, mapped);
  return out;
}

bool Image::warpRegion(const ImageRGBPtr& target, _Rect_float rect, const AffineTransform2D& transform,
                       _Rect_int region) const {
  if (!target) return false;
  const ImageRGBPtr full = getImage(kNativeSize, kWholeImage);
  if (!full) return false;
  warpImage(*full, target, rect, transform, region);
  return true;
}

FaceLandmarkResult Image::faceLandmarks() const {
  if (noFaces_) return FaceLandmarkResult{FaceList{}, size()};
  // Every source of the engine is an ImageSource (the RAW source derives from it).
  const auto* source = dynamic_cast<const ImageSource*>(source_.get());
  if (!source) throw std::future_error(std::future_errc::no_state);
  return source->faceLandmarks();
}

std::optional<FaceLandmarkResult> Image::faceLandmarksUnlessStopped(const std::function<bool()>& stopped) const {
  if (noFaces_) return FaceLandmarkResult{FaceList{}, size()};
  const auto* source = dynamic_cast<const ImageSource*>(source_.get());
  if (!source) throw std::future_error(std::future_errc::no_state);
  return source->faceLandmarksUnlessStopped(stopped);
}

std::optional<FaceLandmarkResult> Image::faceLandmarksIfKnown() const {
  if (noFaces_) return FaceLandmarkResult{FaceList{}, size()};
  const auto* source = dynamic_cast<const ImageSource*>(source_.get());
  if (!source) return std::nullopt;
  return source->faceLandmarksIfKnown();
}

bool Image::hasFaces() const { return !faceLandmarks().faces.empty(); }

std::shared_ptr<Image> Image::withNoFaces() const {
  auto view = std::make_shared<Image>(source_);
  view->noFaces_ = true;
  return view;
}

ImageMetadataPtr Image::metadata() const { return source_->metadata(); }

int32_t Image::colourSpace() const { return source_->colourSpace(); }

void Image::addRenderListener(const RenderListener& listener) const { source_->addRenderListener(listener); }

}  // namespace xkral
