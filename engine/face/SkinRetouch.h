// engine/face/SkinRetouch.h: the two skin retouches of the face effect.
//
// smoothSkin separates the skin into luma and two chroma planes, smooths them with two passes
// of an edge-preserving guided filter at a scale set by the face, puts back half of the fine
// detail and blends the result in through the skin mask. fixRedSkin turns reddish and magenta skin hues towards orange
// inside a mask that covers the face without the mouth.
#pragma once

#include "engine/face/FaceGeometry.h"
#include "engine/face/FaceMasks.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Smooths image in place where skin is above 0: strength 0 … 1, radius factor 0 … 2, edge
 *  factor 0 … 2. The filters run on the skin scaled so that the first face is 400 pixels wide
 *  (their radius is a fixed share of that width), an area with a wider face so that this face
 *  is, with the same radius in picture pixels; the fine detail put back is the picture's own: a
 *  picture smooths alike at every size, a full-size export as its preview. */
void smoothSkin(ImageRGB& image, const FaceGeometryList& faces, float strength, float radiusFactor,
                float edgeFactor, const FaceMask& skin);

/** The hue shift of a pixel with hue h in the band above 0.92 or below 0.07 (towards 0.07 =
 *  orange); a hue outside the band comes back unchanged. */
float redSkinHue(float h);

/** Moves the hues of the band towards orange with strength 0 … 1, weighted by mask. Channels
 *  outside 0 … 1 keep what lies beyond. */
void fixRedSkin(ImageRGB& image, const FaceMask& mask, float strength);

}  // namespace xkral
