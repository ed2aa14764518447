// The RAW source's development: the probe, the decode on a thread of its own, the reduced
// and the complete developments, and the end every waiter is woken by.
#include "engine/raw/RawDevelopment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <libraw/libraw.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "engine/camera/DngDefaultCrop.h"
#include "engine/camera/DngFileInfo.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"
#include "engine/core/PreviewRenders.h"
#include "engine/core/EngineError.h"
#include "engine/io/ClearingLibRaw.h"
#include "engine/raw/ImageReader.h"
#include "engine/raw/LibRawCopy.h"
#include "engine/raw/RawColor.h"
#include "engine/raw/RawDetections.h"
#include "engine/raw/SensorCrop.h"
#include "engine/raw/ThumbnailDevelopment.h"

namespace xkral {

namespace {
constexpr int64_t kLibRawBufferLimit = 262144000;
// After the first picture the preview asked for next usually begins within this time; the
// complete development waits that long for it, then while it renders, at most kMostYield.
constexpr auto kPreviewGrace = std::chrono::milliseconds(250);
constexpr auto kMostYield = std::chrono::seconds(3);
// At the end of the process, the decodes of closed sources are given this long to see it.
constexpr auto kExitGrace = std::chrono::seconds(5);

std::atomic<bool>& completeDevelopmentFails() {
  static std::atomic<bool> fails{false};
  return fails;
}

std::atomic<bool>& endCopiesFail() {
  static std::atomic<bool> fails{false};
  return fails;
}

// The decodes running now. Never destroyed: a decode of a closed source may end while the
// process ends.
struct Underway {
  std::mutex mutex;
  std::condition_variable ended;
  int32_t count = 0;
};

Underway& underway() {
  static auto* running = new Underway;
  return *running;
}

// Made with the first decode, after the state it reads: at exit the decodes still running
// are waited for (a little) before what they use goes.
struct ExitWait {
  ~ExitWait() {
    Underway& u = underway();
    std::unique_lock<std::mutex> lock(u.mutex);
    u.ended.wait_for(lock, kExitGrace, [&] { return u.count == 0; });
  }
};

void countDecode(int32_t step) {
  Underway& u = underway();
  {
    std::lock_guard<std::mutex> lock(u.mutex);
    u.count += step;
  }
  if (step < 0) u.ended.notify_all();
}

// The log of a development's end; nothing it meets (no memory for the text) goes further.
void noteEnd(const char* what, const char* detail) noexcept {
  try {
    log::info(std::string(what) + detail);
  } catch (...) {
  }
}

// What a closed source holds that takes long to give back: the pages of a 60 MP picture and
// the camera profile's tables took the closing thread up to a few tenths of a second under load.
struct Leftovers {
  ImageRGBPtr picture;
  std::shared_ptr<DCPData> colour;
};

// Gives them back on a thread of its own; without a thread, here.
void releaseAside(Leftovers left) noexcept {
  if (!left.picture && !left.colour) return;
  try {
    std::thread([left = std::move(left)]() mutable { left = Leftovers{}; }).detach();
  } catch (...) {
  }
}

// The first picture is what the open waits for: made at normal priority whatever runs beside.
template <class F>
auto inForeground(F&& make) {
  tbb::task_arena foreground(tbb::task_arena::automatic, 1, tbb::task_arena::priority::normal);
  return foreground.execute(std::forward<F>(make));
}

}  // namespace

ImageSourceRaw::Development::Development(const std::string& path, uint32_t flags, std::shared_ptr<bool> cancel,
                                         ImageSourceRaw* owner)
    : path_(path),
      flags_(flags),
      cancel_(cancel ? std::move(cancel) : std::make_shared<bool>(false)),
      rawCancel_(std::make_shared<std::shared_ptr<bool>>(cancel_)),
      owner_(owner) {
  auto record = std::make_shared<ImageMetadata>();
  record->cameraRaw = true;
  metadata_ = record;
}

void ImageSourceRaw::Development::open() {
  // The sensor data of a file the decode would loop over for ever is never handed to LibRaw.
  if (!dngOpcodeListsFit(path_)) {
    log::info("sensor data of " + path_ + " refused: an opcode list claims more than it holds");
    return finish(kImageError);
  }
  {
    auto probe = std::make_unique<ClearingLibRaw>();
    if (probe->open_file(path_.c_str(), kLibRawBufferLimit) != LIBRAW_SUCCESS) return finish(kImageError);
    const _Size_int size = rawOutputSize(*probe);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fullSize_ = size;
    }
    early_ = earlyPictureSize(*probe);
  }
  static const ExitWait exitWait;
  countDecode(1);
  try {
    // The decode owns a share of what it uses: it ends by itself after a close.
    std::thread([self = shared_from_this()] { self->decode(); }).detach();
  } catch (const std::system_error&) {
    countDecode(-1);
    log::info("RAW development of " + path_ + " failed: no thread for it");
    return finish(kImageError);
  }
  waitForFirstPicture();
}

