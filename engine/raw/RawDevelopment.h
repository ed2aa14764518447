#pragma once
// What the background decode of a RAW source reads and writes, shared between the source and
// the decode's own thread: a close never waits for the decode, which ends on its own.
// Only the source's own files include this.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <libraw/libraw.h>
#include <tbb/task_group.h>

#include "engine/camera/profile/DCPData.h"
#include "engine/raw/ImageSourceRaw.h"
#include "engine/raw/RawImage.h"

namespace xkral {

class ImageSourceRaw::Development : public std::enable_shared_from_this<Development> {
public:
  Development(const std::string& path, uint32_t flags, std::shared_ptr<bool> cancel, ImageSourceRaw* owner);

  /** The probe, the decode's start and the wait for the first picture (or the failure, or the
   *  caller's cancel). */
  void open();
  /** The owner goes: the decode ends at its next check, nobody waits for it. */
  void close() noexcept;

  int32_t status();
  ImageRGBPtr getImage();
  _Rect_int mapRect(_Rect_int rect);
  ImageRGBPtr getFullImage();
  ImageRGBPtr getFullImageUnlessStopped(const std::function<bool()>& stopped);
  int32_t colourSpace();
  ImageMetadataPtr metadata();
  _Size_int size();
  void addRenderListener(const RenderListener& listener);
  void waitForFullImage();
  ImageMetadataPtr metadataWhenReady();
  int32_t imageStage();
  ImageRGBPtr passThrough(const ImageRGBPtr& image);
  bool waitForFirstPicture();
  FaceLandmarkResult detectFaces();

private:
  void decode() noexcept;
  /** The decode's steps; the status it ends with. Throws what its steps throw. */
  int32_t decodeSteps();
  bool developImage(_Size_int size, _Rect_int rect, int32_t stage);
  /** The complete development in a task group a stop or the close can cancel; false when it
   *  was stopped. */
  bool developCancellably(_Size_int size, _Rect_int rect);
  /** Holds the embedded preview as the first stage; false when there is none that fits. */
  bool holdEmbeddedPreview(_Size_int size);
  /** After a failed development, once a first picture was shown: the ordinary reader's
   *  decode of the file as the complete picture; false when it cannot decode it either. */
  bool holdOrdinaryDecode();
  /** cameraRendering: the picture is the camera's embedded preview, not a development. */
  void setHeld(ImageRGBPtr image, bool cameraRendering = false);
  /** The size of the picture when the embedded preview may be its first stage before the
   *  sensor data is unpacked; 0 x 0 when it may not. */
  _Size_int earlyPictureSize(LibRaw& probe) const;
  /** Past the first picture: waits while a preview is rendered (with grace, first for one to
   *  begin), unless the complete picture is wanted; throws once the source is closed. */
  void yieldToPreviews(bool grace);
  /** Someone waits for the complete picture or its record: the development goes on at once. */
  void wantComplete();
  /** Marks the end, whatever the heap does: every waiter is woken. */
  void finish(int32_t status) noexcept;
  /** After a development paused by a stop: waits until the complete picture is wanted again
   *  (true) or the source closes (false). */
  bool waitToResume();
  /** With the complete picture held: a new face detection when the faces were found on the
   *  first picture. */
  void facesForCompletePicture();
  /** Waits for the end of the complete development, or until stopped() (when given) answers
   *  true; true when it ended developed. */
  bool waitForComplete(const std::function<bool()>& stopped);

  const std::string path_;
  const uint32_t flags_;
  const std::shared_ptr<bool> cancel_;
  RawCancelFlag rawCancel_;
  std::shared_ptr<RawImageLibRaw> raw_;  // the decode's own
  _Size_int early_{0, 0};                // set before the decode starts

  // The owner, while it lives: the decode starts its face detections through it.
  std::mutex ownerMutex_;
  ImageSourceRaw* owner_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RenderListener> listeners_;
  ImageRGBPtr held_;
  bool heldCameraRendering_ = false;
  ImageMetadataPtr metadata_;
  // The record the camera's rendering is seen with while it is held: no distortion estimate.
  ImageMetadataPtr cameraRecord_;
  _Size_int fullSize_{0, 0};
  int32_t colourSpace_ = kColourSpaceNone;
  std::shared_ptr<DCPData> colour_;  // kept for developments on demand
  int32_t status_ = kImageError;
  bool metadataReady_ = false;
  bool firstImageReady_ = false;
  bool finished_ = false;
  bool closing_ = false;  // the owner went: nobody sees what the development leaves
  int32_t completeWaiters_ = 0;  // threads waiting for the complete picture
  bool paused_ = false;          // a stop cut the complete development short
  bool facesOnFirstPicture_ = false;  // a face detection read the first picture
  std::atomic<bool> completeWanted_{false};
  tbb::task_group_context* context_ = nullptr;  // the running complete development
};

}  // namespace xkral
