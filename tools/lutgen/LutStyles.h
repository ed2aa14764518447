// tools/lutgen/LutStyles.h: the six colour styles of the LUT mapping effect.
//
// A style maps one sRGB-encoded colour (channels 0 to 1) to another; the table file samples
// it on a 32 x 32 x 32 grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lutgen {

struct Rgb {
  double r, g, b;
};

constexpr int kSide = 32;
constexpr int kStyleCount = 6;

/** Short name of style 0 to 5 ("warm", "cool", ...). */
const char* styleName(int style);

/** The colour style `style` applied to c; every channel of the result lies in [0, 1]. */
Rgb applyStyle(int style, Rgb c);

/** The table file of a style: kSide^3 entries of three little-endian 32-bit floats, entry
 *  r * 1024 + g * 32 + b for the input (r, g, b) / 31, blue fastest. */
std::vector<std::uint8_t> tableBytes(int style);

}  // namespace lutgen
