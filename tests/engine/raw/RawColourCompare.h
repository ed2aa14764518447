#pragma once
// Colour comparison of an engine development against a reference rendering of the same file:
// both reduced to one small grid, the engine's exposure matched to the reference's mean
// lightness, then CIEDE2000 per cell and the hue difference of the saturated cells.
#include <string>
#include <vector>

#include "engine/image/ImageData.h"

namespace rawtest {

struct ColourFigures {
  double medianDeltaE = 0;
  double meanHueDifference = 0;  // degrees, over cells whose reference chroma exceeds 20
  int saturatedCells = 0;
};

/** engine and reference are sRGB images of one picture (the same area); the grid is
 *  width x (width * height / width) cells. */
ColourFigures compareColours(const xkral::ImageRGB& engineSrgb, const xkral::ImageRGB& referenceSrgb, int width);

/** Runs a program with its arguments (no shell), output discarded; true on exit status 0. */
bool runProgram(const std::vector<std::string>& arguments);

/** LibRaw's own sRGB development (dcraw_emu -w -o 1 -T) of path as sRGB floats; null when
 *  dcraw_emu is missing or fails. */
xkral::ImageRGBPtr librawReference(const std::string& path, const std::string& scratchDir);

}  // namespace rawtest
