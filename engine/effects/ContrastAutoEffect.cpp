// engine/effects/ContrastAutoEffect.cpp: automatic contrast.
//
// Stretches the luma between the 0.01 % and 99.99 % levels of the per-pixel largest channel
// and blends the stretched luma with the original by a signed strength; the two chroma
// components are kept, so hue and saturation stay. A picture without a level range (flat,
// or a single pixel) is left as it is rather than divided by a zero or one-bin range.
#include "engine/effects/ContrastAutoEffect.h"

#include <algorithm>
#include <vector>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/parallel/Parallel.h"
#include "engine/processing/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name          min      max     default  flagged
    {"ContrastAuto", -100.f, 100.f, 0.f, false},
};

namespace {

constexpr int kBins = 65535;
constexpr int kLastBin = kBins - 1;
constexpr float kBinsPerUnit = 32767.5f;
constexpr float kBinStep = 1.5259022e-5f;  // half the width of a bin in level units
constexpr double kKeepFraction = 0.9999;
// The low level follows the empty bins below the darkest pixels, so a flat picture (other
// than black) measures one bin apart. Levels less than two bins apart are no range: a
// stretch between them would only amplify rounding.
constexpr float kMinRange = 1.5f * (2.f * kBinStep);

inline int binOf(const PixelRGB<float>& p) {
  float m = p.r;
  if (p.g > m) m = p.g;
  if (p.b > m) m = p.b;
  const float scaled = m * kBinsPerUnit;
  if (!(scaled > 0.f)) return 0;  // NaN too
  if (scaled >= float(kLastBin)) return kLastBin;
  return static_cast<int>(scaled);
}

struct StretchRow {
  const PixelRGB<float>* in;
  PixelRGB<float>* out;
  float low;
  float range;
  float amount;

  void operator()(std::int64_t begin, std::int64_t end) const {
    for (std::int64_t i = begin; i < end; ++i) {
      const float r = in[i].r, g = in[i].g, b = in[i].b;
      const float y = (r * 0.299f + g * 0.587f) + b * 0.114f;
      const float cr = 0.5f * r - 0.419f * g - 0.081f * b;
      const float cb = 0.5f * b - (0.169f * r + 0.331f * g);
      const float y2 = y + ((y - low) / range - y) * amount;
      out[i] = PixelRGB<float>{y2 + cr * 1.402f, y2 - cb * 0.344f - cr * 0.714f, y2 + cb * 1.772f};
    }
  }
};

}  // namespace

ContrastLevels computeLevels(const PixelRGB<float>* pixels, int32_t width, int32_t height, double fraction) {
  ContrastLevels levels;
  const std::int64_t n = std::int64_t(std::max(width, 0)) * std::int64_t(std::max(height, 0));
  if (n == 0 || !pixels) return levels;
  const auto keep = static_cast<std::uint64_t>(static_cast<double>(n) * fraction);
  const std::uint64_t tail = static_cast<std::uint64_t>(n) - keep;

  std::vector<std::uint64_t> histogram(kBins, 0);
  for (std::int64_t i = 0; i < n; ++i) ++histogram[binOf(pixels[i])];

  std::uint64_t sum = 0;
  for (int k = 0; k <= kLastBin && sum < keep; ++k) {
    const float level = 2.f * (float(k) * kBinStep);
    sum += histogram[k];
    if (sum <= tail) levels.low = level;
    levels.high = level;
  }
  return levels;
}

class ContrastAutoEffect final : public Effect {
public:
  ContrastAutoEffect() { finishConstruction("KRALContrastAutoEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("contrastauto start");
    requireSameSizeImages(record, "effects/contrastauto");
    const float amount = mapParameter("ContrastAuto", -1.f, 1.f, 0.f);
    const ImageRGB& measured = record.base ? *record.base : *record.input;
    const ContrastLevels lv = computeLevels(measured.data, measured.width, measured.height, kKeepFraction);
    const float range = lv.high - lv.low;
    if (range >= kMinRange) {
      const StretchRow row{record.input->data, record.output->data, lv.low, range, amount};
      parallelForRange(record.input->pixelCount(), row);
    } else {
      // No level range to stretch between: the picture stays as it is.
      copyInputToOutput(record);
    }
    log::info("contrastauto end");
    return true;
  }
};

XKRAL_REGISTER_EFFECT("KRALContrastAutoEffect", ContrastAutoEffect)

}  // namespace xkral
