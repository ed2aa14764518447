#include "engine/camera/CamerasProfiles.h"

#include "engine/camera/DngCameraProfile.h"
#include "engine/camera/DngFileInfo.h"
#include "engine/camera_tables/CameraAliases.h"
#include "engine/core/TextHelpers.h"

#include <algorithm>

namespace xkral {

void normalizeName(std::string& text) {
  // The classic locale's tolower: only A-Z change; bytes of UTF-8 sequences stay.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '"' || c == '/'; }),
             text.end());
}

void normalizeNameNoDashes(std::string& text) {
  normalizeName(text);
  text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
}

std::vector<std::string> findCameraAliases(const std::string& name) {
  for (const std::vector<std::string>& group : CameraAliasGroups) {
    std::vector<std::string> normalised = group;
    for (std::string& member : normalised) normalizeName(member);
    if (std::find(normalised.begin(), normalised.end(), name) != normalised.end()) return normalised;
  }
  return {name};
}

CamerasProfiles& CamerasProfiles::instance() {
  static CamerasProfiles catalogue;
  return catalogue;
}

void CamerasProfiles::load(const CameraProfilePaths& paths) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    profilesDir_ = paths.profilesDir;
    reservedPath_ = paths.reservedPath;
  }
  Plist::Dictionary root;
  Plist::readFile(paths.plistPath, root);
  std::lock_guard<std::mutex> lock(mutex_);
  root_.swap(root);
}

std::shared_ptr<const CamerasProfiles::profile_t> CamerasProfiles::getProfile(std::string make, std::string model,
                                                                               std::string path) {
  std::string key = make + " " + model;
  normalizeName(key);
  // Held across every read: the profile decoder keeps process-wide state, so only one
  // profile is read at a time. A failure unlocks on the way out and caches nothing.
  std::unique_lock<std::mutex> lock(mutex_);
  if (isDngFile(path)) {
    // A DNG's own profile, repaired by its checks or not, belongs to that file alone: the
    // next file of the camera may carry other tables. It is read again at every open.
    if (std::shared_ptr<DCPData::profile_t> own = readDngCameraProfile(path)) {
      auto record = std::make_shared<profile_t>();
      record->dcpData = std::move(own);
      return record;
    }
  }
  // The camera's profile file is the same for every file of the camera: cached.
  if (auto it = cache_.find(key); it != cache_.end()) {
    std::shared_ptr<const profile_t> hit = it->second;
    lock.unlock();
    return hit;
  }
  auto record = std::make_shared<profile_t>();
  record->dcpData = loadProfileFileIn(profilesDir_, key);
  cache_.emplace(key, record);
  return record;
}

void CamerasProfiles::forgetCameras() {
  std::lock_guard<std::mutex> lock(mutex_);
  cache_.clear();
}

std::string CamerasProfiles::findProfileFileIn(const std::string& folder, const std::string& name) {
  for (std::string entry : findCameraAliases(name)) {
    normalizeName(entry);
    // Joined as they are: a folder ending in a separator gives two.
    const std::string candidate = folder + "/" + hashToDecimal(profileNameHash(entry)) + ".fpmcp";
    if (fileExists(candidate)) return candidate;
  }
  return std::string();
}

std::shared_ptr<DCPData::profile_t> CamerasProfiles::loadProfileFileIn(const std::string& folder,
                                                                       const std::string& name) {
  const std::string path = findProfileFileIn(folder, name);
  auto record = std::make_shared<DCPData::profile_t>();
  if (DCPData::read(*record, path)) return record;
  return nullptr;
}

std::string CamerasProfiles::findProfileFile(const std::string& name) const {
  return findProfileFileIn(profilesDir(), name);
}

std::shared_ptr<DCPData::profile_t> CamerasProfiles::loadProfileFile(const std::string& name) const {
  return loadProfileFileIn(profilesDir(), name);
}

Plist::Dictionary CamerasProfiles::rootDictionary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return root_;
}

std::string CamerasProfiles::profilesDir() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return profilesDir_;
}

}  // namespace xkral
