// engine/effects/VibranceEffect.cpp: vibrance: raises or lowers colourfulness, dull colours more
// than vivid ones.
//
// Reddish hues (skin) get a quarter to a half of the amount; every colour keeps its linear
// luminance, and a colour pushed past white is drawn back towards its luminance until its
// largest channel fits. The adjustment is costly per pixel, so it is evaluated once per
// amount on a 33 x 33 x 33 grid and applied by tetrahedral interpolation; channels outside
// 0 to 1 keep their excess. Grey pixels and near-grey grid points are returned unchanged,
// never divided by their zero spread.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include <tbb/task_arena.h>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/image/ColourKernels.h"
#include "engine/filters/TetrahedralLUTMapper.h"
#include "engine/filters/ToneCurve.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name      min     max     def.  flagged
    {"Vibrance", -100.f, 100.f,  0.f,   false},
};

namespace {

using Triple = BaseLUTMapper::Triple;

constexpr int kGridSize = 33;
constexpr float kNoAmount = -1000.f;  // no amount maps to it, so the first render fills

inline float clamp01(float v) {
  if (!(v > 0.f)) return 0.f;  // NaN too
  return v < 1.f ? v : 1.f;
}

inline float luminance(float r, float g, float b) { return kLumaRFourDigits * r + kLumaG * g + kLumaB * b; }

/** The adjustment of one grid colour; params = {amount, limit}, limit the linear value of
 *  white. */
Triple vibranceAt(const float* params, const Triple& c) {
  const float amount = params[0];
  const float limit = params[1];
  const float mx = std::max({c.r, c.g, c.b});
  const float mn = std::min({c.r, c.g, c.b});
  const float d = mx - mn;
  if (mx == mn) return c;
  if (mx != 0.f && mn != 0.f && std::fabs(d) >= FLT_MIN && std::fabs(d) / (std::fabs(mn) + std::fabs(mx)) < 1e-8f)
    return c;

  const float y0 = luminance(srgbToLinear(c.r), srgbToLinear(c.g), srgbToLinear(c.b));
  float m = amount;
  if (c.r == mx) m = amount * (1.f + std::min(std::fabs((c.g - c.b) / d), 1.f)) * 0.25f;  // skin tones
  const float s = (1.f - d) * m + 1.f;
  const float o = (2.f - d) * m * mn;
  float r1 = srgbToLinear(s * c.r - o);
  float g1 = srgbToLinear(s * c.g - o);
  float b1 = srgbToLinear(s * c.b - o);

  const float y1 = luminance(r1, g1, b1);
  if (y1 != 0.f) {
    const float keep = y0 / y1;
    r1 *= keep;
    g1 *= keep;
    b1 *= keep;
    const float top = std::max({r1, g1, b1});
    if (linearToSrgb(top) > 1.f) {
      // Compress towards the luminance the colour now has (its luminance on entry), so it is
      // kept and the largest channel lands on white. The luminance before the rescale would be
      // a colour that no longer exists: centred there, bright vivid colours turn darker.
      const float y = luminance(r1, g1, b1);
      if (top > y) {
        const float k = (limit - y) / (top - y);
        r1 = (r1 - y) * k + y;
        g1 = (g1 - y) * k + y;
        b1 = (b1 - y) * k + y;
      }
    }
  }
  return Triple{clamp01(linearToSrgb(r1)), clamp01(linearToSrgb(g1)), clamp01(linearToSrgb(b1))};
}

struct VibranceRow {
  const PixelRGB<float>* in;
  PixelRGB<float>* out;
  const PackedTetrahedralLUT* mapper;

  PixelRGB<float> pixel(const PixelRGB<float>& v) const {
    const Triple c{clamp01(v.r), clamp01(v.g), clamp01(v.b)};
    const Triple m = mapper->map(c);
    // What the clamp removed goes back on; a NaN channel has nothing to give back.
    const auto excess = [](float x, float clamped) { return std::isnan(x) ? 0.f : x - clamped; };
    return PixelRGB<float>{m.r + excess(v.r, c.r), m.g + excess(v.g, c.g), m.b + excess(v.b, c.b)};
  }

