// RAW colour development.
#include "engine/raw/RawColor.h"

#include <algorithm>
#include <cmath>

#include <tbb/task_arena.h>

#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/RawColourTable.h"

namespace xkral {

namespace {

// Profile curves are read through their tables over 0..1: their straight-line extension above
// the knee is not the profile's curve.
inline float curveAt(const grfx::curve_t& curve, float x) { return curve.lookup(std::min(std::max(x, 0.0f), 1.0f)); }

// Takes one pixel from camera RGB to the working space, either directly or to fill a table entry.
// encode and decode are borrowed from the profile, which must outlive the stage; the map is
// shared.
struct ColourStage {
  float m[9];
  std::shared_ptr<DCPData::hue_sat_map_t> map;
  const grfx::curve_t* encode = nullptr;
  const grfx::curve_t* decode = nullptr;
  PixelRGB<float> operator()(PixelRGB<float> p) const {
    PixelRGB<float> q{m[0] * p.r + m[1] * p.g + m[2] * p.b, m[3] * p.r + m[4] * p.g + m[5] * p.b,
                      m[6] * p.r + m[7] * p.g + m[8] * p.b};
    // Without a map the matrix result goes on unclamped. The 0 to 2 range applied after a map is
    // also the range that the table look-up accepts.
    if (map && !map->deltas.empty()) {
      q = applyHueSatMap(q, *map, encode, decode);
      q = {std::clamp(q.r, 0.0f, 2.0f), std::clamp(q.g, 0.0f, 2.0f), std::clamp(q.b, 0.0f, 2.0f)};
    }
    return q;
  }
};

// Takes a pixel from the colour stage to the finished tone. The gain comes first, so exposure
// decides where the pixel falls in the look table and on the curves. The profile is read without a
// null check; developRawColor returns early when there is none.
struct ToneStage {
  float gain = 1.0f;
  std::shared_ptr<DCPData::profile_t> profile;
  PixelRGB<float> operator()(PixelRGB<float> p) const {
    p = {p.r * gain, p.g * gain, p.b * gain};
    if (profile->lookTable && !profile->lookTable->deltas.empty())
      p = applyHueSatMap(p, *profile->lookTable, profile->lookEncodeCurve.get(), profile->lookDecodeCurve.get());
    if (!profile->fromDng) {
      // Splits the pixel into luma and two colour differences and joins them again with factors
      // that do not cancel: 0.7843 * 1.403 and 0.6215 * 1.77 are both about 1.10, so red and blue
      // move about 10% further from the luma. A red 0.1 above it ends 0.11 above.
      const double y = kLumaRDouble * p.r + kLumaGDouble * p.g + kLumaBDouble * p.b;
      const float cr = float(0.7843 * (p.r - y)), cb = float(0.6215 * (p.b - y));
      p = {float(y + 1.403 * cr), float(y - 0.344 * cb - 0.714 * cr), float(y + 1.77 * cb)};
    }
    // The matrix and the lift above can leave a channel below zero; it is cut off before the
    // curves.
    p = {std::max(p.r, 0.0f), std::max(p.g, 0.0f), std::max(p.b, 0.0f)};
    if (profile->toneCurve) p = rgbTone(p, *profile->toneCurve);
    if (profile->gammaCurve) {
      const grfx::curve_t& out = *profile->gammaCurve;
      p = {curveAt(out, p.r), curveAt(out, p.g), curveAt(out, p.b)};
    }
    return p;
  }
};

// The fourth power crowds the grid points into the shadows: point 32 of 64 is only 0.63^4, about
// 0.158. The look-ups invert this with two square roots and a scale of 64 / 1.26, so the three
// must change together.
inline float gridValue(int k) {
  const float v = 1.26f * float(k) / 64.0f;
  return v * v * v * v;
}

inline PixelRGB<float> lookUp(const lut_rgb& lut, PixelRGB<float> p) {
  PixelRGB<float> out;
  rawcolour::storePixel(out, rawcolour::lookUp(lut, rawcolour::loadPixel(p)));
  return out;
}

// Readies one colour pass: rebuilds its table when the stage changed, or tells that the
// picture is small enough to go through the stage itself (true).
template <class Stage>
bool prepareColourPass(int64_t n, lut_rgb& lut, bool changed, const Stage& stage) {
  const bool rebuild = lut.rebuild || changed;
  // Remembers a rebuild that is still owed. A small picture takes the direct route and leaves the
  // table stale, so a later large one must rebuild it even if nothing has changed in between.
  lut.rebuild = rebuild;
  // A small picture still uses the table when it is up to date.
  if (rebuild && n <= kRawColourDirectLimit) return true;
  if (rebuild) {
    parallelFor(int64_t(lut_rgb::kSide) * lut_rgb::kSide, [&](int64_t yz) {
      // Each task fills one run along x, so no two tasks write the same entry: yz = 130 is y = 2,
      // z = 2.
      const int y = int(yz % lut_rgb::kSide), z = int(yz / lut_rgb::kSide);
      for (int x = 0; x < lut_rgb::kSide; ++x)
        lut.entries[lut_rgb::index(x, y, z)] = stage(PixelRGB<float>{gridValue(x), gridValue(y), gridValue(z)});
    });
    // Cleared only once the table is full; an exception during the fill leaves the rebuild owed.
    lut.rebuild = false;
  }
  return false;
}

// The colour and the tone pass in one sweep over the picture: each pixel goes through both
// while it is in the cache, instead of the whole picture being read and written twice.
void colourAndTonePasses(ImageRGB& image, lut_rgb& colourLut, bool colourChanged, const ColourStage& colour,
                         lut_rgb& toneLut, bool toneChanged, const ToneStage& tone) {
  const int64_t n = image.pixelCount();
  const bool colourDirect = prepareColourPass(n, colourLut, colourChanged, colour);
  const bool toneDirect = prepareColourPass(n, toneLut, toneChanged, tone);
  PixelRGB<float>* pixels = image.data;
  if (!colourDirect && !toneDirect) {
    // Both tables, the pixel held in one register from the first look-up to the second.
    parallelForRange(n, [&](int64_t begin, int64_t end) {
      rawcolour::lookUpBoth(colourLut, toneLut, pixels + begin, end - begin);
    });
    return;
  }
  // The tables keep separate rebuild flags, so one pass may be direct while the other uses its
  // table.
  parallelForRange(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      const PixelRGB<float> c = colourDirect ? colour(pixels[i]) : lookUp(colourLut, pixels[i]);
      pixels[i] = toneDirect ? tone(c) : lookUp(toneLut, c);
    }
  });
}

}  // namespace

