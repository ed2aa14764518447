#pragma once
// The metadata record of an opened file: the shot parameters and names that the readers fill
// and the pipeline passes on. It is made shared and never changed once a source holds it.
#include <cstdint>
#include <memory>
#include <string>

namespace xkral {

/** Shot parameters are −1 when the file gives none. */
struct ImageMetadata {
  float iso = -1.0f;
  float exposureTime = -1.0f;  // seconds
  float fNumber = -1.0f;
  float focalLength = -1.0f;      // millimetres
  float focalLength35mm = -1.0f;  // millimetres
  int32_t bitsPerSample = 0;
  /** A camera RAW picture that the engine's camera rendering develops. */
  bool cameraRaw = false;
  std::string extension;  // lower case, without the dot
  std::string make;
  std::string model;
  std::string lensMake;
  std::string lensModel;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  /** The source hands its picture on without the RAW-specific step (the colour-developed mark). */
  bool passThrough = true;
};

using ImageMetadataPtr = std::shared_ptr<ImageMetadata>;

}  // namespace xkral
