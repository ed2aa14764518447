#pragma once
// The lens correction of one RAW photo from its metadata values: the lookup of its lens in
// the lens-profile database and the two mappers built from the profile found.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/camera/lens/LensMapper.h"

namespace xkral {

/** The distortion mapper (distortion and CA models) and the vignette mapper of a photo;
 *  both null when its lens is not in the database. */
struct LensMappers {
  std::shared_ptr<const LensMapper> distortion;
  std::shared_ptr<const LensMapper> vignette;
};

/** What DorvaneExifData::findLensCorrection does with the record's make, model, lensMake,
 *  lensModel, lensName, lensNumber, focalLength, focalLength35mm, focusDistance, aperture
 *  (the decoder's f-number), imageWidth and imageHeight: LensProfileDatabase::find, then,
 *  for a profile found, both mappers with rotations 0. The record stores them (distortion
 *  first) only when they are not null, and keeps what it holds otherwise. */
LensMappers findLensMappers(const std::string& make, const std::string& model, const std::string& lensMake,
                            const std::string& lensModel, const std::string& lensName, int32_t lensNumber,
                            float focalLength, float focalLength35mm, float focusDistance, float aperture,
                            int32_t imageWidth, int32_t imageHeight);

}  // namespace xkral
