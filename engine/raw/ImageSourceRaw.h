#pragma once
// The image source of a RAW file opened on the fast path: LibRaw unpacks the sensor data and
// the engine develops it. The open returns once a reduced development (stage 2) is held; the
// full-size development (stage 3) follows on a thread of its own and replaces it. Callers that
// need the full picture wait for it; previews use what is held.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tbb/task_group.h>

#include "engine/image/ImageSource.h"
#include "engine/raw/ImageStatus.h"
#include "engine/raw/RawImage.h"

namespace xkral {

class ImageSourceRaw : public ImageSource {
public:
  /** Opens path and waits for the reduced development (or the failure). cancel may be empty. */
  ImageSourceRaw(const std::string& path, uint32_t flags, std::shared_ptr<bool> cancel);
  ~ImageSourceRaw() override;

  ImageRGBPtr getImage() const override;
  _Rect_int mapRect(_Rect_int rect) const override;
  ImageRGBPtr getScaledImage(_Size_int size, _Rect_int rect, bool smooth) const override;
  ImageRGBPtr getFullImage() const override;
  /** A stop while nobody else waits for the complete development pauses it at its next band of
   *  rows; it goes on from the start when the complete picture is wanted again. */
  ImageRGBPtr getFullImageUnlessStopped(const std::function<bool()>& stopped) const override;
  int32_t colourSpace() const override;
  ImageMetadataPtr metadata() const override;
  _Size_int size() const override;
  void addRenderListener(const RenderListener& listener) override;
  void waitForFullImage() override;
  ImageMetadataPtr metadataWhenReady() override;
  int32_t imageStage() const override;
  ImageRGBPtr passThrough(const ImageRGBPtr& image) const override;
  void ensureImage() override;
  /** Faces are looked for in the picture held when first asked (the reduced one while the
   *  full development runs), so previews never wait for the full development. Faces found on
   *  a first picture are looked for again once the complete picture is held, at the first
   *  picture's size: they are its own, whatever the first picture framed. */
  void startFaceDetection() override;

  /** kImageOk once the full development has ended; kImageError or kImageCancelled when it
   *  stopped; kImageError while it runs. */
  int32_t status() const;
  /** The stage-2 size for a development rectangle: half of it when it is large enough to be
   *  worth a reduced pass, else empty. */
  static _Size_int reducedSize(_Rect_int development);
  /** True when an embedded preview of that size can stand in for the picture as the first
   *  stage: its aspect matches and it is screen-wide (or at least half the picture's width). */
  static bool embeddedPreviewFits(_Size_int preview, _Size_int picture);
  /** Makes every complete development fail as a broken one does (tests of what follows). */
  static void setCompleteDevelopmentFailsForTesting(bool fails);
  /** mapRect's scaling of a full-size rectangle into a held picture of size held: positions
   *  truncated, sides rounded. The whole-image value, or no full size, leaves it as it is. */
  static _Rect_int scaledRect(_Rect_int rect, _Size_int held, _Size_int full);

private:
  void decode();
  void decodeInBackground();
  bool developImage(_Size_int size, _Rect_int rect, int32_t stage);
  /** The complete development in a task group the destructor can cancel; false when it was
   *  stopped. */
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
  void wantComplete() const;
  void finish(int32_t status);
  /** After a development paused by a stop: waits until the complete picture is wanted again
   *  (true) or the source closes (false). */
  bool waitToResume();
  /** With the complete picture held: a new face detection when the faces were found on the
   *  first picture. */
  void facesForCompletePicture();
  bool waitUntil(bool firstImage) const;
  /** Waits for the end of the complete development, or until stopped() (when given) answers
   *  true; true when it ended developed. */
  bool waitForComplete(const std::function<bool()>& stopped) const;

  std::string path_;
  uint32_t flags_;
  std::shared_ptr<bool> cancel_;
  RawCancelFlag rawCancel_;
  std::shared_ptr<RawImageLibRaw> raw_;
  std::vector<RenderListener> listeners_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  ImageRGBPtr held_;
  bool heldCameraRendering_ = false;
  // The record the camera's rendering is seen with while it is held: no distortion estimate.
  ImageMetadataPtr cameraRecord_;
  _Size_int early_{0, 0};
  std::shared_ptr<DCPData> colour_;  // kept for developments on demand
  int32_t status_ = kImageError;
  bool metadataReady_ = false;
  bool firstImageReady_ = false;
  bool finished_ = false;
  bool closing_ = false;  // the destructor runs: nobody sees what the development leaves
  mutable int32_t completeWaiters_ = 0;  // threads waiting for the complete picture
  mutable bool paused_ = false;          // a stop cut the complete development short
  bool facesOnFirstPicture_ = false;  // a face detection read the first picture
  _Size_int firstFacesSize_{0, 0};    // the size of that picture
  mutable std::atomic<bool> completeWanted_{false};
  std::future<void> decoding_;
  tbb::task_group_context* development_ = nullptr;  // the running complete development
};

}  // namespace xkral
