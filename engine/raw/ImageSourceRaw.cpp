// The RAW image source.
#include "engine/raw/ImageSourceRaw.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include <libraw/libraw.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "engine/camera/DngDefaultCrop.h"
#include "engine/camera/DngFileInfo.h"
#include "engine/parallel/Parallel.h"
#include "engine/processing/core/Log.h"
#include "engine/processing/core/PreviewRenders.h"
#include "engine/raw/ImageReader.h"
#include "engine/raw/LibRawCopy.h"
#include "engine/raw/RawColor.h"
#include "engine/raw/RawDetections.h"
#include "engine/raw/SensorCrop.h"
#include "engine/raw/ThumbnailDevelopment.h"

namespace xkral {

namespace {
constexpr int64_t kLibRawBufferLimit = 262144000;
// Below this width the reduced pass saves nothing worth a second development.
constexpr int32_t kReducedMinimumWidth = 1600;
// An embedded preview this wide fills a screen-wide window, whatever the sensor size.
constexpr int32_t kEmbeddedStageWidth = 1440;
// The camera's preview may frame a little more or less than the development rectangle.
constexpr double kEmbeddedAspectTolerance = 0.02;
// After the first picture the preview asked for next usually begins within this time; the
// complete development waits that long for it, then while it renders, at most kMostYield.
constexpr auto kPreviewGrace = std::chrono::milliseconds(250);
constexpr auto kMostYield = std::chrono::seconds(3);

std::atomic<bool>& completeDevelopmentFails() {
  static std::atomic<bool> fails{false};
  return fails;
}
}  // namespace

bool ImageSourceRaw::embeddedPreviewFits(_Size_int preview, _Size_int picture) {
  if (preview.width <= 0 || preview.height <= 0 || picture.width <= 0 || picture.height <= 0) return false;
  const _Size_int reduced = reducedSize(_Rect_int{0, 0, picture.width, picture.height});
  if (preview.width < std::min(kEmbeddedStageWidth, std::max(reduced.width, 1))) return false;
  const double aspect = double(preview.width) / preview.height, wanted = double(picture.width) / picture.height;
  return std::abs(aspect - wanted) <= wanted * kEmbeddedAspectTolerance;
}

_Size_int ImageSourceRaw::reducedSize(_Rect_int development) {
  if (development.width < kReducedMinimumWidth) return _Size_int{0, 0};
  return _Size_int{development.width / 2, development.height / 2};
}

ImageSourceRaw::ImageSourceRaw(const std::string& path, uint32_t flags, std::shared_ptr<bool> cancel)
    : path_(path), flags_(flags), cancel_(cancel ? std::move(cancel) : std::make_shared<bool>(false)) {
  rawCancel_ = std::make_shared<std::shared_ptr<bool>>(cancel_);
  auto record = std::make_shared<ImageMetadata>();
  record->cameraRaw = true;
  metadata_ = record;
  colourSpace_ = kColourSpaceNone;
  {
    auto probe = std::make_unique<LibRaw>(0);
    if (probe->open_file(path.c_str(), kLibRawBufferLimit) == LIBRAW_SUCCESS) {
      fullSize_ = rawOutputSize(*probe);
      early_ = earlyPictureSize(*probe);
      decoding_ = std::async(std::launch::async, [this] { decode(); });
      waitUntil(true);
    } else {
      finish(kImageError);
    }
  }
  startDetections();
}

ImageSourceRaw::~ImageSourceRaw() {
  {
    // The flag stops the serial steps; cancelling the development's task group stops every
    // parallel loop inside it (the block-matching denoise among them) at its next task, so a
    // close never waits for a development nobody will see.
    std::lock_guard<std::mutex> lock(mutex_);
    *cancel_ = true;
    closing_ = true;
    if (development_) development_->cancel_group_execution();
  }
  wakePreviewWaits();
  if (decoding_.valid()) decoding_.wait();
}

bool ImageSourceRaw::developCancellably(_Size_int size, _Rect_int rect) {
  tbb::task_group_context context;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (*cancel_ || paused_) return false;
    development_ = &context;
  }
  struct Release {
    ImageSourceRaw& self;
    ~Release() {
      std::lock_guard<std::mutex> lock(self.mutex_);
      self.development_ = nullptr;
    }
  } release{*this};
  bool developed = false;
  // The full development yields the pool to the previews rendered from the first picture
  // meanwhile; with nothing else to do the workers all come to it.
  tbb::task_arena background(tbb::task_arena::automatic, 1, tbb::task_arena::priority::low);
  try {
    background.execute([&] {
      tbb::task_group group(context);
      group.run_and_wait([&] { developed = developImage(size, rect, kStageComplete); });
    });
  } catch (const WorkCancelled&) {
    // Paused by a stop, or the source closes: either way nothing was developed.
    developed = false;
  }
  return developed && !rawCancelled(rawCancel_);
}

