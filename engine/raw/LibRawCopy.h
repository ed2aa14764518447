#pragma once
// What reads LibRaw's data directly: the copies of its image buffer into the rasters (turned
// upright by LibRaw's flip), the colour pattern turned with them, the camera multipliers, the
// progress callback that lets LibRaw see a cancel flag, and float-to-16-bit conversion.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <libraw/libraw.h>

#include "engine/image/ImageData.h"
#include "engine/io/RawFileChecks.h"

namespace xkral {

/** Destination index of source pixel (row, col) of a W x H image turned by flip (3, 5, 6). */
std::size_t flippedIndex(int flip, int32_t W, int32_t H, int32_t row, int32_t col);
/** True for the quarter turns 5 and 6, which swap width and height. */
inline bool flipSwapsSides(int flip) { return flip == 5 || flip == 6; }

void copyCfaPlane(int flip, int32_t W, int32_t H, LibRaw& raw, uint16_t* destination);
void copyRgbPlane(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination);
void copyProcessedRgb(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination);
void copyProcessedGrey(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination);

/** The 2 x 2 pattern in (row-major) as seen after the turn. */
void rotateBayerPattern(int flip, int32_t W, int32_t H, const std::array<int, 4>& in, std::array<int, 4>& out);
/** LibRaw's 6 x 6 X-Trans pattern after the turn, in the raster's three colours (a code 3, a
 *  second green, becomes 1). */
void rotateXTransPattern(int flip, int32_t W, int32_t H, std::array<uint8_t, 36>& out, const LibRaw& raw);

/** cam_mul (pre_mul when a colour of it is ~0), scaled so that the largest is 1. */
void readCameraMultipliers(std::array<float, 4>& out, const LibRaw& raw);


/** LibRaw's progress handler: non-zero (stop) when the bool at userData is set. */
int librawProgressCallback(void* userData, enum LibRaw_progress stage, int progress, int total);

/** n RGB pixels to 16-bit: trunc(v * 65535), no clamping. */
void floatRgbTo16(const float* in, uint16_t* out, std::size_t n);

}  // namespace xkral
