// engine/face/RedEyes.h: removes red pupils from one face.
//
// In a blurred copy of each eye's area the pupil is the crossing of the longest horizontal
// and the longest vertical run of red pixels inside the eye opening; the red pixels around it
// are marked, the marks feathered, and the marked pixels pulled towards a high-contrast grey.
#pragma once

#include "engine/face/FaceGeometry.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Red as a flash makes pupils red: the red channel above 1.35 times the mean of green and
 *  blue and at least twice each of them. Brown irises and skin, whose red only leads, are not
 *  red; pure red is, black is not. */
bool isRedEyePixel(const PixelRGB<float>& p);

/** Corrects both eyes of face with strength s (0 … 1), reading read and writing write (the
 *  same picture allowed). Only pixels of the eye areas change; an eye without a red pupil and
 *  a face whose eye area is under 32 pixels wide or high are left alone. */
void correctRedEyes(const FaceGeometry& face, const ImageRGB& read, ImageRGB& write, float s);

}  // namespace xkral
