// engine/effects/HighlightsEffect.cpp: lowers or raises the highlights and the shadows.
//
// The highlight and shadow ratio layers of the layer's incoming picture (the snapshot) come
// from the effect's own cache (engine/filters/Highlights.h); each pixel of the current input
// is scaled by the layer of the requested direction times the amount, with a guard that
// limits shadow lifting where the picture has already been brightened.
#include "engine/effects/HighlightsEffect.h"

#include <algorithm>
#include <cmath>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/filters/Highlights.h"
#include "engine/image/Image.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name        min     max     def.  flagged
    {"Highlights", -100.f, 100.f,  0.f,   false},
    {"Shadows",    -100.f, 100.f,  0.f,   false},
};

namespace {

constexpr float kRatioGuard = 1.5259022e-5f;

inline float clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }
inline float luma(const PixelRGB<float>& p) { return kLumaR * p.r + kLumaG * p.g + kLumaB * p.b; }

// (max − min) / max; 0 for grey and for colours without a positive maximum.
inline float saturation(const PixelRGB<float>& p) {
  const float mx = std::max(std::max(p.r, p.g), p.b);
  const float d = mx - std::min(std::min(p.r, p.g), p.b);
  return d > 0.f && mx > 0.f ? d / mx : 0.f;
}

// The per-pixel correction: Q the input pixel, P the snapshot pixel, c the colour layer, gs
// the grey layer.
struct CorrectionRows {
  const PixelRGB<float>* input;
  const PixelRGB<float>* snapshot;
  const PixelRGB<float>* colour;
  const float* gray;
  PixelRGB<float>* output;
  float highlights;  // signed amounts
  float shadows;

  void operator()(std::int64_t begin, std::int64_t end) const {
    const float H = std::fabs(highlights);
    const float S = std::fabs(shadows);
    for (std::int64_t i = begin; i < end; ++i) {
      const PixelRGB<float> q = input[i];
      const PixelRGB<float> p = snapshot[i];
      float u = colour[i].r, v = colour[i].g, w = colour[i].b;
      const float sq = saturation(q);
      const float sp = saturation(p);
      if (sq < sp) {
        // The input is already less saturated than the snapshot: reduce the layer's chroma.
        const float y = kLumaR * u + kLumaG * v + kLumaB * w;
        const float k = (clamp01(sq) + kRatioGuard) / (clamp01(sp) + kRatioGuard);
        const float cb = (w - y) * 0.565f * k;
        const float cr = (u - y) * 0.713f * k;
        u = y + 1.403f * cr;
        v = y - 0.344f * cb - 0.714f * cr;
        w = y + 1.77f * cb;
      }
      const float gs = gray[i];
      float gain;
      if (shadows <= 0.f) {
        // The full layer value up to mid-grey, fading to 1 at white.
        const float m = clamp01(2.f * (luma(q) - 0.5f));
        gain = (1.f - gs) * m + gs;
      } else {
        const float ratio = (clamp01(luma(p)) + kRatioGuard) / (clamp01(luma(q)) + kRatioGuard);
        gain = std::max(1.f, gs * ((std::min(ratio, 1.f) - 1.f) * 0.95f + 1.f));
      }
      const float tr = q.r + (q.r * u - q.r) * H;
      const float tg = q.g + (q.g * v - q.g) * H;
      const float tb = q.b + (q.b * w - q.b) * H;
      output[i] = {tr + (tr * gain - tr) * S, tg + (tg * gain - tg) * S, tb + (tb * gain - tb) * S};
    }
  }
};

}  // namespace

void computeHighlightLayers(Highlights& state, const ImageRGB& input, const ImageRGBPtr& snapshot,
                            const ImageRGBPtr& output, const ImageRGB& base, const _Rect_int& region, float scale,
                            bool caching) {
  state.highlightList.setCachingEnabled(caching);
  state.shadowList.setCachingEnabled(caching);
  const HighlightsCacheKey key{region.x, region.y, region.width, region.height, input.width, input.height};
  // Uncached, the highlight layer is written into the output, which the correction then
  // overwrites pixel by pixel, when the output is none of the pictures read meanwhile.
  const bool outputFree = output && output != snapshot && output.get() != &input && output.get() != &base &&
                          output->data != input.data && output->data != base.data &&
                          (!snapshot || output->data != snapshot->data);
  const Highlights::future_func_pack pack{&state, scale, snapshot, outputFree ? output : nullptr};
  // The shadow layers need no white level: they are under way while it is measured.
  const auto gray = state.getGrayLayer(key, pack);
  // The white level over every sample of the base picture.
  const std::pair<float, float> range =
      computeMinMax(reinterpret_cast<const float*>(base.data), 3 * base.pixelCount());
  state.whiteLevel = std::max(range.second, 1.f);
  const auto colour = state.getColourLayer(key, pack);
  // Both producers read the snapshot, which may be the output: neither may still run when it
  // is written, even when the other one failed.
  colour.wait();
  gray.wait();
  const Highlights::cached_t& colourPair = colour.get();
  const Highlights::cached_gray_t& grayPair = gray.get();
  const ImagePlanePtr& g = state.shadowsAmount > 0.f ? grayPair.raising : grayPair.lowering;
  const ImageRGBPtr& c = state.highlightsAmount > 0.f ? colourPair.raising : colourPair.lowering;
  if (!g || !c || !snapshot || !output || !sameSize(g->size(), input.size()) || !sameSize(c->size(), input.size()) ||
      !sameSize(snapshot->size(), input.size()) || !sameSize(output->size(), input.size()))
    throw EngineError("effects/highlights", "the highlight layers do not fit the picture");

  // When output is the snapshot, each pixel is read before it is written.
  const CorrectionRows rows{input.data,  snapshot->data, c->data, g->data, output->data,
                            state.highlightsAmount, state.shadowsAmount};
  parallelForRange(input.pixelCount(), rows);
  state.rememberValues();
}

class HighlightsEffect final : public Effect {
public:
  HighlightsEffect() { finishConstruction("KRALHighlightsEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("high lights start");
    requireSameSizeImages(record, "effects/highlights");
    const float h = mapParameter("Highlights", -1.f, 1.f, 0.f);
    const float s = mapParameter("Shadows", -1.f, 1.f, 0.f);
    if ((h == 0.f && s == 0.f) || record.input->empty()) {
      copyInputToOutput(record);
    } else {
      const ImageRGB& input = *record.input;
      const ImageRGB& base = record.base ? *record.base : input;
      // The zoom of the render against the whole photo widens the layers' filter radius.
      float scale = 1.f;
      if (record.imageSource && record.region.width > 0)
        scale = float(record.imageSource->width()) / float(record.region.width);

      // The layer's picture as it came in; the input itself when the context has none of
      // this size.
      const std::shared_ptr<EffectContext>& context = primaryInput();
      const ImageRGBPtr snapshot =
          context && context->reference && sameSize(context->reference->size(), input.size()) ? context->reference
                                                                                               : record.input;
      // The layers and the correction read the snapshot in place: no copy of it into the
      // output first.
      const bool caching = context && context->flag2 && !context->flag3;
      state_.highlightsAmount = h;
      state_.shadowsAmount = s;
      computeHighlightLayers(state_, input, snapshot, record.output, base, record.region, scale, caching);
      record.output->colourSpace = input.colourSpace;
      record.output->stage = snapshot->stage;
    }
    log::info("high lights end");
    return true;
  }

private:
  Highlights state_;
};

XKRAL_REGISTER_EFFECT("KRALHighlightsEffect", HighlightsEffect)

}  // namespace xkral
