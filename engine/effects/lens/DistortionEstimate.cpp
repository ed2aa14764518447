/*
 * Answers which distortion strength and factor apply to a photo, from the installed reader if
 * there is one and otherwise from the detection future in the photo's metadata. One mutex guards
 * the reader slot for both the setter and the lookup.
 */
#include "engine/effects/lens/DistortionEstimate.h"

#include <mutex>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/camera/metadata/RawFutures.h"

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
  // The copy taken above is called after the lock is released, so a slow reader does not hold up
  // setDistortionEstimateReader. Values it wrote before returning false are dropped.
  if (reader) return reader(metadata, estimate) ? estimate : DistortionEstimate{};
  // The detection's own future, waited for: it runs while the file opens.
  if (metadata.autoDistortion && metadata.autoDistortion->valid()) {
    const DetectedDistortion d = metadata.autoDistortion->get();
    estimate.strength = d.strength;
    estimate.factor = d.scale;
  }
  return estimate;
}

}  // namespace xkral
