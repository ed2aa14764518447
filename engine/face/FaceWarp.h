// engine/face/FaceWarp.h: the two geometric retouches: eyes enlarged and faces slimmed.
//
// Both copy the rectangle they change out of the picture (clipped to it) and resample that
// copy back through a displacement field that vanishes at the rectangle's border, so no
// pixel outside it changes and the warp joins its surroundings without a seam.
#pragma once

#include "engine/face/FaceGeometry.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** The enlargement strength a face allows, 0 … 1: 0 for eyes closer together than about
 *  four eye-box widths (a face turned aside). */
float eyeEnlargementLimit(const FaceGeometry& face);

/** Magnifies the areas about both eyes of one face by up to 1 / (1 − s) at their centres;
 *  s of 0 changes nothing visible. */
void enlargeEyes(const FaceGeometry& face, ImageRGB& image, float s);

/** Pulls the cheeks of every face towards the face's vertical axis by x (0 … 0.5), over a
 *  region extended upwards by the area value a (0 … 0.4). */
void slimFace(ImageRGB& image, const FaceGeometryList& faces, float x, float a);

}  // namespace xkral
