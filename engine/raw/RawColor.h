#pragma once
// Colour development of demosaiced camera RGB (1.0 = sensor white, white balance not applied)
// into the working space: camera profile matrix and hue/saturation map for the white point,
// exposure, look table, saturation lift, the profile's tone curve (hue-preserving) and its
// output curve. Large images go through two 64^3 lookup tables built from the same transforms.
#include <memory>

#include "engine/camera/dng/DngColor.h"
#include "engine/camera/profile/DCPData.h"
#include "engine/filters/Highlights.h"
#include "engine/image/ImageData.h"
#include "engine/camera/metadata/RawFutures.h"

namespace xkral {

/** Images above this many pixels go through the lookup tables. */
constexpr int64_t kRawColourDirectLimit = 524288;

/** Develops image in place. colour is the camera's colour state (null: the image is left as
 *  it is); its white point is set from the state's temperature and tint. autoTone, when valid,
 *  adds its exposure; a cancel of the caller's task group (a stop, a paused development) ends
 *  the wait for it with WorkCancelled, the image untouched. */
void developRawColor(HighlightsBase& state, ImageRGB& image, const std::shared_ptr<DCPData>& colour,
                     const AutoToneFuture& autoTone);

/** Chromaticity of a colour temperature (kelvin) and tint (Robertson). */
dng_xy_coord temperatureToXy(double temperature, double tint);

/** The DNG hue/saturation map step; encode/decode may be null. */
PixelRGB<float> applyHueSatMap(PixelRGB<float> p, const DCPData::hue_sat_map_t& map, const grfx::curve_t* encode,
                               const grfx::curve_t* decode);
/** A tone curve applied without changing the pixel's hue. */
PixelRGB<float> rgbTone(PixelRGB<float> p, const grfx::curve_t& curve);

}  // namespace xkral
