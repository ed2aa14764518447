#pragma once
// The background tasks of a RAW open: the camera's embedded preview, and the automatic
// exposure and fisheye distortion that bring a reduced development closest to it.
#include <memory>
#include <string>

#include "engine/camera/profile/DCPData.h"
#include "engine/camera/metadata/RawFutures.h"
#include "engine/raw/RawImageData.h"

namespace xkral {

/** The embedded preview in the working space (colour space 2), read on a thread of its own;
 *  the value is null when the file has no usable preview. */
std::shared_ptr<IFuture<ImageRGBPtr>> startEmbeddedPreview(const std::string& path, std::shared_ptr<bool> cancel);

/** A development of the whole raster reduced by its pattern size, colour developed. */
ImageRGBPtr developForDetection(RawImageData& raster, DorvaneExifData record, const std::array<float, 4>& multipliers,
                                const std::shared_ptr<DCPData>& colour);

/** The exposure (EV, within -2 .. 2) that brings developed closest to preview (same size).
 *  A raised cancel flag (the photo's close) ends the search with the raster's cancel error. */
float fitExposureToPreview(const ImageRGB& developed, const ImageRGB& preview, const RawCancelFlag& cancel = nullptr);
/** The fisheye strength and scale that bring developed closest to preview. A raised cancel
 *  flag ends the search with the raster's cancel error. */
DetectedDistortion fitDistortionToPreview(const ImageRGB& developed, const ImageRGB& preview,
                                          const RawCancelFlag& cancel = nullptr);

/** The exposure tone chain: sRGB-encoded toned value v brightened by gain and toned again. */
float exposedTone(float v, float gain);

/** What both detections compare: developForDetection's picture and the camera's preview at
 *  its size. */
struct DetectionPictures {
  ImageRGBPtr developed;
  ImageRGBPtr preview;
  RawCancelFlag cancel;  // the raster's: raised when the photo closes
};
/** The pictures made on a thread of their own, once for detections that compare the same. */
using DetectionDevelopment = std::shared_ptr<IFuture<DetectionPictures>>;
DetectionDevelopment startDetectionDevelopment(RawImageDataPtr raster, DorvaneExifData record,
                                               std::array<float, 4> multipliers, std::shared_ptr<DCPData> colour,
                                               ImageRGBPtr preview);

/** Starts both detections against preview (which must hold pixels), each on a development of
 *  its own. */
AutoToneFuture startAutoToneDetection(RawImageDataPtr raster, DorvaneExifData record, std::array<float, 4> multipliers,
                                      std::shared_ptr<DCPData> colour, ImageRGBPtr preview);
DistortionFuture startDistortionDetection(RawImageDataPtr raster, DorvaneExifData record,
                                          std::array<float, 4> multipliers, std::shared_ptr<DCPData> colour,
                                          ImageRGBPtr preview);
/** The same on shared pictures, let go once read. */
AutoToneFuture startAutoToneDetection(DetectionDevelopment pictures);
DistortionFuture startDistortionDetection(DetectionDevelopment pictures);

}  // namespace xkral
