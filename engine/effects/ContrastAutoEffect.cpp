// engine/effects/ContrastAutoEffect.cpp: automatic contrast.
//
// Stretches the luma between the 0.01 % and 99.99 % levels of the per-pixel largest channel
// and blends the stretched luma with the original by a signed strength; the two chroma
// components are kept, so hue and saturation stay. A picture without a level range (flat,
// or a single pixel) is left as it is rather than divided by a zero or one-bin range.
#include "engine/effects/ContrastAutoEffect.h"

#include <algorithm>
#include <vector>

#include <emmintrin.h>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/image/ColourKernels.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"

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

  static PixelRGB<float> stretch(const PixelRGB<float>& p, float low, float range, float amount) {
    const float r = p.r, g = p.g, b = p.b;
    const float y = (r * kLumaR + g * kLumaG) + b * kLumaB;
    const float cr = 0.5f * r - 0.419f * g - 0.081f * b;
    const float cb = 0.5f * b - (0.169f * r + 0.331f * g);
    const float y2 = y + ((y - low) / range - y) * amount;
    return PixelRGB<float>{y2 + cr * 1.402f, y2 - cb * 0.344f - cr * 0.714f, y2 + cb * 1.772f};
  }

  // Four pixels per step with the scalar form's operations in its order, so both give the
  // same bits; the tail goes through the scalar form.
  void operator()(std::int64_t begin, std::int64_t end) const {
    const auto mul = [](__m128 x, float k) { return _mm_mul_ps(x, _mm_set1_ps(k)); };
    const __m128 vLow = _mm_set1_ps(low), vRange = _mm_set1_ps(range), vAmount = _mm_set1_ps(amount);
    std::int64_t i = begin;
    for (; i + 4 <= end; i += 4) {
      __m128 r, g, b;
      colourkernels::loadQuad(reinterpret_cast<const float*>(in + i), r, g, b);
      const __m128 y = _mm_add_ps(_mm_add_ps(mul(r, kLumaR), mul(g, kLumaG)), mul(b, kLumaB));
      const __m128 cr = _mm_sub_ps(_mm_sub_ps(mul(r, 0.5f), mul(g, 0.419f)), mul(b, 0.081f));
      const __m128 cb = _mm_sub_ps(mul(b, 0.5f), _mm_add_ps(mul(r, 0.169f), mul(g, 0.331f)));
      const __m128 y2 =
          _mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(_mm_div_ps(_mm_sub_ps(y, vLow), vRange), y), vAmount));
      colourkernels::storeQuad(reinterpret_cast<float*>(out + i), _mm_add_ps(y2, mul(cr, 1.402f)),
                               _mm_sub_ps(_mm_sub_ps(y2, mul(cb, 0.344f)), mul(cr, 0.714f)),
                               _mm_add_ps(y2, mul(cb, 1.772f)));
    }
    for (; i < end; ++i) out[i] = stretch(in[i], low, range, amount);
  }
};

// Pixels per histogram of their own: below this one pass over the picture is quicker than
// clearing and adding up per-task histograms.
constexpr std::int64_t kPixelsPerHistogram = std::int64_t(1) << 20;

}  // namespace

ContrastLevels computeLevels(const PixelRGB<float>* pixels, int32_t width, int32_t height, double fraction) {
  ContrastLevels levels;
  const std::int64_t n = std::int64_t(std::max(width, 0)) * std::int64_t(std::max(height, 0));
  if (n == 0 || !pixels) return levels;
  const auto keep = static_cast<std::uint64_t>(static_cast<double>(n) * fraction);
  const std::uint64_t tail = static_cast<std::uint64_t>(n) - keep;

  // Per-task counts, added up in a fixed order: the same totals as one pass.
  const std::int64_t parts = std::min<std::int64_t>(64, (n + kPixelsPerHistogram - 1) / kPixelsPerHistogram);
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(parts) * kBins, 0);
  parallelFor(parts, [&](std::int64_t part) {
    std::uint32_t* h = counts.data() + static_cast<std::size_t>(part) * kBins;
    const std::int64_t first = part * n / parts, last = (part + 1) * n / parts;
    for (std::int64_t i = first; i < last; ++i) ++h[binOf(pixels[i])];
  });
  std::vector<std::uint64_t> histogram(kBins, 0);
  for (std::int64_t part = 0; part < parts; ++part) {
    const std::uint32_t* h = counts.data() + static_cast<std::size_t>(part) * kBins;
    for (int k = 0; k < kBins; ++k) histogram[static_cast<std::size_t>(k)] += h[k];
  }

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