  // Runs of pixels: their clamped colours are looked up as planes (eight per step where the
  // processor allows), with pixel()'s operations lane by lane; the tail one by one.
  void operator()(std::int64_t begin, std::int64_t end) const {
    constexpr std::int64_t kRun = 64;
    alignas(32) float cr[kRun], cg[kRun], cb[kRun], mr[kRun], mg[kRun], mb[kRun];
    const auto clamp = PackedTetrahedralLUT::clampUnitQuad;
    const auto excess = [](__m128 x, __m128 clamped) {
      return _mm_and_ps(_mm_cmpord_ps(x, x), _mm_sub_ps(x, clamped));
    };
    std::int64_t i = begin;
    while (end - i >= 4) {
      const std::int64_t n = std::min(kRun, (end - i) & ~std::int64_t(3));
      for (std::int64_t j = 0; j < n; j += 4) {
        __m128 r, g, b;
        colourkernels::loadQuad(reinterpret_cast<const float*>(in + i + j), r, g, b);
        _mm_store_ps(cr + j, clamp(r));
        _mm_store_ps(cg + j, clamp(g));
        _mm_store_ps(cb + j, clamp(b));
      }
      mapper->mapPlanes(cr, cg, cb, mr, mg, mb, n);
      for (std::int64_t j = 0; j < n; j += 4) {
        __m128 r, g, b;
        colourkernels::loadQuad(reinterpret_cast<const float*>(in + i + j), r, g, b);
        colourkernels::storeQuad(reinterpret_cast<float*>(out + i + j),
                                 _mm_add_ps(_mm_load_ps(mr + j), excess(r, _mm_load_ps(cr + j))),
                                 _mm_add_ps(_mm_load_ps(mg + j), excess(g, _mm_load_ps(cg + j))),
                                 _mm_add_ps(_mm_load_ps(mb + j), excess(b, _mm_load_ps(cb + j))));
      }
      i += n;
    }
    for (; i < end; ++i) out[i] = pixel(in[i]);
  }
};

}  // namespace

class VibranceEffect final : public Effect {
public:
  VibranceEffect() {
    mapper_.size = kGridSize;
    mapper_.outMin = Triple{0.f, 0.f, 0.f};
    mapper_.outMax = Triple{1.f, 1.f, 1.f};
    mapper_.resizeGrid();
    finishConstruction("KRALVibranceEffect");
  }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("vibrance start");
    requireSameSizeImages(record, "effects/vibrance");
    const float amount = mapParameter("Vibrance", -1.f, 0.6f, 0.f);
    const float limit = srgbToLinear(1.f);
    // One lock over check, fill and mapping: two renders through one effect never map with
    // a table filled for the other's amount.
    std::lock_guard<std::mutex> lock(tableMutex_);
    // The loops run under the lock; isolation keeps this thread from picking up an outer
    // task that would wait for the same lock.
    tbb::this_task_arena::isolate([&] {
      if (lastAmount_ != amount) {
        lastAmount_ = amount;
        mapper_.params[0] = amount;
        mapper_.params[1] = limit;
        mapper_.fill(vibranceAt, kGridSize);
        packed_ = PackedTetrahedralLUT(mapper_);
        log::infof("xkral::VibranceEffect::Apply filled the table for {}", amount);
      }
      const VibranceRow row{record.input->data, record.output->data, &packed_};
      parallelForRange(record.input->pixelCount(), row);
    });
    record.output->colourSpace = record.input->colourSpace;
    log::info("vibrance end");
    return true;
  }

private:
  TetrahedralLUTMapper mapper_;
  PackedTetrahedralLUT packed_;
  float lastAmount_ = kNoAmount;
  std::mutex tableMutex_;
};

XKRAL_REGISTER_EFFECT("KRALVibranceEffect", VibranceEffect)

}  // namespace xkral
