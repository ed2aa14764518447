// engine/filters/Interleaved.h: one channel of interleaved RGB floats four pixels at a time.
#pragma once

#include <emmintrin.h>

namespace xkral {

/** p[0], p[3], p[6] and p[9]: one channel of four interleaved pixels, p at the first one's
 *  value of that channel. Reads p[0] … p[11], so the caller keeps two more values readable
 *  past the fourth pixel's channel (the next pixel, or the rest of the row). */
inline __m128 everyThird(const float* p) {
  const __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4), v2 = _mm_loadu_ps(p + 8);
  const __m128 u = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(1, 1, 2, 2));  // p[6], p[6], p[9], p[9]
  return _mm_shuffle_ps(v0, u, _MM_SHUFFLE(2, 0, 3, 0));
}

}  // namespace xkral
