// engine/image/Hsl.h: RGB to hue, saturation and lightness and back, for every filter and
// retouch that works on HSL (the grid equalisation, the red-skin correction).
//
// Inline so that the per-pixel loops that call it keep it in their own code; the grid
// mapping's eight-pixel path (engine/filters/GridMappingWide.cpp) mirrors these steps and
// must stay bit-identical to them.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/image/ImageData.h"

namespace xkral {

/** Hue in degrees, saturation and lightness. */
struct Hsl {
  float h;
  float s;
  float l;
};

/** Hue in [0, 360), saturation and lightness of r, g, b; grey (and NaN) gives hue and
 *  saturation 0. */
inline Hsl rgbToHslDegrees(float r, float g, float b) {
  const float mx = std::max(std::max(r, g), b);
  const float mn = std::min(std::min(r, g), b);
  const float l = (mn + mx) * 0.5f;
  const float d = mx - mn;
  if (!(d > 0.f)) return {0.f, 0.f, l};
  float h;
  if (mx == r) {
    h = (g - b) / d;
    if (g < b) h += 6.f;
  } else if (mx == g) {
    h = (b - r) / d + 2.f;
  } else {
    h = (r - g) / d + 4.f;
  }
  const float s = l > 0.5f ? d / (2.f - 2.f * l) : d / (2.f * l);
  return {h * 60.f, s, l};
}

/** Back from hue in degrees (any value, taken modulo 360; not finite counts as 0),
 *  saturation and lightness. */
inline PixelRGB<float> hslDegreesToRgb(float h, float s, float l) {
  if (!std::isfinite(h)) h = 0.f;
  const float c = (l > 0.5f ? 2.f - 2.f * l : 2.f * l) * s;
  const float m = l - c * 0.5f;
  const float hp = (h - 360.f * std::floor(h / 360.f)) / 60.f;
  const float x = (1.f - std::fabs(hp - 2.f * std::floor(hp * 0.5f) - 1.f)) * c + m;
  // A hue a rounding step below 360° lands on 6: the same colour as sector 5's end.
  const int sector = std::min(int(hp), 5);
  switch (sector) {
    case 0: return {c + m, x, m};
    case 1: return {x, c + m, m};
    case 2: return {m, c + m, x};
    case 3: return {m, x, c + m};
    case 4: return {x, m, c + m};
    case 5: return {c + m, m, x};
    default: return {0.f, 0.f, 0.f};
  }
}

}  // namespace xkral