dng_xy_coord temperatureToXy(double temperature, double tint) {
  return dng_temperature(temperature, tint).Get_xy_coord();
}

// Converts the pixel to hue, saturation and value, interpolates the map's shift and scales between
// neighbouring entries, applies them and converts back.
PixelRGB<float> applyHueSatMap(PixelRGB<float> p, const DCPData::hue_sat_map_t& map, const grfx::curve_t* encode,
                               const grfx::curve_t* decode) {
  const int H = int(map.hueDivisions), S = int(map.satDivisions), V = int(map.valDivisions);
  // The pixel is returned unchanged if the map is too small to interpolate or holds fewer entries
  // than its divisions need. Saturation needs two divisions because s0 + 1 is read below.
  if (H < 1 || S < 2 || map.deltas.size() < std::size_t(H) * S * std::max(V, 1)) return p;
  // Pixels brighter than 1 are scaled down by their largest channel, which keeps the channel
  // ratios, and scaled up again on return: (2, 1, 0.5) is looked up as (1, 0.5, 0.25) with m = 2.
  const float m = std::max({1.0f, p.r, p.g, p.b});
  float r = std::max(p.r / m, 0.0f), g = std::max(p.g / m, 0.0f), b = std::max(p.b / m, 0.0f);
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float value = mx, hue = 0, sat = 0;
  const float k = mx - mn;
  // Hue runs from 0 to 6, one unit for every 60 degrees. For (1, 0.5, 0.25), k is 0.75, the hue
  // 0.25 / 0.75 = 0.333 and the saturation 0.75. A grey pixel keeps 0 for both, which also avoids
  // dividing by zero.
  if (k > 0) {
    if (r == mx) {
      hue = (g - b) / k;
      if (hue < 0) hue += 6;
    } else if (g == mx) {
      hue = (b - r) / k + 2;
    } else {
      hue = (r - g) / k + 4;
    }
    sat = k / mx;
  }
  const float hScaled = H < 2 ? 0.0f : hue * float(H) / 6.0f;
  const int h0 = std::min(int(hScaled), H - 1);
  // Hue is a circle, so the last division blends into the first. With 36 divisions a hue of 5.9
  // scales to 35.4, between entries 35 and 0 with a weight of 0.4 on entry 0.
  const int h1 = h0 == H - 1 ? 0 : h0 + 1;
  const float hf = hScaled - float(h0);
  const float sScaled = sat * float(S - 1);
  // Saturation has two ends: at exactly 1 the cell stays the last one and sf becomes 1, so s1
  // never passes the end.
  const int s0 = std::min(int(sScaled), S - 2), s1 = s0 + 1;
  const float sf = sScaled - float(s0);
  // Saturation varies fastest, then hue, then value.
  auto entry = [&](int hh, int ss, int vv) { return map.deltas[std::size_t(ss + S * (hh + H * vv))]; };
  float hueShift, satScale, valScale;
  auto bilinear = [&](int vv, float& hs, float& ss, float& vs) {
    const auto a = entry(h0, s0, vv), bb = entry(h1, s0, vv), c = entry(h0, s1, vv), d = entry(h1, s1, vv);
    auto mix = [&](float pa, float pb, float pc, float pd) {
      return (pa * (1 - hf) + pb * hf) * (1 - sf) + (pc * (1 - hf) + pd * hf) * sf;
    };
    hs = mix(a.hueShift, bb.hueShift, c.hueShift, d.hueShift);
    ss = mix(a.satScale, bb.satScale, c.satScale, d.satScale);
    vs = mix(a.valScale, bb.valScale, c.valScale, d.valScale);
  };
  const bool curves = encode && decode;
  if (V < 2) {
    bilinear(0, hueShift, satScale, valScale);
  } else {
    if (curves) value = curveAt(*encode, std::clamp(value, 0.0f, 1.0f));
    const float vScaled = value * float(V - 1);
    // As with saturation, the top value uses the last pair of slices with vf = 1.
    const int v0 = std::min(std::max(int(vScaled), 0), V - 2);
    const float vf = vScaled - float(v0);
    float a1, a2, a3, b1, b2, b3;
    bilinear(v0, a1, a2, a3);
    bilinear(v0 + 1, b1, b2, b3);
    hueShift = a1 + (b1 - a1) * vf;
    satScale = a2 + (b2 - a2) * vf;
    valScale = a3 + (b3 - a3) * vf;
  }
  // The map gives its shift in degrees, so 30 moves the hue by half a unit.
  hue += hueShift / 60.0f;
  sat = std::min(sat * satScale, 1.0f);
  value = std::clamp(value * valScale, 0.0f, 1.0f);
  if (curves) value = curveAt(*decode, value);
  if (sat <= 0) {
    r = g = b = value;
  } else {
    // In one step, whatever the shift: a loop per turn never ends on a huge one.
    hue = std::fmod(hue, 6.0f);
    if (hue < 0) hue += 6;
    if (!(hue >= 0 && hue < 6)) hue = 0;  // NaN, or -tiny + 6 rounded up to 6
    const int i = std::min(int(hue), 5);
    const float f = hue - float(i);
    // The channels are rebuilt from the sector i and the place f within it. A hue of 0.333 with
    // saturation 0.75 and value 1 gives pp = 0.25 and t = 0.5, which is (1, 0.5, 0.25) again.
    const float pp = (1 - sat) * value, q = (1 - sat * f) * value, t = (1 - sat * (1 - f)) * value;
    switch (i) {
      case 0: r = value, g = t, b = pp; break;
      case 1: r = q, g = value, b = pp; break;
      case 2: r = pp, g = value, b = t; break;
      case 3: r = pp, g = q, b = value; break;
      case 4: r = t, g = pp, b = value; break;
      default: r = value, g = pp, b = q; break;
    }
  }
  return {r * m, g * m, b * m};
}

