#pragma once
// One opened RAW file in memory: the unpacked raster, the camera's identity, crop, white
// balance and colour state, and the metadata record; RawImageLibRaw fills it through LibRaw.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/camera/profile/DCPData.h"
#include "engine/image/Geometry.h"
#include "engine/io/RawFileChecks.h"
#include "engine/camera/metadata/RawFutures.h"
#include "engine/raw/RawImageData.h"

class LibRaw;

namespace xkral {

/** A reduced development of a RAW file within box (sRGB, colour space 0) by binning, for
 *  thumbnails of files without an embedded preview; null when it cannot be made. */
ImageRGBPtr developReducedRaw(const std::string& path, _Size_int box);

/** A DNG default crop turned to the upright picture of a W x H frame by LibRaw's flip (3, 5,
 *  6), or emptyRect() when it does not fit the frame or keeps less than a sixteenth of its
 *  width or height (damaged crop tags: the whole frame is developed). */
_Rect_int turnedCrop(_Rect_int crop, int flip, int32_t W, int32_t H);
/** How many sensor pixels a binned development of `rect` gathers per side so that it fits
 *  `box`: at least two. */
int32_t binningStep(const _Rect_int& rect, _Size_int box);


/** Why a developed picture is none to show, or null: a sample that is not a finite number,
 *  or no sample above 1/1024 (black). */
const char* developedPictureFault(const ImageRGB& picture);

/** Noise-reduction strength of a shot's ISO speed (1 at ISO 100 and below or unknown). */
float rawNoiseStrength(float iso);

class RawImage {
public:
  explicit RawImage(RawCancelFlag cancel);
  virtual ~RawImage();
  RawImage(const RawImage&) = delete;
  RawImage& operator=(const RawImage&) = delete;

  /** Opens, unpacks and prepares the file; throws a text on failure. */
  virtual void open(const std::string& path, bool autoDetect, bool cameraFactor) = 0;
  /** Develops area of the raster into out (whose size is the output size). */
  virtual void getImage(_Rect_int area, ImageRGB& out, bool denoise, bool denoiseFilterEnabled, bool applyStructure,
                        DistortionFuture distortion);
  virtual int32_t patternBlockSize() const;
  /** The raster area that is the picture: the DNG default crop, else the sensor crop, else
   *  the whole raster. */
  _Rect_int developmentRect() const;

  RawImageDataPtr raster;
  std::shared_ptr<IFuture<ImageRGBPtr>> embeddedPreviewFuture;
  std::string make;
  std::string model;
  _Rect_int sensorCrop{0, 0, 0, 0};
  /** LibRaw's pixel aspect (width over height of a sensor pixel) of the file opened. */
  double pixelAspect = 1.0;
  std::array<float, 2> whitePoint{{0.3127f, 0.3290f}};
  std::array<float, 4> channelMultipliers{{1.0f, 1.0f, 1.0f, 1.0f}};
  RawCancelFlag cancelFlag;
  ImageMetadata exif;
  /** The camera's colour state; null when development runs without a camera profile. */
  std::shared_ptr<DCPData> colour;
};

class RawImageLibRaw : public RawImage {
public:
  using RawImage::RawImage;
  /** Throws "cancel", "dng is not raw", "cannot open file" or "cannot unpack file". */
  void open(const std::string& path, bool autoDetect, bool cameraFactor) override;

  /** Unpacks and prepares the raster; false when LibRaw fails. noProfile may turn on (LibRaw
   *  then develops the colour itself). Throws "canceled". */
  bool unpack(LibRaw& raw, bool& noProfile);
  /** The camera's colour state from its profile, or null. */
  std::shared_ptr<DCPData> findCameraProfile(const std::string& path, const float analogBalance[4]);
  /** The embedded preview (waits for it); null without one. */
  ImageRGBPtr embeddedPreview();

  /** Called by open with the sound, unpacked sensor data and the upright development
   *  rectangle, before the data is prepared for the raster. */
  std::function<void(LibRaw& raw, _Rect_int development)> onUnpacked;
};

}  // namespace xkral
