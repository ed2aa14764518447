#pragma once
// Image sources: what delivers the pixels, metadata and deferred detections of an opened photo.
// `ImageSource` is the in-memory source of a picture decoded at once (every ordinary file);
// the RAW source derives from it and overrides most operations, keeping the same contracts.
//
// Rectangles passed to a source are in pixels of the full-size picture (`size()`); a size
// passed with one is the size of the image wanted.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/image/ImageData.h"
#include "engine/image/ImageMetadata.h"

namespace xkral {

constexpr int kFaceLandmarkCount = 68;
/** One face: the 68 points of the landmark scheme (0-16 jaw, 17-26 eyebrows, 27-35 nose,
 *  36-47 eyes, 48-67 lips). */
using FaceLandmarks = std::array<_Point_int, kFaceLandmarkCount>;
using FaceList = std::vector<FaceLandmarks>;

/** The faces found and the size of the image whose pixels the points are in. */
struct FaceLandmarkResult {
  FaceList faces;
  _Size_int imageSize{0, 0};
};

/** Result of the sky detection; nothing computes or reads it yet. */
struct SkyDetectionResult {};

/** How far the thread running a face detection has come: askers wait on `changed` for `ended`
 *  instead of looking now and then. */
struct FaceDetectionProgress {
  std::atomic<bool> started{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;  // under mutex; set as the detection returns or throws
};

/** The two detections every source starts when it is made; both deferred: the first thread
 *  that asks for a result runs the detection, later askers get a copy of its value. */
struct DetectionFuture {
  std::shared_future<FaceLandmarkResult> faces;
  std::shared_future<SkyDetectionResult> sky;
  /** The progress of the face detection; one per faces future. */
  std::shared_ptr<FaceDetectionProgress> facesStarted;
};
using DetectionFuturePtr = std::shared_ptr<DetectionFuture>;

/** Anything a render hands a source to keep alive while it develops; sources never call it. */
using RenderListener = std::shared_ptr<void>;

/** Finds faces in an RGB picture; installed by the face module (engine/face/FaceDetection.h).
 *  Until one is installed every face detection finds no faces. */
using FaceLandmarkDetector = FaceList (*)(const ImageRGBPtr& image);
void setFaceLandmarkDetector(FaceLandmarkDetector detector);
FaceLandmarkDetector faceLandmarkDetector();

class IImageSource {
public:
  virtual ~IImageSource() = default;

  /** The rendition held now (the source's own buffer, not a copy); may be empty. */
  virtual ImageRGBPtr getImage() const = 0;
  /** A full-size rectangle in pixels of the rendition getImage() returns. */
  virtual _Rect_int mapRect(_Rect_int rect) const = 0;
  /** The part rect of the picture resampled to size, in a new buffer; empty when nothing is held. */
  virtual ImageRGBPtr getScaledImage(_Size_int size, _Rect_int rect, bool smooth) const = 0;
  /** The picture at full size. */
  virtual ImageRGBPtr getFullImage() const = 0;
  /** getFullImage(), or empty as soon as stopped() answers true while the picture is still
   *  being made (a source decoded at once never waits, so never asks). */
  virtual ImageRGBPtr getFullImageUnlessStopped(const std::function<bool()>& stopped) const {
    (void)stopped;
    return getFullImage();
  }
  /** Colour-space id of the pixels. */
  virtual int32_t colourSpace() const = 0;
  virtual ImageMetadataPtr metadata() const = 0;
  /** Full size of the picture. */
  virtual _Size_int size() const = 0;
  /** Keeps the listener while the source still develops. */
  virtual void addRenderListener(const RenderListener& listener) = 0;
  /** Returns when the full development has ended. */
  virtual void waitForFullImage() = 0;
  /** The metadata once decoding has reached it. */
  virtual ImageMetadataPtr metadataWhenReady() = 0;
  /** Stage (kStageComplete, kStageReduced, kStageFailed) of what getImage() returns. */
  virtual int32_t imageStage() const = 0;
  /** Applies to an image made from this source the correction the source has not yet applied
   *  to its renditions. */
  virtual ImageRGBPtr passThrough(const ImageRGBPtr& image) const = 0;
  /** (Re)starts the face-landmark future. */
  virtual void startFaceDetection() = 0;
  /** (Re)starts the sky-detection future. */
  virtual void startSkyDetection() = 0;
  /** Returns when getImage() can deliver something. */
  virtual void ensureImage() = 0;
};

using IImageSourcePtr = std::shared_ptr<IImageSource>;

/** A picture decoded at once: complete and immutable from its construction. */
class ImageSource : public IImageSource {
public:
  /** Keeps both and starts the detections; when either is missing the source stays empty:
   *  no image, no metadata, size 0 × 0, colour space kColourSpaceNone, no detections. */
  ImageSource(ImageRGBPtr image, ImageMetadataPtr metadata);
  ~ImageSource() override;
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  ImageRGBPtr getImage() const override;
  _Rect_int mapRect(_Rect_int rect) const override;
  ImageRGBPtr getScaledImage(_Size_int size, _Rect_int rect, bool smooth) const override;
  ImageRGBPtr getFullImage() const override;
  int32_t colourSpace() const override;
  ImageMetadataPtr metadata() const override;
  _Size_int size() const override;
  void addRenderListener(const RenderListener& listener) override;
  void waitForFullImage() override;
  ImageMetadataPtr metadataWhenReady() override;
  int32_t imageStage() const override;
  ImageRGBPtr passThrough(const ImageRGBPtr& image) const override;
  void startFaceDetection() override;
  void startSkyDetection() override;
  void ensureImage() override;

  /** Waits for the face future (running the detection if nobody has yet) and returns a copy.
   *  Without detections (an empty source) throws std::future_error(no_state); an exception
   *  of the detection is rethrown to every asker. While another thread runs the detection, a
   *  cancel of the task group the caller works in (a stop) ends the wait with WorkCancelled. */
  FaceLandmarkResult faceLandmarks() const;
  /** faceLandmarks(), except that while another thread runs the detection the wait ends,
   *  with no result, as soon as stopped() answers true. A detection cut short (WorkCancelled)
   *  is not kept: the next asker looks again. */
  std::optional<FaceLandmarkResult> faceLandmarksUnlessStopped(const std::function<bool()>& stopped) const;
  /** The faces when the detection has already given them (a failed detection counts as
   *  not known); never waits and never starts it. */
  std::optional<FaceLandmarkResult> faceLandmarksIfKnown() const;

protected:
  /** The empty state for derived sources, which fill the members and call startDetections(). */
  ImageSource();
  /** A new DetectionFuture, then startFaceDetection() and startSkyDetection() through the
   *  virtual table so that a derived source's overrides run. */
  void startDetections();
  /** The detections now held (empty before startDetections()). */
  DetectionFuturePtr detections() const;
  /** Makes detect the deferred face detection of the detections held (none: nothing). */
  void setFaceDetection(std::function<FaceLandmarkResult()> detect);

  ImageRGBPtr fullImage_;
  ImageMetadataPtr metadata_;
  _Size_int fullSize_{0, 0};
  int32_t colourSpace_ = kColourSpaceNone;

private:
  // Guards the pointer and the futures it holds while they are replaced; the futures
  // themselves synchronise their askers.
  mutable std::mutex detectionsMutex_;
  DetectionFuturePtr detections_;
};

/** The face-detection task of a source: getFullImage(), passThrough(), the installed detector;
 *  returns the faces with the size of the image they were found in. */
FaceLandmarkResult detectFacesOfSource(const IImageSource& source);

}  // namespace xkral
