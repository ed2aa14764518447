#pragma once
// The image source of a RAW file opened on the fast path: LibRaw unpacks the sensor data and
// the engine develops it. The open returns once a reduced development (stage 2) is held; the
// full-size development (stage 3) follows on a thread of its own and replaces it. Callers that
// need the full picture wait for it; previews use what is held.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/image/ImageSource.h"
#include "engine/io/ImageStatus.h"
#include "engine/raw/RawImage.h"

namespace xkral {

class ImageSourceRaw : public ImageSource {
public:
  /** Opens path and waits for the reduced development (or the failure, or cancel raised).
   *  cancel may be empty. */
  ImageSourceRaw(const std::string& path, uint32_t flags, std::shared_ptr<bool> cancel);
  /** Returns at once: the decode sees the close at its next check and ends by itself. */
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
   *  a first picture are looked for again once the complete picture is held, at its full
   *  size, as an ordinary photo's are: they are its own, whatever the first picture framed. */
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

  /** Makes the picture-sized copies of a development's end (the ordinary reader's decode, the
   *  withdrawn first picture) fail as the heap does when it refuses them (tests). */
  static void setEndCopiesFailForTesting(bool fails);
  /** Decodes and developments still running, those of closed sources among them: a close
   *  never waits for its own, which ends on its own at its next check of the close. */
  static int32_t developmentsUnderWay();

private:
  // What the background decode reads and writes: it owns a share of it, so a close never
  // waits for the decode, which ends on its own.
  class Development;
  std::shared_ptr<Development> development_;
};

}  // namespace xkral