void ImageSourceRaw::Development::close() noexcept {
  {
    std::lock_guard<std::mutex> lock(ownerMutex_);
    owner_ = nullptr;
  }
  std::vector<RenderListener> listeners;
  Leftovers left;
  {
    // The flag stops the serial steps and LibRaw (its progress callback reads it); cancelling
    // the development's task group stops every parallel loop inside it (the block-matching
    // denoise among them) at its next task.
    std::lock_guard<std::mutex> lock(mutex_);
    *cancel_ = true;
    closing_ = true;
    if (context_) context_->cancel_group_execution();
    listeners.swap(listeners_);
    // Nobody reads the picture or the profile after the close. A decode under way drops
    // them as it ends; after its end the last share of this may go on the closing thread.
    if (finished_) left = Leftovers{std::move(held_), std::move(colour_)};
  }
  // A development paused by a stop sleeps until told.
  changed_.notify_all();
  wakePreviewWaits();
  releaseAside(std::move(left));
}

void ImageSourceRaw::Development::decode() noexcept {
  struct Ended {
    ~Ended() { countDecode(-1); }
  } ended;
  try {
    // Past its first picture the open is background work (LibRaw's preparation, the raster,
    // the complete development): its loops yield the workers to the previews rendered meanwhile.
    tbb::task_arena background(tbb::task_arena::automatic, 1, tbb::task_arena::priority::low);
    int32_t status = kImageError;
    background.execute([&] {
      try {
        status = decodeSteps();
      } catch (const std::exception& e) {
        noteEnd(isRawStop(e) ? "RAW development stopped: " : "RAW development failed: ", reportText(e).c_str());
        status = rawCancelled(rawCancel_) ? kImageCancelled : kImageError;
      } catch (...) {
        noteEnd("RAW development failed", "");
        status = kImageError;
      }
    });
    // Outside the handlers: the end's own work (the ordinary reader, a copy) may fail too.
    finish(status);
  } catch (...) {
    finish(kImageError);
  }
  // Closed meanwhile: the picture and the profile go with the decode, not with whoever drops
  // the last share.
  Leftovers left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) left = Leftovers{std::move(held_), std::move(colour_)};
  }
}

bool ImageSourceRaw::Development::developCancellably(_Size_int size, _Rect_int rect) {
  tbb::task_group_context context;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (*cancel_ || paused_) return false;
    context_ = &context;
  }
  struct Release {
    Development& self;
    ~Release() {
      std::lock_guard<std::mutex> lock(self.mutex_);
      self.context_ = nullptr;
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

bool ImageSourceRaw::Development::waitToResume() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return closing_ || *cancel_ || !paused_; });
  return !closing_ && !*cancel_;
}

