#pragma once
// The strength-step images of a preview: eleven 24-bit BMP file images in slideImageMap
// (keys 0 to 10) and the strength key (enhanceStrength + 20, value always null) whose key
// carries the strength of the final blend.
#include <cstdint>
#include <map>

#include "engine/image/ImageData.h"

namespace xkral {

/** Number of strength steps (0.0 to 1.0 in tenths) and the last step key. */
inline constexpr int32_t kStepCount = 11;
inline constexpr int32_t kLastStepKey = 10;
/** The strength key is the strength in tenths plus this offset. */
inline constexpr int32_t kStrengthKeyOffset = 20;
/** The meaningful strengths in tenths; clamping to them keeps the strength key (20 to 30)
 *  clear of the step keys. */
inline constexpr int32_t kMinStrengthTenths = 0;
inline constexpr int32_t kMaxStrengthTenths = 10;

using SlideImageMap = std::map<int32_t, unsigned char*>;

/** tenths limited to kMinStrengthTenths..kMaxStrengthTenths. */
int32_t clampStrengthTenths(int32_t tenths);
/** clampStrengthTenths(tenths) + kStrengthKeyOffset. */
int32_t strengthKeyFor(int32_t tenths);
inline bool isStepKey(int32_t key) { return key >= 0 && key <= kLastStepKey; }

/** The strength the final blend takes from the map: (strength key − 20) / 10 for the strength
 *  key present (keys 20 to 30), else fallback. */
float strengthFromMap(const SlideImageMap& map, float fallback);
/** True when every step key 0 to 10 is present (with or without an image). */
bool allStepKeysPresent(const SlideImageMap& map);
/** Frees and erases every entry that is not a step key, so neither an earlier strength key
 *  nor a key recorded by a look-up of an unknown step stays; then records key with null. */
void replaceStrengthKey(SlideImageMap& map, int32_t key);
/** Frees the image of each step key and erases it. */
void eraseStepImages(SlideImageMap& map);
/** Records every missing step key with null; present images are kept. */
void reserveStepKeys(SlideImageMap& map);

/** Bytes of one BMP pixel row: width × 3 rounded up to a multiple of 4. */
int64_t bmpRowStride(int32_t width);
/** Total length of the BMP file image: 54 + stride × height. */
int64_t bmpFileSize(int32_t width, int32_t height);

/** A complete 24-bit bottom-up BMP file image of the float RGB pixels in one malloc block
 *  (freed with free). Bytes are trunc(v × 255) of each channel limited to 0..1 (NaN gives
 *  0); padding bytes are 0. Throws EngineError for a size that is not positive, bad_alloc
 *  when the block cannot be had. */
unsigned char* makeBmpImage(const PixelRGB<float>* pixels, int32_t width, int32_t height);

}  // namespace xkral
