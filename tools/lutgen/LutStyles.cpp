// tools/lutgen/LutStyles.cpp: the looks behind "0.dat" to "5.dat".
//
// Every style is built from a few photographic moves: a white-balance shift in linear light,
// an S-shaped tone curve, a black lift and highlight roll-off (the "fade" of print film), a
// saturation change around the pixel's lightness and split toning (one tint in the shadows,
// another in the highlights). The styles stay gentle: the effect's Amount can only weaken
// them.
#include "LutStyles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lutgen {

namespace {

double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

double decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double encode(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// The styles weigh by Rec. 709, not by the engine's Rec. 601 luma: the shipped tables were
// made with these, and a new weighting would move every one of them.
constexpr double kRec709R = 0.2126;
constexpr double kRec709G = 0.7152;
constexpr double kRec709B = 0.0722;

// Lightness proxy on encoded values.
double lightness(const Rgb& c) { return kRec709R * c.r + kRec709G * c.g + kRec709B * c.b; }

Rgb clamp01(const Rgb& c) { return {clamp01(c.r), clamp01(c.g), clamp01(c.b)}; }

// White balance: channel gains applied to linear light, normalised so that a grey keeps its
// luminance (a bright channel may clip).
Rgb whiteBalance(const Rgb& c, double kr, double kg, double kb) {
  const double n = kRec709R * kr + kRec709G * kg + kRec709B * kb;
  return {encode(clamp01(decode(c.r) * kr / n)), encode(clamp01(decode(c.g) * kg / n)),
          encode(clamp01(decode(c.b) * kb / n))};
}

// Logistic S-curve through (0, 0), (0.5, 0.5) and (1, 1); k sets its steepness, mix how much
// of it replaces the straight line.
double sCurve(double x, double k, double mix) {
  const auto s = [k](double t) { return 1.0 / (1.0 + std::exp(-k * (t - 0.5))); };
  const double lo = s(0.0), hi = s(1.0);
  const double y = (s(x) - lo) / (hi - lo);
  return x + (y - x) * mix;
}

Rgb sCurve(const Rgb& c, double k, double mix) { return {sCurve(c.r, k, mix), sCurve(c.g, k, mix), sCurve(c.b, k, mix)}; }

// Saturation around the lightness; 1 keeps the colour.
Rgb saturate(const Rgb& c, double s) {
  const double y = lightness(c);
  return clamp01(Rgb{y + (c.r - y) * s, y + (c.g - y) * s, y + (c.b - y) * s});
}

// Black lift and highlight roll-off: 0 maps to black, 1 to white.
Rgb fade(const Rgb& c, double black, double white) {
  return {black + (white - black) * c.r, black + (white - black) * c.g, black + (white - black) * c.b};
}

// Split toning: offsets weighted towards the dark and the bright end of the lightness.
Rgb splitTone(const Rgb& c, const Rgb& shadows, const Rgb& highlights) {
  const double y = lightness(c);
  const double ws = (1.0 - y) * (1.0 - y);
  const double wh = y * y;
  return clamp01(Rgb{c.r + shadows.r * ws + highlights.r * wh, c.g + shadows.g * ws + highlights.g * wh,
                     c.b + shadows.b * ws + highlights.b * wh});
}

// 0: warm golden light, a little richer.
Rgb warm(Rgb c) {
  c = whiteBalance(c, 1.07, 1.0, 0.88);
  c = sCurve(c, 5.0, 0.35);
  c = saturate(c, 1.08);
  return splitTone(c, {0.015, 0.004, -0.01}, {0.02, 0.008, -0.025});
}

// 1: cool, clean daylight with blue shadows and slightly calmer colours.
Rgb cool(Rgb c) {
  c = whiteBalance(c, 0.88, 0.97, 1.1);
  c = saturate(c, 0.92);
  c = sCurve(c, 4.0, 0.3);
  c = splitTone(c, {-0.01, 0.0, 0.03}, {-0.005, 0.005, 0.012});
  return clamp01(fade(c, 0.015, 1.0));
}

// 2: faded print film: lifted blacks, soft highlights, muted colour, cyan shadows and
// cream highlights.
Rgb fadedFilm(Rgb c) {
  c = sCurve(c, 4.0, 0.25);
  c = saturate(c, 0.72);
  c = splitTone(c, {-0.01, 0.015, 0.025}, {0.03, 0.015, -0.02});
  return clamp01(fade(c, 0.09, 0.93));
}

// 3: vivid: dull colours gain more than strong ones, with a punchier tone curve.
Rgb vivid(Rgb c) {
  const double chroma = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
  c = saturate(c, 1.15 + 0.35 * (1.0 - chroma));
  return clamp01(sCurve(c, 6.0, 0.45));
}

// 4: cinematic matte: teal shadows, orange highlights, flattened blacks.
Rgb tealOrangeMatte(Rgb c) {
  c = sCurve(c, 5.0, 0.3);
  c = splitTone(c, {-0.06, 0.025, 0.06}, {0.06, 0.02, -0.05});
  c = saturate(c, 0.9);
  return clamp01(fade(c, 0.06, 0.97));
}

// 5: sepia-toned monochrome: lightness only, laid on a brown-to-cream ramp.
Rgb sepia(Rgb c) {
  const double y = sCurve(clamp01(lightness(c)), 4.0, 0.4);
  const Rgb dark{0.06, 0.04, 0.03};
  const Rgb light{1.0, 0.96, 0.86};
  return clamp01(Rgb{dark.r + (light.r - dark.r) * std::pow(y, 0.92), dark.g + (light.g - dark.g) * y,
                     dark.b + (light.b - dark.b) * std::pow(y, 1.15)});
}

void putFloatLE(std::uint8_t* p, float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

const char* styleName(int style) {
  static const char* const kNames[kStyleCount] = {"warm", "cool", "faded film", "vivid", "teal-orange matte",
                                                  "sepia"};
  return style >= 0 && style < kStyleCount ? kNames[style] : "";
}

Rgb applyStyle(int style, Rgb c) {
  switch (style) {
    case 0: return warm(c);
    case 1: return cool(c);
    case 2: return fadedFilm(c);
    case 3: return vivid(c);
    case 4: return tealOrangeMatte(c);
    case 5: return sepia(c);
    default: return clamp01(c);
  }
}

std::vector<std::uint8_t> tableBytes(int style) {
  std::vector<std::uint8_t> bytes(std::size_t(kSide) * kSide * kSide * 3 * 4);
  std::uint8_t* p = bytes.data();
  for (int r = 0; r < kSide; ++r)
    for (int g = 0; g < kSide; ++g)
      for (int b = 0; b < kSide; ++b) {
        const Rgb out = applyStyle(style, Rgb{r / double(kSide - 1), g / double(kSide - 1), b / double(kSide - 1)});
        putFloatLE(p, static_cast<float>(out.r));
        putFloatLE(p + 4, static_cast<float>(out.g));
        putFloatLE(p + 8, static_cast<float>(out.b));
        p += 12;
      }
  return bytes;
}

}  // namespace lutgen
