// engine/face/DarkCircles.h: lightens the skin under the eyes towards the brightness of the
// same side's cheek.
//
// Per face and eye: the cheek's mean brightness (half the face without the eye, brow and
// under-eye area) is the target; under the eye, where a blurred copy of the picture is
// darker than that, each channel is lifted through the face tone curve by a gain that grows
// with the shortfall, weighted by the feathered under-eye mask and held back where the lifted
// tone would pass the target. Each eye reads the unretouched source, so the corrections of
// several faces do not compound.
#pragma once

#include <array>
#include <cstdint>

#include "engine/face/FaceGeometry.h"
#include "engine/face/FaceMasks.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Box blur of an RGB image, three passes of side 2 × ceil(0.39 × sigma) + 1, edges repeated:
 *  about a Gaussian of that sigma. False, with destination untouched, when the sizes differ
 *  or either image is empty. */
bool boxBlurThrice(ImageRGB& destination, const ImageRGB& source, float sigma);

/** The half outline of the face on the side of eye i (0: landmarks 36-41, on the side of
 *  landmark 0) with the eye-and-brow region and the under-eye crescent of that eye cut out:
 *  values 0 or 1, not feathered. */
FaceMask cheekReferenceMask(const FaceGeometry& face, _Size_int size, int eye);
/** The feathered (0.05 w) under-eye crescent of one eye. */
FaceMask underEyeMask(const FaceGeometry& face, _Size_int size, const Polygon& eye);
/** Mean of (R + G + B) / 3 over the pixels whose mask value exceeds 0.5; 0 for none. */
float meanBrightnessInMask(const ImageRGB& image, const FaceMask& mask);

/** Corrects output (a copy of source when the step starts) under the eyes of every face with
 *  amount 0 … 1. Works only inside the faces' under-eye areas. */
void correctDarkCircles(const ImageRGB& source, ImageRGB& output, const FaceGeometryList& faces, float amount);

}  // namespace xkral
