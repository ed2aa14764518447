#pragma once
// The ZoradodORU-to-sRGB block kernel of engine/image/ColourKernels.h eight lanes wide, for
// processors with AVX2: every lane does the four-lane kernel's operations in its order (no
// FMA), so the bytes are the same.
#include <cstddef>
#include <cstdint>

namespace xkral {

/** Whether the processor runs the eight-lane kernel. */
bool wideColourKernelsAvailable();

/** melissaToSrgb8Blocks eight lanes wide: count (a multiple of 16) pixels. Only where
 *  wideColourKernelsAvailable(). */
void melissaToSrgb8BlocksWide(const float* source, uint8_t* target, std::size_t count);

/** Whether the processor runs the sixteen-lane kernel (AVX-512F). */
bool widestColourKernelsAvailable();

/** melissaToSrgb8BlocksWide sixteen lanes wide, the same bytes: count (a multiple of 16)
 *  pixels. Only where widestColourKernelsAvailable(). */
void melissaToSrgb8Blocks16(const float* source, uint8_t* target, std::size_t count);

/** melissaToSrgbFloatBlocks eight lanes wide: count (a multiple of 8) pixels, the same floats.
 *  Only where wideColourKernelsAvailable(). */
void melissaToSrgbFloatBlocksWide(const float* source, float* target, std::size_t count);

/** The 8-bit sRGB encoding (0 … 255) of n linear sRGB values, n a multiple of 8: by the
 *  table the eight-lane kernel looks the bytes up in, or exactly by the curve. Only where
 *  wideColourKernelsAvailable(). */
void encodeLinearToBytesWide(const float* linear, int32_t* bytes, std::size_t n, bool exact);

}  // namespace xkral
