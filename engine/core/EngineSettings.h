#pragma once
// The engine context given to Vexel_init and the two settings trees ("." separates levels:
// "RAW.fastOpening" is the member "fastOpening" of the JSON object "RAW").
#include <cstdint>
#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace xkral {

/** The five paths of Vexel_init. The three camera strings are copied into the catalogue's
 *  CameraProfilePaths (engine/camera/CamerasProfiles.h) field by field. */
struct SKralContext {
  struct ProfilePaths {
    std::string plistPath;     // the camera property list
    std::string reservedPath;  // kept, never read
    std::string profilesDir;   // folder of the packed camera profiles
  };
  std::string settingsDir;  // folder that may hold "settings.json"; empty: no settings file
  std::string dataDir;      // folder of "face_model_68.dat" and of dataFilePath's files
  ProfilePaths cameraProfilePaths;
};

/** A new shared context copied from value. */
std::shared_ptr<SKralContext> makeEngineContext(const SKralContext& value);
/** Makes context the current one; the previous one lives on while someone holds it. */
void setEngineContext(std::shared_ptr<SKralContext> context);
/** The current context; empty before Vexel_init. */
std::shared_ptr<const SKralContext> engineContext();

/** The settings read from "settings.json" (empty until a file was read). Written only by
 *  Vexel_init; read afterwards without a lock. */
boost::property_tree::ptree& engineSettings();
/** The debug tree: nothing fills it, so every read gives its default. */
boost::property_tree::ptree& debugSettings();

/** The value at key when present and convertible to T, else fallback. */
template <class T>
T settingOr(const boost::property_tree::ptree& tree, const std::string& key, T fallback) {
  const auto v = tree.get_optional<T>(key);
  return v ? *v : fallback;
}

// The keys of the engine settings with their defaults.
inline constexpr const char* kKeyOpenCLEnable = "OpenCLprocessing.enable";  // bool, false
inline constexpr const char* kKeyRawFastOpening = "RAW.fastOpening";       // bool, true
inline constexpr const char* kKeyRawGreenEquilibrate = "RAW.greenEquilibrate";  // float, 2.0
/** "OpenCLprocessing.enable": saturation, vibrance and LUT mapping use their OpenCL forms. */
bool openCLProcessingEnabled();
/** "RAW.fastOpening": RAW files open through the fast RAW source. */
bool rawFastOpening();
/** "RAW.greenEquilibrate": 0 or less switches green equilibration off. */
float rawGreenEquilibrate();
/** debug "default_lut_interpolate" (true), read once. */
bool defaultLutInterpolate();
/** debug "default_lut_size" (4096), read once. */
uint64_t defaultLutSize();

/** a + "/" + b. */
std::string joinPath(const std::string& a, const std::string& b);
/** dataDir of the current context + "/" + name. Throws EngineError before Vexel_init. */
std::string dataFilePath(const std::string& name);

/** Replaces engineSettings() by the JSON file at path. Throws (boost's parser error) on a
 *  damaged file and then leaves the tree as it was. */
void readSettingsFile(const std::string& path);

}  // namespace xkral
