// The record's lens correction: the lens-profile lookup and the two mappers it yields.
#include "engine/camera/metadata/DorvaneExifData.h"

#include "engine/camera/lens/LensLookup.h"

namespace xkral {

void DorvaneExifData::findLensCorrection() {
  LensMappers found = findLensMappers(make, model, lensMake, lensModel, lensName, lensNumber, focalLength,
                                      focalLength35mm, focusDistance, aperture, imageWidth, imageHeight);
  if (found.distortion) distortionMapper = std::move(found.distortion);
  if (found.vignette) vignetteMapper = std::move(found.vignette);
}

}  // namespace xkral