bool ImageSourceRaw::waitToResume() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return closing_ || *cancel_ || !paused_; });
  return !closing_ && !*cancel_;
}

_Size_int ImageSourceRaw::earlyPictureSize(LibRaw& probe) const {
  // A file too small for its frame has lost its sensor data: it fails before any picture.
  if ((flags_ & kOpenAutoDetections) == 0 || fileTooSmallForFrame(path_, probe)) return _Size_int{0, 0};
  const auto& sizes = probe.imgdata.sizes;
  _Size_int size = fullSize_;
  if (isDngFile(path_)) {
    // The development rectangle is the DNG default crop when there is one, as in the open.
    try {
      _Rect_int crop{0, 0, 0, 0};
      readDngDefaultCrop(crop, path_);
      const _Rect_int turned = turnedCrop(crop, sizes.flip, sizes.width, sizes.height);
      if (!isEmptyRect(turned)) size = _Size_int{turned.width, turned.height};
    } catch (...) {
    }
  }
  if (reducedSize(_Rect_int{0, 0, size.width, size.height}).width <= 0) return _Size_int{0, 0};
  return size;
}

namespace {

// The first picture is what the open waits for: made at normal priority whatever runs beside.
template <class F>
auto inForeground(F&& make) {
  tbb::task_arena foreground(tbb::task_arena::automatic, 1, tbb::task_arena::priority::normal);
  return foreground.execute(std::forward<F>(make));
}

}  // namespace

void ImageSourceRaw::decode() {
  // Past its first picture the open is background work (LibRaw's preparation, the raster, the
  // complete development): its loops yield the workers to the previews rendered meanwhile.
  tbb::task_arena background(tbb::task_arena::automatic, 1, tbb::task_arena::priority::low);
  background.execute([this] { decodeInBackground(); });
}

