// engine/effects/TarselDynamicContrastEffect.h: what the dynamic contrast effect needs from
// outside (the face mask) and the working size it measures its grid on.
#pragma once

#include "engine/image/ImageData.h"
#include "engine/image/ImageSource.h"

namespace xkral {

class ImageTransformSettings;

/** Builds the face mask of a render: the landmarks as detected, the size of the rendered
 *  picture, the photo's bounds {0, 0, width, height} and the render region (photo pixels).
 *  Returns a mask of the rendered picture's size with values in [0, 1], a mask of one row of
 *  that width that stands for every row (a render without faces: zeros), or none. */
using FaceMaskBuilder = MaskImagePtr (*)(const FaceLandmarkResult& faces, _Size_int renderSize,
                                         _Rect_int photoBounds, _Rect_int region);

/** Installed by the face module; until then the dynamic contrast effect has no face mask and
 *  its "ExcludeFace" modes protect nothing. */
void setFaceMaskBuilder(FaceMaskBuilder builder);
FaceMaskBuilder faceMaskBuilder();

/** The picture the grid is laid over: the crop's size when the settings crop, else the
 *  original size; (0, 0) when neither is known. */
_Size_int dynamicContrastWorkingSize(const ImageTransformSettings& settings);

}  // namespace xkral
