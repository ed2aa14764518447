#include "engine/effects/lens/DistortionEstimate.h"

#include <mutex>

namespace xkral {
namespace {

std::mutex& readerMutex() {
  static std::mutex m;
  return m;
}

DistortionEstimateReader& installedReader() {
  static DistortionEstimateReader reader;
  return reader;
}

}  // namespace

void setDistortionEstimateReader(DistortionEstimateReader reader) {
  std::lock_guard<std::mutex> lock(readerMutex());
  installedReader() = std::move(reader);
}

DistortionEstimate readDistortionEstimate(const ImageMetadata& metadata) {
  DistortionEstimateReader reader;
  {
    std::lock_guard<std::mutex> lock(readerMutex());
    reader = installedReader();
  }
  DistortionEstimate estimate;
  if (!reader || !reader(metadata, estimate)) return DistortionEstimate{};
  return estimate;
}

}  // namespace xkral
