#pragma once
// The camera metadata record every opened picture carries: shot parameters, camera and lens
// names, the white-balance state and frame geometry of RAW development, and the per-picture
// objects later stages attach (detections, lens mappers, camera profile). Plain data with
// value semantics; copies share the attached objects.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/camera/CamerasProfiles.h"

namespace xkral {

class LensMapper;
template <typename T>
class IFuture;              // the engine's shared future interface (RawFutures.h)
struct DetectedDistortion;  // result of the automatic distortion detection (RawFutures.h)

/** A shot parameter of −1 is one the file did not give. */
struct DorvaneExifData {
  /** Result of the automatic tone detection; defined beside it in RawFutures.h, computed by the RAW decoding. */
  struct AutoDetectedTone;

  float iso = -1.0f;
  float exposureTime = -1.0f;     // seconds
  float fNumber = -1.0f;
  float focalLength = -1.0f;      // millimetres
  float focalLength35mm = -1.0f;  // millimetres
  /** Shortest and longest focal length, smallest f-number at each of them. */
  std::array<float, 4> lensSpec{{-1.0f, -1.0f, -1.0f, -1.0f}};
  float focalPlaneXResolution = 0.0f;
  float focalPlaneYResolution = 0.0f;
  /** The f-number as the RAW decoder reports it, kept apart from fNumber. */
  float aperture = 0.0f;
  float focusDistance = 0.0f;  // metres
  int32_t bitsPerSample = 0;
  /** A camera RAW picture that the engine's camera rendering develops. */
  bool cameraRaw = false;
  float tint = 0.0f;
  float temperature = 6500.0f;  // kelvin
  std::array<float, 4> wbMultipliers{{1.0f, 1.0f, 1.0f, 1.0f}};
  /** Per-channel clip level of the last developed raster, as a fraction of 65535. */
  std::array<float, 3> clipLevels{{0.0f, 0.0f, 0.0f}};
  int32_t whiteLevel = 65535;
  std::string extension;  // lower case, without the dot
  std::string make;
  std::string model;
  std::string lensMake;
  std::string lensModel;
  std::string lensName;  // the lens tag as Exiv2 prints it
  int32_t lensNumber = -1;
  float exposureBias = -999.0f;  // EV; −999 when the file gives none
  std::shared_ptr<IFuture<AutoDetectedTone>> autoTone;
  std::shared_ptr<IFuture<DetectedDistortion>> autoDistortion;
  std::shared_ptr<const LensMapper> distortionMapper;  // distortion and chromatic aberration
  std::shared_ptr<const LensMapper> vignetteMapper;
  /** Crop of the RAW frame: x, y, width, height. */
  std::array<int32_t, 4> cropRect{{0, 0, 0, 0}};
  /** The profile RAW development uses; empty when it develops without one. */
  std::shared_ptr<const CamerasProfiles::profile_t> cameraProfile;
  /** The profile found for the camera, kept even when development does not use it. */
  std::shared_ptr<const CamerasProfiles::profile_t> foundCameraProfile;
  int32_t imageWidth = 0;   // RAW frame, turned for orientation
  int32_t imageHeight = 0;
  /** The source hands its picture on without the RAW-specific step. */
  bool passThrough = true;

  /** Looks the record's lens up in the lens-profile database and, when a profile is found,
   *  stores its distortion and vignette mappers; otherwise the record keeps what it holds.
   *  Writes nothing else. */
  void findLensCorrection();
};

}  // namespace xkral
