#include "engine/camera/CamerasProfiles.h"

namespace xkral {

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

Plist::Dictionary CamerasProfiles::rootDictionary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return root_;
}

std::string CamerasProfiles::profilesDir() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return profilesDir_;
}

}  // namespace xkral
