// engine/effects/HighlightsEffect.h: the layer work of the highlights effect, for callers
// that hold their own highlights state.
#pragma once

#include "engine/filters/Highlights.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Corrects every pixel of input into output with the highlight and shadow layers of
 *  snapshot, scaled by state's highlightsAmount and shadowsAmount (−1 … 1). The white level
 *  is measured over every sample of base; the layers come from state's caches (keyed by
 *  region and the input's size, stored only when caching is on). input, snapshot and output
 *  have one size; output may be the snapshot but not the input; the snapshot is only read.
 *  Afterwards the state remembers its values. Errors of the layer computation are rethrown;
 *  output may then hold part of a layer. */
void computeHighlightLayers(Highlights& state, const ImageRGB& input, const ImageRGBPtr& snapshot,
                            const ImageRGBPtr& output, const ImageRGB& base, const _Rect_int& region, float scale,
                            bool caching);

}  // namespace xkral
