// Finding the profile of a photo's lens: by normalised name or name hash, then by lens
// number, then by maker.
#include <vector>

#include "engine/camera/CamerasProfiles.h"
#include "engine/camera/lens/LensLookup.h"
#include "engine/camera/lens/LensProfileDatabase.h"
#include "engine/core/TextHelpers.h"

namespace xkral {
namespace {

std::string normalised(std::string text) {
  normalizeNameNoDashes(text);
  return text;
}

std::string hashText(const std::string& text) { return hashToDecimal(profileNameHash(text)); }

}  // namespace

std::shared_ptr<const LensProfile> LensProfileDatabase::find(std::string make, std::string model,
                                                             std::string lensMake, std::string lensModel,
                                                             std::string lensName, int32_t lensNumber) {
  return instance().findProfile(std::move(make), std::move(model), std::move(lensMake), std::move(lensModel),
                                std::move(lensName), lensNumber);
}

std::shared_ptr<const LensProfile> LensProfileDatabase::findProfile(std::string make, std::string model,
                                                                    std::string lensMake, std::string lensModel,
                                                                    std::string lensName,
                                                                    int32_t lensNumber) const {
  // A fixed-lens camera reports no lens: it is its own lens.
  if (lensMake.empty()) lensMake = make;
  if (lensModel.empty()) lensModel = model;
  if (lensName.empty()) lensName = lensMake + " " + lensModel;

  const std::string name = normalised(lensName);
  if (name.empty()) return nullptr;
  const std::string combined = normalised(make + lensName);
  const std::string nameHash = hashText(name);
  const std::string combinedHash = hashText(combined);

  std::vector<std::shared_ptr<const LensProfile>> candidates;
  for (const auto& [key, profile] : entries_) {
    const std::string lensKey = normalised(profile->lensKey);
    if (lensKey == name || lensKey == combined || lensKey == nameHash || lensKey == combinedHash)
      candidates.push_back(profile);
  }

  // Lens number: when one candidate carries the photo's number, only those that do remain.
  bool numbered = false;
  for (const auto& p : candidates)
    if (p->lensNumber != -1 && p->lensNumber == lensNumber) numbered = true;
  if (numbered) {
    std::vector<std::shared_ptr<const LensProfile>> kept;
    for (auto& p : candidates)
      if (p->lensNumber == lensNumber) kept.push_back(std::move(p));
    candidates.swap(kept);
  }

  if (candidates.size() >= 2) {
    const std::string maker = normalised(make);
    const std::string corporate = normalised(make + "CORPORATION");
    const std::string makerHash = hashText(maker);
    const std::string corporateHash = hashText(corporate);
    for (const auto& p : candidates) {
      const std::string makerKey = normalised(p->makerKey);
      if (makerKey == maker || makerKey == corporate || makerKey == makerHash || makerKey == corporateHash)
        return p;
    }
  }
  return candidates.empty() ? nullptr : candidates.front();
}

LensMappers findLensMappers(const std::string& make, const std::string& model, const std::string& lensMake,
                            const std::string& lensModel, const std::string& lensName, int32_t lensNumber,
                            float focalLength, float focalLength35mm, float focusDistance, float aperture,
                            int32_t imageWidth, int32_t imageHeight) {
  const std::shared_ptr<const LensProfile> profile =
      LensProfileDatabase::find(make, model, lensMake, lensModel, lensName, lensNumber);
  if (!profile) return {};
  LensMappers mappers;
  mappers.distortion = std::make_shared<const LensMapper>(profile, focalLength, focalLength35mm, focusDistance,
                                                          aperture, false, imageWidth, imageHeight, 0, 0);
  mappers.vignette = std::make_shared<const LensMapper>(profile, focalLength, focalLength35mm, focusDistance,
                                                        aperture, true, imageWidth, imageHeight, 0, 0);
  return mappers;
}

}  // namespace xkral