PixelRGB<float> rgbTone(PixelRGB<float> p, const grfx::curve_t& curve) {
  float* c[3] = {&p.r, &p.g, &p.b};
  // Order the three channels: lo <= mid <= hi.
  int lo = 0, mid = 1, hi = 2;
  // Three compare-and-swap steps sort the indices only, so each result goes back to its own
  // channel.
  if (*c[lo] > *c[mid]) std::swap(lo, mid);
  if (*c[mid] > *c[hi]) std::swap(mid, hi);
  if (*c[lo] > *c[mid]) std::swap(lo, mid);
  const float vlo = *c[lo], vmid = *c[mid], vhi = *c[hi];
  const float tlo = curveAt(curve, vlo), thi = curveAt(curve, vhi);
  // Only the outer channels go through the curve; the middle one keeps its relative place between
  // them, which preserves the hue. If 0.2 and 0.6 map to 0.1 and 0.7, a middle of 0.3 becomes 0.1
  // + 0.6 * 0.25 = 0.25. When vmid differs from vlo, vhi is above vlo too, so the divisor is not
  // zero.
  const float tmid = vmid == vlo ? tlo : tlo + (thi - tlo) * (vmid - vlo) / (vhi - vlo);
  *c[lo] = tlo;
  *c[mid] = tmid;
  *c[hi] = thi;
  return p;
}

