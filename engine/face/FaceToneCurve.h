// engine/face/FaceToneCurve.h: the S-shaped tone curve every face retouch brightens, whitens
// and shapes tones through.
//
// The curve is the Lagrange polynomial through 17 fixed control points, clamped to 0 … 1 and
// sampled into a forward table F of 65535 entries (F[i] = curve(i / 65535)) with its inverse
// G (G[k] = the x whose curve value maps to index k). An amount applied between G and F acts
// like an exposure change that rolls off softly at both ends: toneCurveLookup(x, 1, …)
// returns x up to the tables' quantisation, above 1 brightens, below 1 darkens.
#pragma once

#include <cstdint>

namespace xkral {

constexpr int32_t kToneTableSize = 65535;

/** The curve at x = i / 65535, i in 0 … 65534 (built on first use, thread-safe). */
const float* toneCurveForward();
/** The inverse table (built on first use, thread-safe). */
const float* toneCurveInverse();

/** The index trunc(v × 65535) held to 0 … 65534 (NaN gives 0). */
int32_t toneTableIndex(float v);

/** The lookup: the part of x above 1 is set aside and added back; between, x is moved about
 *  the pivot by slope into the table, taken through the inverse, times amount, through the
 *  forward table and back. Never negative. */
float toneCurveLookup(float x, float amount, float slope, float pivot);

}  // namespace xkral
