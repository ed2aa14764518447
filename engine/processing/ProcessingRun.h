#pragma once
// One enhancement of an opened photo: the layer stack that the switches ask for, rendered once.
#include <memory>

#include "engine/image/Image.h"
#include "engine/image/ImageData.h"

namespace xkral {

class ImageProcessor;

/** The preset of a photo: 3 RAW with faces, 4 RAW, 1 other photos with faces, 2 without. */
int presetFor(bool isRaw, bool faces);

/** Puts the run's layers into processor, bottom to top: the image layer over source; the lens
 *  correction when automatic correction is on and the photo is RAW; the preset layer (faces
 *  count while face enhancement is on; asking waits for the source's face detection); the
 *  LUT layer of LUT styles 0 to 5 ("0.dat" to "5.dat" in the data folder). Returns the
 *  position of the layer that takes the strength: the preset layer, or when it could not be
 *  made the lens-correction layer, else -1. */
int buildLayerStack(ImageProcessor& processor, const ImagePtr& source, bool isRaw);
/** The same stack with the faces already known (faces: found and face enhancement on). */
int buildLayerStack(ImageProcessor& processor, const ImagePtr& source, bool isRaw, bool faces);

/** Renders source at renderSize through a fresh ImageProcessor: the image layer, the lens
 *  correction (RAW photos with automatic correction on), the preset chosen by isRaw and the
 *  faces found (face enhancement on), and the LUT layer of the LUT style. The strength switch
 *  (limited to 0 to 10 tenths) sets the preset layer's strength; a preview renders at 0.5 and
 *  leaves the eleven strength-step images in slideImageMap (stepImageSize, or the render size
 *  for {0, 0}), then blends at the switch's strength.
 *
 *  Returns result, which receives the processed picture. On failure (a stop request, an
 *  exception anywhere in the run, nothing rendered) result is empty, the reason is logged and
 *  progress becomes 0; the unprocessed picture is never handed back. The stop flag is left for
 *  the caller to clear. Progress: 10 when the stack begins, 10 more after each effect.
 *  Callers run one processing run at a time. */
ImageRGBPtr processImage(ImageRGBPtr& result, ImagePtr source, bool isRaw, _Size_int renderSize,
                         _Size_int stepImageSize, bool preview) noexcept;

}  // namespace xkral
