#pragma once
// Colour management: the built-in ICC profiles (made with Little CMS on first use), Little CMS
// transforms between in-memory profiles, the parallel conversion loops, and the fast
// ZoradodORU → sRGB path that needs no Little CMS. Failures are a false result or a null
// transform; nothing here logs.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/image/Geometry.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Sample type of an interleaved RGB buffer handed to the colour engine. */
enum BufferKind : int32_t {
  kBuffer8 = 0,
  kBuffer16 = 1,
  kBufferFloat = 2,
};

/** The Little CMS pixel format of a buffer kind: TYPE_RGB_8, TYPE_RGB_16, TYPE_RGB_FLT; 0 else. */
uint32_t lcmsRgbFormat(int32_t kind);

/** Bytes of one ICC profile; data is null and size 0 when there is none. */
struct IccProfileBytes {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
};

/** One entry of the built-in profile table. */
struct BuiltinIccProfile {
  const char* name;
  IccProfileBytes bytes;
};

/** The nine built-in profiles, in table order ("AdobeRGB1998.icc", "AppleRGB.icc",
 *  "ZoradodORU.icc", "prophoto-linear.icc", "ProPhoto.icc", "sRGB-linear.icc", "sRGB.icc",
 *  "D65_XYZ.icc", "DCI-P3.icc"). Built once, thread-safe, never freed. */
const BuiltinIccProfile* builtinIccProfiles(std::size_t* count);

/** The first built-in profile whose name equals name exactly (case matters). */
IccProfileBytes findBuiltinIccProfile(const char* name);

/** The built-in profile of colour-space id 0 to 6; nothing for any other id. */
IccProfileBytes builtinProfileForColorSpace(int32_t id);

/** A Little CMS transform (cmsHTRANSFORM); release it with deleteIccTransform. */
using IccTransform = void*;

/** Opens both profiles from memory and makes a perceptual transform between the two buffer
 *  kinds; null when either profile is missing or the transform cannot be made. */
IccTransform createIccTransform(const void* sourceProfile, std::size_t sourceSize, int32_t sourceKind,
                                const void* targetProfile, std::size_t targetSize, int32_t targetKind);
/** createIccTransform with the two built-in profiles and float buffers on both sides. */
IccTransform createColorSpaceTransform(int32_t sourceId, int32_t targetId);
void deleteIccTransform(IccTransform transform);
struct IccTransformDelete {
  void operator()(IccTransform transform) const { deleteIccTransform(transform); }
};
/** Holds a transform across a parallel loop: a stop that ends the loop releases it too. */
using OwnedIccTransform = std::unique_ptr<void, IccTransformDelete>;

/** Converts width × height float RGB pixels from one colour space to another (no overlap).
 *  2 → 0 takes the fast path; every other pair (equal ids included) goes through Little CMS.
 *  False on a null pointer or an id without profile (7 included); the target is untouched. */
bool convertColorSpace(const float* source, float* target, int32_t sourceId, int32_t targetId,
                       _Size_int size);

/** 16-bit RGB with its own profile into float RGB of the target profile (samples / 65535). */
bool convertRgb16WithProfile(float* target, const uint16_t* source, const void* sourceProfile,
                             std::size_t sourceSize, const void* targetProfile, std::size_t targetSize,
                             _Size_int size);

/** Float RGB between two in-memory profiles. */
bool convertWithIccProfiles(const float* source, float* target, const void* sourceProfile,
                            std::size_t sourceSize, const void* targetProfile, std::size_t targetSize,
                            _Size_int size);

/** ZoradodORU float RGB written as 8-bit or 16-bit sRGB (R, G, B order) by the fast path. */
bool melissaToSrgb8(const float* source, uint8_t* target, _Size_int size);
bool melissaToSrgb16(const float* source, uint16_t* target, _Size_int size);

/** The scalar ZoradodORU → sRGB conversion of one pixel. */
PixelRGB<float> melissaToSrgbPixel(PixelRGB<float> p);

}  // namespace xkral