void ImageSourceRaw::decodeInBackground() {
  try {
    raw_ = std::make_shared<RawImageLibRaw>(rawCancel_);
    bool heldEarly = false;
    if (early_.width > 0 && (flags_ & kOpenColourDevelop) != 0) {
      // The camera's own rendering is decoded for the detections anyway: when it fits, it is
      // the first picture before the sensor data is unpacked (the longest step of the open).
      // The unpack waits for it: run beside the first previews, the unpack and LibRaw's
      // preparation slow a preview asked for right after the open.
      raw_->embeddedPreviewFuture = startEmbeddedPreview(path_, *rawCancel_);
      heldEarly = holdEmbeddedPreview(early_);
      if (heldEarly) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          fullSize_ = early_;
        }
        yieldToPreviews(true);
      }
      throwIfRawCancelled(rawCancel_);
    }
    if (!heldEarly && (flags_ & kOpenColourDevelop) != 0) {
      // Without the camera's rendering the first picture is the sensor data binned straight
      // from LibRaw's unpack, before the data is prepared for the complete development.
      raw_->onUnpacked = [this, &heldEarly](LibRaw& raw, _Rect_int development) {
        const _Size_int reduced = reducedSize(development);
        if (reduced.width <= 0 || reduced.height <= 0) return;
        // A camera rendering makes the first picture, or sets the exposure the binned one
        // would lack: that picture waits for the open.
        if (const ImageRGBPtr preview = raw_->embeddedPreview(); preview && !preview->empty()) return;
        ImageRGBPtr first = inForeground([&] {
          return developBinnedSensorData(raw, raw_->colour, raw_->channelMultipliers, raw_->whitePoint, development,
                                         reduced);
        });
        if (!first || rawCancelled(rawCancel_)) return;
        first->stage = kStageReduced;
        // The size the open will find, known with the first picture.
        _Size_int size{development.width, development.height};
        const double aspect = raw.imgdata.sizes.pixel_aspect;
        if (aspect > 0 && aspect < 1) size.height = int32_t(size.height / aspect + 0.5);
        else if (aspect > 1) size.width = int32_t(size.width * aspect + 0.5);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          fullSize_ = size;
        }
        setHeld(std::move(first));
        heldEarly = true;
        // LibRaw's preparation of the data for the complete development comes next.
        yieldToPreviews(true);
      };
    }
    raw_->open(path_, (flags_ & kOpenAutoDetections) != 0, true);
    raw_->onUnpacked = nullptr;
    const _Rect_int rect = raw_->developmentRect();
    // The picture is the development rectangle (the DNG crop included), widened or heightened
    // by a pixel aspect other than 1.
    _Size_int size{rect.width, rect.height};
    const double aspect = raw_->pixelAspect;
    if (aspect > 0 && aspect < 1) size.height = int32_t(size.height / aspect + 0.5);
    else if (aspect > 1) size.width = int32_t(size.width * aspect + 0.5);
    auto record = std::make_shared<ImageMetadata>(raw_->exif, raw_->exif.exifData);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (metadata_) record->passThrough = metadata_->passThrough;
      metadata_ = record;
      // The camera's rendering already has the geometry the distortion estimate aims for.
      cameraRecord_ = std::make_shared<ImageMetadata>(*record);
      cameraRecord_->autoDistortion.reset();
      fullSize_ = size;
      colour_ = raw_->colour;
      metadataReady_ = true;
    }
    changed_.notify_all();
    throwIfRawCancelled(rawCancel_);

    const _Size_int reduced = reducedSize(rect);
    if (reduced.width > 0 && reduced.height > 0) {
      // The camera's own rendering, already decoded for the detections, is the quickest first
      // picture; without one big enough the sensor data is binned.
      const bool first = !heldEarly;
      if (first && !holdEmbeddedPreview(size) &&
          !inForeground([&] { return developImage(reduced, rect, kStageReduced); }))
        return finish(kImageCancelled);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        firstImageReady_ = true;
      }
      changed_.notify_all();
      yieldToPreviews(first);
    }
    // A stop of the only run waiting for the complete picture pauses its development; the
    // next one to want it starts it again (the raster is kept, the development only reads it).
    while (!developCancellably(size, rect)) {
      if (rawCancelled(rawCancel_) || !waitToResume()) return finish(kImageCancelled);
      log::info("RAW development of " + path_ + " resumes");
    }
    finish(kImageOk);
  } catch (const char* text) {
    log::info("RAW development of " + path_ + " stopped: " + text);
    finish(rawCancelled(rawCancel_) ? kImageCancelled : kImageError);
  } catch (const std::exception& e) {
    log::info("RAW development of " + path_ + " failed: " + e.what());
    finish(rawCancelled(rawCancel_) ? kImageCancelled : kImageError);
  } catch (...) {
    log::info("RAW development of " + path_ + " failed");
    finish(kImageError);
  }
}

bool ImageSourceRaw::developImage(_Size_int size, _Rect_int rect, int32_t stage) {
  if (stage == kStageComplete && completeDevelopmentFails()) throw "error";
  ImageRGBPtr target = ImageRGB::create(size, kColourSpaceWorking);
  raw_->getImage(rect, *target, (flags_ & kOpenRawDenoise) != 0 && stage == kStageComplete,
                 (flags_ & kOpenRawDenoiseFilter) != 0, (flags_ & kOpenRawStructure) != 0 && stage == kStageComplete,
                 raw_->exif.autoDistortion);
  if (rawCancelled(rawCancel_)) return false;
  if ((flags_ & kOpenColourDevelop) != 0) {
    HighlightsBase state;
    state.temperature = raw_->exif.temperature;
    state.tint = raw_->exif.tint;
    developRawColor(state, *target, raw_->colour, raw_->exif.autoTone);
  }
  target->colourSpace = kColourSpaceWorking;
  target->stage = stage;
  if (stage == kStageComplete) {
    // A development cut short is never held as the complete picture.
    std::lock_guard<std::mutex> lock(mutex_);
    if (development_ && development_->is_group_execution_cancelled()) return false;
  }
  setHeld(std::move(target));
  if (stage == kStageComplete) facesForCompletePicture();
  return true;
}

