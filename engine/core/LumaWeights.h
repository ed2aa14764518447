// engine/core/LumaWeights.h: how much red, green and blue weigh in a pixel's luma.
//
// Every rule of the engine weighs them the Rec.601 way. The forms below are one rule in the
// number type each loop works in, except where a result was built on other digits; those
// keep their own constant, so that no picture moves.
#pragma once

// The float weights as text too, for the OpenCL programs built into the engine
// (engine/opencl/KernelSources.cpp), so a device weighs as the processor does.
#define XKRAL_LUMA_R 0.299f
#define XKRAL_LUMA_G 0.587f
#define XKRAL_LUMA_B 0.114f
#define XKRAL_LUMA_R_FOUR_DIGITS 0.2989f
#define XKRAL_LUMA_STR2(x) #x
#define XKRAL_LUMA_STR(x) XKRAL_LUMA_STR2(x)

namespace xkral {

/** Rec.601 in float: the luma of the filters, effects, retouches and the raw development. */
constexpr float kLumaR = XKRAL_LUMA_R;
constexpr float kLumaG = XKRAL_LUMA_G;
constexpr float kLumaB = XKRAL_LUMA_B;

/** Rec.601 in double, for sums taken in double. */
constexpr double kLumaRDouble = 0.299;
constexpr double kLumaGDouble = 0.587;
constexpr double kLumaBDouble = 0.114;

/** The float weights as they print to eight digits, taken in double: the Laplacian denoiser,
 *  the skin smoothing and the dark-circle correction sum with these, which differ in the last
 *  bits from both 0.299 and double(0.299f). */
constexpr double kLumaRPrinted = 0.29899999;
constexpr double kLumaGPrinted = 0.58700001;

/** Red cut to four digits (the weights then sum to 0.9999): the grey of the LUT mapping and
 *  vibrance (and their OpenCL kernel) was built on it. */
constexpr float kLumaRFourDigits = XKRAL_LUMA_R_FOUR_DIGITS;

}  // namespace xkral
