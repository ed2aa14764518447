#pragma once
// The camera-profile catalogue: per-camera colour data for RAW development, found once per
// camera (the DNG's own profile, else the packed profile file of the camera's alias group)
// and cached under the normalised camera name.
#include "engine/camera/plist/Plist.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace xkral {

/** The camera-profile paths handed to Vexel_init: property list, an unused text, profile folder. */
struct CameraProfilePaths {
  std::string plistPath;
  std::string reservedPath;
  std::string profilesDir;
};

class CamerasProfiles {
public:
  /** One camera's record; complete before it is cached, never changed afterwards. */
  struct profile_t {
    std::optional<float> sharpenLevel;
    std::optional<float> sharpenRadius;
    std::optional<float> sharpenMask;
    std::optional<float> structureLevel;
    std::optional<float> structureRadius;
    std::optional<float> structureEps;
    std::optional<float> noiseLevel;
    std::optional<float> saturationLevel;
  };

  /** The process-wide catalogue, created on first use. */
  static CamerasProfiles& instance();

  /** Keeps the profile folder and reads the property list into the root dictionary.
   *  Throws Plist::Error("Can't open file.") for a list that cannot be opened, the readers'
   *  other errors, or boost::bad_any_cast for a root that is no dictionary; the folder is
   *  kept and the previous dictionary stays on failure. */
  void load(const CameraProfilePaths& paths);

  /** The property list as the latest successful load read it. */
  Plist::Dictionary rootDictionary() const;
  /** The profile folder of the latest load (empty before the first). */
  std::string profilesDir() const;

private:
  CamerasProfiles() = default;

  mutable std::mutex mutex_;  // exists from construction: lookups before load are safe
  Plist::Dictionary root_;
  std::string profilesDir_;
  std::string reservedPath_;
};

}  // namespace xkral