bool ImageSourceRaw::holdEmbeddedPreview(_Size_int size) {
  // Only a colour-developed source holds rendered pictures; otherwise passThrough would
  // develop the camera's rendering a second time.
  if ((flags_ & kOpenColourDevelop) == 0) return false;
  const ImageRGBPtr preview = raw_->embeddedPreview();
  if (!preview || preview->empty() || preview->colourSpace != kColourSpaceWorking ||
      !embeddedPreviewFits(preview->size(), size))
    return false;
  // A copy of its own: the detections still read the preview while the stage tag changes.
  auto held = std::make_shared<ImageRGB>(*preview);
  held->stage = kStageReduced;
  setHeld(std::move(held), true);
  return true;
}

void ImageSourceRaw::yieldToPreviews(bool grace) {
  waitForPreviewRenders(grace ? std::chrono::steady_clock::duration(kPreviewGrace) : std::chrono::steady_clock::duration(0),
                        kMostYield, [this] { return completeWanted_.load() || rawCancelled(rawCancel_); });
  throwIfRawCancelled(rawCancel_, "cancel");
}

void ImageSourceRaw::wantComplete() const {
  if (completeWanted_.exchange(true)) return;
  wakePreviewWaits();
}

void ImageSourceRaw::setHeld(ImageRGBPtr image, bool cameraRendering) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = std::move(image);
    heldCameraRendering_ = cameraRendering;
    colourSpace_ = held_->colourSpace;
    firstImageReady_ = true;
  }
  changed_.notify_all();
}

void ImageSourceRaw::setCompleteDevelopmentFailsForTesting(bool fails) { completeDevelopmentFails() = fails; }

bool ImageSourceRaw::holdOrdinaryDecode() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before the first picture the front end tries the ordinary reader itself.
    if (closing_ || *cancel_ || !held_) return false;
  }
  // The sensor data is no longer needed, and the ordinary decode makes a picture of its own.
  raw_.reset();
  log::info("RAW development of " + path_ + " failed: the ordinary reader tries the file");
  const OpenResult ordinary = openWithMagick(path_);
  const ImageRGBPtr decoded =
      ordinary.status == kImageOk && ordinary.image ? ordinary.image->getImage(kNativeSize, kWholeImage) : nullptr;
  if (!decoded || decoded->empty()) return false;
  auto complete = std::make_shared<ImageRGB>(*decoded);
  complete->stage = kStageComplete;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return false;
    held_ = std::move(complete);
    heldCameraRendering_ = false;
    colourSpace_ = held_->colourSpace;
    fullSize_ = held_->size();
    // Developed by the ordinary reader: nothing is left for passThrough to develop.
    colour_.reset();
  }
  facesForCompletePicture();
  return true;
}

void ImageSourceRaw::finish(int32_t status) {
  if (status == kImageError && holdOrdinaryDecode()) status = kImageOk;
  bool closing = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    closing = closing_;
    if (status != kImageOk && held_ && !closing) {
      // The reduced picture stays visible, but nothing complete will come.
      auto withdrawn = std::make_shared<ImageRGB>(*held_);
      withdrawn->stage = kStageFailed;
      held_ = withdrawn;
    }
    metadataReady_ = firstImageReady_ = finished_ = true;
    listeners_.clear();
  }
  changed_.notify_all();
  // The development's scratch blocks stay in the heap once freed: the render that follows
  // takes its pictures from those pages instead of faulting fresh ones (an export gives them
  // back when it ends).
  raw_.reset();
}

bool ImageSourceRaw::waitUntil(bool firstImage) const {
  if (!firstImage) return waitForComplete({});
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return firstImageReady_; });
  return status_ == kImageOk;
}

bool ImageSourceRaw::waitForComplete(const std::function<bool()>& stopped) const {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return status_ == kImageOk;
  // A waiter wants the development: a paused one goes on.
  ++completeWaiters_;
  if (paused_) {
    paused_ = false;
    changed_.notify_all();
  }
  bool wasStopped = false;
  if (!stopped) {
    changed_.wait(lock, [&] { return finished_; });
  } else {
    // The stop is a flag nobody signals here: looked at every few milliseconds.
    while (!changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return finished_; }))
      if (stopped()) {
        wasStopped = true;
        break;
      }
  }
  --completeWaiters_;
  if (wasStopped && !finished_ && completeWaiters_ == 0) {
    // Nobody else wants the complete picture now: its development pauses at its next band.
    paused_ = true;
    if (development_) development_->cancel_group_execution();
  }
  return !wasStopped && status_ == kImageOk;
}

int32_t ImageSourceRaw::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ ? status_ : (held_ ? int32_t(kImageOk) : int32_t(kImageError));
}

