// engine/opencl/DenoiseTables.h: the constants of the block-matching denoiser, written once for
// the processor code and for the OpenCL programs, so both compute with the same bits.
//
// XKRAL_DCT8_MATRIX: the orthonormal 8-point DCT-II, row k = frequency, column n = sample:
// 0.35355338 for k = 0, else 0.35355338 × √2·cos((2n + 1)kπ/16), each product rounded to float
// (hex literals, exact in both languages).
// XKRAL_KAISER8_WINDOW: the 8 × 8 aggregation weights, the outer product of the 8-point Kaiser
// window with β = 2, rounded to four decimals.
#pragma once

#define XKRAL_DCT8_MATRIX                                                                                    \
  0x1.6a09e6p-2f, 0x1.6a09e6p-2f, 0x1.6a09e6p-2f, 0x1.6a09e6p-2f, 0x1.6a09e6p-2f, 0x1.6a09e6p-2f,            \
  0x1.6a09e6p-2f, 0x1.6a09e6p-2f,                                                                            \
  0x1.f6297ep-2f, 0x1.a9b66p-2f, 0x1.1c73b4p-2f, 0x1.8f8b84p-4f, -0x1.8f8b84p-4f, -0x1.1c73b4p-2f,           \
  -0x1.a9b66p-2f, -0x1.f6297ep-2f,                                                                           \
  0x1.d906bep-2f, 0x1.87de2ap-3f, -0x1.87de2ap-3f, -0x1.d906bep-2f, -0x1.d906bep-2f, -0x1.87de2ap-3f,        \
  0x1.87de2ap-3f, 0x1.d906bep-2f,                                                                            \
  0x1.a9b66p-2f, -0x1.8f8b84p-4f, -0x1.f6297ep-2f, -0x1.1c73b4p-2f, 0x1.1c73b4p-2f, 0x1.f6297ep-2f,          \
  0x1.8f8b84p-4f, -0x1.a9b66p-2f,                                                                            \
  0x1.6a09e6p-2f, -0x1.6a09e6p-2f, -0x1.6a09e6p-2f, 0x1.6a09e6p-2f, 0x1.6a09e6p-2f, -0x1.6a09e6p-2f,         \
  -0x1.6a09e6p-2f, 0x1.6a09e6p-2f,                                                                           \
  0x1.1c73b4p-2f, -0x1.f6297ep-2f, 0x1.8f8b84p-4f, 0x1.a9b66p-2f, -0x1.a9b66p-2f, -0x1.8f8b84p-4f,           \
  0x1.f6297ep-2f, -0x1.1c73b4p-2f,                                                                           \
  0x1.87de2ap-3f, -0x1.d906bep-2f, 0x1.d906bep-2f, -0x1.87de2ap-3f, -0x1.87de2ap-3f, 0x1.d906bep-2f,         \
  -0x1.d906bep-2f, 0x1.87de2ap-3f,                                                                           \
  0x1.8f8b84p-4f, -0x1.1c73b4p-2f, 0x1.a9b66p-2f, -0x1.f6297ep-2f, 0x1.f6297ep-2f, -0x1.a9b66p-2f,           \
  0x1.1c73b4p-2f, -0x1.8f8b84p-4f

#define XKRAL_KAISER8_ROW(a, b, c, d) a, b, c, d, d, c, b, a
#define XKRAL_KAISER8_WINDOW                                                                    \
  XKRAL_KAISER8_ROW(0.1924f, 0.2989f, 0.3846f, 0.4325f), XKRAL_KAISER8_ROW(0.2989f, 0.4642f, 0.5974f, 0.6717f), \
  XKRAL_KAISER8_ROW(0.3846f, 0.5974f, 0.7688f, 0.8644f), XKRAL_KAISER8_ROW(0.4325f, 0.6717f, 0.8644f, 0.9718f), \
  XKRAL_KAISER8_ROW(0.4325f, 0.6717f, 0.8644f, 0.9718f), XKRAL_KAISER8_ROW(0.3846f, 0.5974f, 0.7688f, 0.8644f), \
  XKRAL_KAISER8_ROW(0.2989f, 0.4642f, 0.5974f, 0.6717f), XKRAL_KAISER8_ROW(0.1924f, 0.2989f, 0.3846f, 0.4325f)

#define XKRAL_DENOISE_STR2(...) #__VA_ARGS__
#define XKRAL_DENOISE_STR(...) XKRAL_DENOISE_STR2(__VA_ARGS__)
