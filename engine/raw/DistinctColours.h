#pragma once
// Colour conversion of pictures that came from 8-bit files (a camera's embedded JPEG preview):
// a photo of millions of pixels holds a few hundred thousand colours at most, so each colour
// is converted once and the pixels look theirs up.
#include "engine/image/ImageData.h"

namespace xkral {

/** Converts source into target (same size, target->colourSpace the colour space wanted) by
 *  converting each distinct colour once with convertColorSpace, which converts every pixel
 *  on its own, so each pixel gets the floats a conversion of the whole picture gives it.
 *  False, target untouched, unless every channel value is a byte value b / 255 and the pair
 *  of colour spaces is one convertColorSpace converts pixel by pixel (the working space to
 *  sRGB goes through kernels of four pixels). */
bool convertByDistinctColours(const ImageRGB& source, ImageRGB& target);

}  // namespace xkral
