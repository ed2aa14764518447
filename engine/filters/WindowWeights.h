// engine/filters/WindowWeights.h: the distance weights of the grid equalisation's histogram
// windows.
//
// A pixel at squared distances dx2 and dy2 (in sigmas) from a cell's centre adds
// 1 / (1 + t + t²/2 + t³/6), t = (dx2 + dy2) / 2, to its bin; the sum is formed in double and
// the quotient rounded to float. Every path below gives exactly those bits.
#pragma once

#include <cstdint>

namespace xkral {

/** The weight at squared distances dx2 and dy2, one at a time. */
float windowWeight(float dx2, float dy2);

/** windowWeight(dx2[i], dy2) into out[i] for i < n. */
void windowRowWeights(const float* dx2, float dy2, int32_t n, float* out);

/** Whether windowRowWeights may use a wide kernel (on by default where the processor has
 *  AVX-512 or AVX2); tests turn it off to compare the ways. */
bool& windowWeightsWide();
/** Of the wide kernels, whether the AVX-512 one is taken where the processor has it (else the
 *  AVX2 one); on by default. */
bool& windowWeightsAvx512();

}  // namespace xkral
