// The RAW image source: what it is asked is answered by its development.
#include "engine/raw/ImageSourceRaw.h"

#include "engine/raw/RawDevelopment.h"

namespace xkral {

ImageSourceRaw::ImageSourceRaw(const std::string& path, uint32_t flags, std::shared_ptr<bool> cancel)
    : development_(std::make_shared<Development>(path, flags, std::move(cancel), this)) {
  colourSpace_ = kColourSpaceNone;
  development_->open();
  startDetections();
}

ImageSourceRaw::~ImageSourceRaw() { development_->close(); }

int32_t ImageSourceRaw::status() const { return development_->status(); }

ImageRGBPtr ImageSourceRaw::getImage() const { return development_->getImage(); }

_Rect_int ImageSourceRaw::mapRect(_Rect_int rect) const { return development_->mapRect(rect); }

ImageRGBPtr ImageSourceRaw::getScaledImage(_Size_int size, _Rect_int rect, bool smooth) const {
  const ImageRGBPtr full = getFullImage();
  if (!full) return nullptr;
  return full->resized(size, rect, smooth);
}

ImageRGBPtr ImageSourceRaw::getFullImage() const { return development_->getFullImage(); }

ImageRGBPtr ImageSourceRaw::getFullImageUnlessStopped(const std::function<bool()>& stopped) const {
  return development_->getFullImageUnlessStopped(stopped);
}

int32_t ImageSourceRaw::colourSpace() const { return development_->colourSpace(); }

ImageMetadataPtr ImageSourceRaw::metadata() const { return development_->metadata(); }

_Size_int ImageSourceRaw::size() const { return development_->size(); }

void ImageSourceRaw::addRenderListener(const RenderListener& listener) { development_->addRenderListener(listener); }

void ImageSourceRaw::waitForFullImage() { development_->waitForFullImage(); }

ImageMetadataPtr ImageSourceRaw::metadataWhenReady() { return development_->metadataWhenReady(); }

int32_t ImageSourceRaw::imageStage() const { return development_->imageStage(); }

ImageRGBPtr ImageSourceRaw::passThrough(const ImageRGBPtr& image) const { return development_->passThrough(image); }

void ImageSourceRaw::ensureImage() { development_->waitForFirstPicture(); }

void ImageSourceRaw::startFaceDetection() {
  // The task runs on the asker's thread and holds the development it reads.
  setFaceDetection([development = development_] { return development->detectFaces(); });
}

}  // namespace xkral
