#pragma once
// The camera-profile catalogue: colour data for RAW development. A DNG's own profile is that
// file's; the packed profile file of the camera's alias group is found once per camera and
// cached under the normalised camera name.
#include "engine/camera/plist/Plist.h"
#include "engine/camera/profile/DCPData.h"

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

/** Lower-cases A-Z and removes every blank, double quote and slash, in place
 *  ("Sony ILCE-7M3/A7 III" becomes "sonyilce-7m3a7iii"). */
void normalizeName(std::string& text);
/** normalizeName, then removes every hyphen ("sonyilce7m3a7iii"). */
void normalizeNameNoDashes(std::string& text);

/** The normalised names of the alias group that holds `name` (itself normalised), in group
 *  order; `name` alone when no group holds it. */
std::vector<std::string> findCameraAliases(const std::string& name);

class CamerasProfiles {
public:
  /** One camera's record; complete before it is cached, never changed afterwards. The
   *  catalogue sets no tuning value: all eight stay absent. */
  struct profile_t {
    std::optional<float> sharpenLevel;
    std::optional<float> sharpenRadius;
    std::optional<float> sharpenMask;
    std::optional<float> structureLevel;
    std::optional<float> structureRadius;
    std::optional<float> structureEps;
    std::optional<float> noiseLevel;  // RAW development takes 1.0 when absent
    std::optional<float> saturationLevel;
    std::shared_ptr<DCPData::profile_t> dcpData;  // empty when no colour data was found
  };

  /** The process-wide catalogue, created on first use. */
  static CamerasProfiles& instance();

  /** An empty catalogue: no dictionary, no folder, empty cache. The engine uses instance();
   *  tests make their own. */
  CamerasProfiles() = default;
  CamerasProfiles(const CamerasProfiles&) = delete;
  CamerasProfiles& operator=(const CamerasProfiles&) = delete;

  /** Keeps the profile folder and reads the property list into the root dictionary.
   *  Throws Plist::Error("Can't open file.") for a list that cannot be opened, the readers'
   *  other errors, or boost::bad_any_cast for a root that is no dictionary; the folder is
   *  kept and the previous dictionary stays on failure. Cached cameras stay as they are. */
  void load(const CameraProfilePaths& paths);

  /** The record of the camera make + " " + model (normalised), never null. When path names
   *  a ".dng" file that carries a profile the checks keep, a record of that file's own, made
   *  at each call and never cached. Otherwise the camera's record, resolved once per camera
   *  and cached, also when no colour data is found: the first existing profile file of the
   *  camera's alias group. A failure while reading colour data (the kit's exceptions) leaves
   *  the cache without the camera, so the next request tries again. Thread-safe; one profile
   *  read at a time in the process. */
  std::shared_ptr<const profile_t> getProfile(std::string make, std::string model, std::string path);

  /** Empties the cache: each camera's profile file is read again at its next request. */
  void forgetCameras();

  /** The path of the first existing profile file (folder + "/" + decimal name hash +
   *  ".fpmcp") among the aliases of `name`, or the empty text. */
  std::string findProfileFile(const std::string& name) const;
  /** The colour data of the first profile file of `name`, or empty when none exists or the
   *  file is refused. */
  std::shared_ptr<DCPData::profile_t> loadProfileFile(const std::string& name) const;

  /** The property list as the latest successful load read it. */
  Plist::Dictionary rootDictionary() const;
  /** The profile folder of the latest load (empty before the first). */
  std::string profilesDir() const;

private:
  static std::string findProfileFileIn(const std::string& folder, const std::string& name);
  static std::shared_ptr<DCPData::profile_t> loadProfileFileIn(const std::string& folder, const std::string& name);

  mutable std::mutex mutex_;  // exists from construction: lookups before load are safe
  Plist::Dictionary root_;
  std::string profilesDir_;
  std::string reservedPath_;
  std::map<std::string, std::shared_ptr<const profile_t>> cache_;
};

}  // namespace xkral
