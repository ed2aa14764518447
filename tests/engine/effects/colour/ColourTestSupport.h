#pragma once
// Measures and helpers shared by the colour effect tests.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/effects/EffectRegistry.h"
#include "engine/core/Log.h"
#include "support/TestData.h"
#include "tests/engine/effects/EffectTestSupport.h"
#include "tests/support/ImageCompare.h"

namespace colourtest {

using xkral::ImageRGB;
using xkral::ImageRGBPtr;
using xkral::PixelRGB;

inline xkral::EffectPtr make(const std::string& id) { return xkral::EffectRegistry::instance().createEffect(id); }

/** Runs the effect on a copy of input; the output. */
inline ImageRGBPtr render(xkral::Effect& e, const ImageRGBPtr& input) {
  auto rec = effecttest::makeRecord(input);
  if (!e.Apply(rec)) return nullptr;
  return rec.output;
}

/** Mean HSV saturation (max - min) / max over pixels with a positive maximum. */
inline double meanSaturation(const ImageRGB& img) {
  double sum = 0.0;
  long n = 0;
  for (int64_t i = 0; i < img.pixelCount(); ++i) {
    const PixelRGB<float>& p = img.data[i];
    const float mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
    if (mx > 0.f) {
      sum += (mx - mn) / mx;
      ++n;
    }
  }
  return n ? sum / double(n) : 0.0;
}

using testsupport::maxDifference;

/** Mean absolute channel difference. */
inline double meanDifference(const ImageRGB& a, const ImageRGB& b) {
  double sum = 0.0;
  for (int64_t i = 0; i < a.pixelCount(); ++i)
    sum += std::fabs(a.data[i].r - b.data[i].r) + std::fabs(a.data[i].g - b.data[i].g) +
           std::fabs(a.data[i].b - b.data[i].b);
  return a.pixelCount() ? sum / (3.0 * double(a.pixelCount())) : 0.0;
}

/** Opens the engine log in a scratch folder for the lifetime of the object. */
class LogCapture {
public:
  LogCapture() : dir_("colourlog") { xkral::log::open(dir_.file("vexel.log")); }
  ~LogCapture() { xkral::log::close(); }
  /** How many records contain text. */
  int count(const std::string& text) const {
    std::ifstream in(dir_.file("vexel.log"));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.find(text) != std::string::npos;
    return n;
  }

private:
  testsupport::ScratchDir dir_;
};

}  // namespace colourtest