void developRawColor(HighlightsBase& state, ImageRGB& image, const std::shared_ptr<DCPData>& colour,
                     const AutoToneFuture& autoTone) {
  // Reset before anything can return, so the exposure of an earlier run does not linger.
  state.autoExposure = 0;
  if (autoTone && autoTone->valid()) state.autoExposure = autoTone->get().exposure;
  if (!colour || !colour->profile || image.empty()) return;
  const dng_xy_coord white = temperatureToXy(state.temperature, state.tint);
  // A private copy: the detections develop the same camera's colour on other threads.
  DCPData local = *colour;
  // Must come before the matrix and the map are read from the copy below.
  local.setWhitePoint(float(white.x), float(white.y));
  const bool whiteChanged = state.temperature != state.previousValues.temperature ||
                            state.tint != state.previousValues.tint;
  ColourStage colourStage;
  const dng_matrix& m = local.cameraToProPhoto;
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c)
      colourStage.m[r * 3 + c] = (m.Rows() >= 3 && m.Cols() >= 3) ? float(m[r][c]) : (r == c ? 1.0f : 0.0f);
  colourStage.map = local.hueSatMap;
  colourStage.encode = colour->profile->hueSatEncodeCurve.get();
  colourStage.decode = colour->profile->hueSatDecodeCurve.get();
  ToneStage toneStage;
  // Both exposures are in stops and add up: 1 and 0.5 give a gain of 2^1.5, about 2.83.
  toneStage.gain = float(std::pow(2.0, double(state.exposure) + double(state.autoExposure)));
  toneStage.profile = colour->profile;
  const bool toneChanged = whiteChanged && (state.exposure != state.previousValues.exposure ||
                                            state.value9 != state.previousValues.value9);
  // The tables live in the state, so later runs with the same settings can reuse them.
  if (!state.colourLut) state.colourLut = std::make_shared<lut_rgb>();
  if (!state.toneLut) state.toneLut = std::make_shared<lut_rgb>();
  colourAndTonePasses(image, *state.colourLut, whiteChanged, colourStage, *state.toneLut, toneChanged, toneStage);
  // Comes last: if a pass throws, the settings still count as changed at the next run.
  state.rememberValues();
}

}  // namespace xkral
