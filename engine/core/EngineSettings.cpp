// Engine context, settings trees and data-file paths.
#include "engine/core/EngineSettings.h"

#include <mutex>

// The JSON parser still includes the old boost/bind.hpp.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

#include "engine/core/EngineError.h"

namespace xkral {

namespace {

struct ContextHolder {
  std::mutex mutex;
  std::shared_ptr<SKralContext> context;
};

ContextHolder& contextHolder() {
  static ContextHolder holder;
  return holder;
}

}  // namespace

std::shared_ptr<SKralContext> makeEngineContext(const SKralContext& value) {
  return std::make_shared<SKralContext>(value);
}

void setEngineContext(std::shared_ptr<SKralContext> context) {
  std::shared_ptr<SKralContext> previous;  // released outside the lock
  std::lock_guard<std::mutex> lock(contextHolder().mutex);
  previous = std::move(contextHolder().context);
  contextHolder().context = std::move(context);
}

std::shared_ptr<const SKralContext> engineContext() {
  std::lock_guard<std::mutex> lock(contextHolder().mutex);
  return contextHolder().context;
}

boost::property_tree::ptree& engineSettings() {
  static boost::property_tree::ptree tree;
  return tree;
}

boost::property_tree::ptree& debugSettings() {
  static boost::property_tree::ptree tree;
  return tree;
}

bool openCLProcessingEnabled() { return settingOr(engineSettings(), kKeyOpenCLEnable, false); }
bool rawFastOpening() { return settingOr(engineSettings(), kKeyRawFastOpening, true); }
float rawGreenEquilibrate() { return settingOr(engineSettings(), kKeyRawGreenEquilibrate, 2.0f); }

bool defaultLutInterpolate() {
  static const bool value = settingOr(debugSettings(), "default_lut_interpolate", true);
  return value;
}

uint64_t defaultLutSize() {
  static const uint64_t value = settingOr<uint64_t>(debugSettings(), "default_lut_size", 4096);
  return value;
}

std::string joinPath(const std::string& a, const std::string& b) { return a + "/" + b; }

std::string dataFilePath(const std::string& name) {
  const auto context = engineContext();
  if (!context) throw EngineError("core/settings", "no engine context for data file " + name);
  return context->dataDir + "/" + name;
}

void readSettingsFile(const std::string& path) {
  boost::property_tree::ptree tree;
  boost::property_tree::read_json(path, tree);
  engineSettings().swap(tree);
}

}  // namespace xkral