ImageRGBPtr ImageSourceRaw::getImage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

_Rect_int ImageSourceRaw::scaledRect(_Rect_int rect, _Size_int held, _Size_int full) {
  if (isWholeImage(rect) || full.width <= 0 || full.height <= 0) return rect;
  const float sx = float(held.width) / float(full.width), sy = float(held.height) / float(full.height);
  // The sides are rounded: a truncated side would lose a pixel whenever the scale is not exact.
  return _Rect_int{int32_t(float(rect.x) * sx), int32_t(float(rect.y) * sy), int32_t(float(rect.width) * sx + 0.5f),
                   int32_t(float(rect.height) * sy + 0.5f)};
}

_Rect_int ImageSourceRaw::mapRect(_Rect_int rect) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_) return rect;
  return scaledRect(rect, held_->size(), fullSize_);
}

ImageRGBPtr ImageSourceRaw::getScaledImage(_Size_int size, _Rect_int rect, bool smooth) const {
  const ImageRGBPtr full = getFullImage();
  if (!full) return nullptr;
  return full->resized(size, rect, smooth);
}

ImageRGBPtr ImageSourceRaw::getFullImage() const {
  wantComplete();
  if (!waitUntil(false)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

ImageRGBPtr ImageSourceRaw::getFullImageUnlessStopped(const std::function<bool()>& stopped) const {
  wantComplete();
  if (!waitForComplete(stopped)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

int32_t ImageSourceRaw::colourSpace() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ ? held_->colourSpace : kColourSpaceNone;
}

ImageMetadataPtr ImageSourceRaw::metadata() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (heldCameraRendering_ && cameraRecord_) return cameraRecord_;
  return metadata_;
}

_Size_int ImageSourceRaw::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fullSize_;
}

void ImageSourceRaw::addRenderListener(const RenderListener& listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!finished_) listeners_.push_back(listener);
}

void ImageSourceRaw::waitForFullImage() {
  wantComplete();
  waitUntil(false);
}

ImageMetadataPtr ImageSourceRaw::metadataWhenReady() {
  wantComplete();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return metadataReady_; });
  return metadata_;
}

int32_t ImageSourceRaw::imageStage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ ? held_->stage : kStageFailed;
}

ImageRGBPtr ImageSourceRaw::passThrough(const ImageRGBPtr& image) const {
  std::shared_ptr<DCPData> colour;
  ImageMetadataPtr record;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    colour = colour_;
    record = metadata_;
  }
  if ((flags_ & kOpenColourDevelop) != 0 || !colour || !image || !record) return image;
  auto developed = ImageRGB::copyOf(*image);
  HighlightsBase state;
  state.temperature = record->temperature;
  state.tint = record->tint;
  developRawColor(state, *developed, colour, record->autoTone);
  return developed;
}

void ImageSourceRaw::ensureImage() { waitUntil(true); }

void ImageSourceRaw::startFaceDetection() {
  setFaceDetection([this] {
    FaceLandmarkResult result;
    ensureImage();
    ImageRGBPtr held;
    _Size_int size{0, 0};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held = held_;
      if (held && held->stage != kStageComplete && held->stage != kStageFailed) {
        // Found on the first picture: the complete one has its faces looked for again.
        facesOnFirstPicture_ = true;
        firstFacesSize_ = held->size();
      } else if (held && held->stage == kStageComplete && firstFacesSize_.width > 0 &&
                 firstFacesSize_.width < held->width) {
        // As large as the first picture was: the same faces are found, at the same cost.
        size = _Size_int{firstFacesSize_.width,
                         std::max(1, int32_t(std::lround(double(held->height) * firstFacesSize_.width / held->width)))};
      }
    }
    ImageRGBPtr image = passThrough(held);
    if (!image || image->stage == kStageFailed) return result;
    if (size.width > 0) image = image->resized(size, kWholeImage, true);
    result.imageSize = image->size();
    if (const FaceLandmarkDetector detector = faceLandmarkDetector()) result.faces = detector(image);
    return result;
  });
}

void ImageSourceRaw::facesForCompletePicture() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!facesOnFirstPicture_) return;
    facesOnFirstPicture_ = false;
  }
  // The first picture may frame, crop or turn the photo otherwise (the camera's own rendering
  // often does): its landmarks would land beside the features of the complete picture.
  startFaceDetection();
}

}  // namespace xkral