_Size_int ImageSourceRaw::Development::earlyPictureSize(LibRaw& probe) const {
  // A file too small for its frame has lost its sensor data: it fails before any picture.
  if ((flags_ & kOpenAutoDetections) == 0 || fileTooSmallForFrame(path_, probe)) return _Size_int{0, 0};
  const auto& sizes = probe.imgdata.sizes;
  _Size_int size = rawOutputSize(probe);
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

int32_t ImageSourceRaw::Development::decodeSteps() {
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
      return kImageCancelled;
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
    if (rawCancelled(rawCancel_) || !waitToResume()) return kImageCancelled;
    log::info("RAW development of " + path_ + " resumes");
  }
  return kImageOk;
}

bool ImageSourceRaw::Development::developImage(_Size_int size, _Rect_int rect, int32_t stage) {
  if (stage == kStageComplete && completeDevelopmentFails()) throw EngineError(kRawStopDomain, "error");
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
    // Damage the checks of the sensor data let through still never passes as the picture.
    if (const char* fault = developedPictureFault(*target)) {
      log::info("RAW development of " + path_ + " gives no picture: " + fault);
      throw EngineError(kRawStopDomain, "error");
    }
    // A development cut short is never held as the complete picture.
    std::lock_guard<std::mutex> lock(mutex_);
    if (context_ && context_->is_group_execution_cancelled()) return false;
  }
  setHeld(std::move(target));
  if (stage == kStageComplete) facesForCompletePicture();
  return true;
}

bool ImageSourceRaw::Development::holdEmbeddedPreview(_Size_int size) {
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

void ImageSourceRaw::Development::yieldToPreviews(bool grace) {
  waitForPreviewRenders(grace ? std::chrono::steady_clock::duration(kPreviewGrace) : std::chrono::steady_clock::duration(0),
                        kMostYield, [this] { return completeWanted_.load() || rawCancelled(rawCancel_); });
  throwIfRawCancelled(rawCancel_, "cancel");
}

void ImageSourceRaw::Development::wantComplete() {
  if (completeWanted_.exchange(true)) return;
  wakePreviewWaits();
}

void ImageSourceRaw::Development::setHeld(ImageRGBPtr image, bool cameraRendering) {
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

void ImageSourceRaw::setEndCopiesFailForTesting(bool fails) { endCopiesFail() = fails; }

int32_t ImageSourceRaw::developmentsUnderWay() {
  Underway& u = underway();
  std::lock_guard<std::mutex> lock(u.mutex);
  return u.count;
}

bool ImageSourceRaw::Development::holdOrdinaryDecode() {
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
  if (endCopiesFail()) throw std::bad_alloc();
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

void ImageSourceRaw::Development::finish(int32_t status) noexcept {
  if (status == kImageError) {
    try {
      if (holdOrdinaryDecode()) status = kImageOk;
    } catch (...) {
      noteEnd("the ordinary reader's decode of the RAW file failed", "");
    }
  }
  // The reduced picture stays visible, but nothing complete will come: a copy of it says so.
  // Without memory for that copy nothing is shown, rather than a picture still to complete.
  ImageRGBPtr withdrawn;
  bool dropHeld = false;
  if (status != kImageOk) {
    ImageRGBPtr held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!closing_) held = held_;
    }
    if (held && held->stage != kStageFailed) {
      try {
        if (endCopiesFail()) throw std::bad_alloc();
        auto copy = std::make_shared<ImageRGB>(*held);
        copy->stage = kStageFailed;
        withdrawn = std::move(copy);
      } catch (...) {
        dropHeld = true;
      }
    }
  }
  std::vector<RenderListener> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    if (withdrawn) held_ = std::move(withdrawn);
    else if (dropHeld) held_.reset();
    metadataReady_ = firstImageReady_ = finished_ = true;
    listeners.swap(listeners_);
  }
  changed_.notify_all();
  // The development's scratch blocks stay in the heap once freed: the render that follows
  // takes its pictures from those pages instead of faulting fresh ones (an export gives them
  // back when it ends).
  raw_.reset();
}

}  // namespace xkral
