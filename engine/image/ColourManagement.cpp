// Built-in ICC profiles, Little CMS transforms and the parallel colour conversions.
#include "engine/image/ColourManagement.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/image/ColourKernels.h"
#include "engine/image/ByteConversion.h"
#include "engine/image/ColourKernelsWide.h"
#include "engine/image/MallocBlock.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// ---------------------------------------------------------------------------------------------
// Built-in profiles, made once with Little CMS and kept as ICC bytes.

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
// White points and primaries are CIE x, y chromaticities with Y fixed at 1; the triples run red,
// green, blue, the order Little CMS reads them in.
constexpr cmsCIExyY kD50{0.3457, 0.3585, 1.0};
constexpr cmsCIExyY kDciWhite{0.314, 0.351, 1.0};
constexpr cmsCIExyYTRIPLE kSrgbPrimaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
constexpr cmsCIExyYTRIPLE kProPhotoPrimaries{{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
constexpr cmsCIExyYTRIPLE kAdobePrimaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
constexpr cmsCIExyYTRIPLE kApplePrimaries{{0.625, 0.340, 1.0}, {0.280, 0.595, 1.0}, {0.155, 0.070, 1.0}};
constexpr cmsCIExyYTRIPLE kDciP3Primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};

// The fixed linear ProPhoto → linear sRGB matrix of the fast path (rows R', G', B').
constexpr double kMelissaToSrgb[3][3] = {
    {2.033699, -0.727523, -0.308183},
    {-0.228732, 1.231791, -0.000867},
    {-0.008519, -0.153235, 1.161342},
};

// The sRGB curve sampled at 1024 points, as the engine's sRGB-curve profiles carry it.
cmsToneCurve* srgbTableCurve() {
  std::vector<cmsUInt16Number> table(1024);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Dividing by size - 1 puts the last entry at exactly 1.0, so the table runs from 0 to 65535.
    // Entries 0 to 41 take the linear segment (41 / 1023 = 0.0401) and entry 42 (0.0411) is the
    // first on the power curve.
    const double v = double(i) / double(table.size() - 1);
    const double linear = v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
    table[i] = cmsUInt16Number(std::lround(linear * 65535.0));
  }
  // Little CMS copies the samples, so the local vector may go; the returned curve belongs to the
  // caller, and makeRgbProfile releases it.
  return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
}

void setDescription(cmsHPROFILE profile, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text);
  // The tag is stored as a copy, which is why the text object is freed right after.
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
}

// A version-2 matrix/shaper display profile; the curve is released here.
cmsHPROFILE makeRgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                           const char* description) {
  // One curve serves all three channels, so it is freed once, not per channel.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // Released before the null test so that a failed profile creation doesn't leak the curve.
  cmsFreeToneCurve(curve);
  if (!profile) return nullptr;
  cmsSetProfileVersion(profile, 2.1);
  setDescription(profile, description);
  return profile;
}

// Hands the new curve straight to makeRgbProfile, which frees it. The callers give gammas in steps
// of 1/256, such as 563/256 = 2.19921875, because an ICC curve holding a single gamma stores it
// with eight fraction bits.
cmsHPROFILE makeGammaProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, double gamma,
                             const char* description) {
  return makeRgbProfile(white, primaries, cmsBuildGamma(nullptr, gamma), description);
}

// The working space: ProPhoto primaries, D50 white, sRGB curve. Its colorants are set so
// that the Little CMS transform to the built-in sRGB profile uses exactly the fast path's
// matrix M: column j of M taken to XYZ through the sRGB colorants. The fixed matrix places the
// blue primary at y ≈ 0.0014 instead of ProPhoto's 0.0001; with the textbook primaries the two
// paths differ by up to 7 steps of 255 on saturated blues. M does not keep white exactly white
// (its rows sum to 0.998, 1.002, 0.9996), so neither do these colorants: sRGB white lands a
// hair above 1 in red and blue of the working space.
cmsHPROFILE makeWorkingProfile(cmsHPROFILE srgb) {
  cmsHPROFILE profile = makeRgbProfile(kD50, kProPhotoPrimaries, srgbTableCurve(), "ZoradodORU");
  // Without the sRGB profile there are no colorants to derive from, and the profile keeps the
  // textbook ProPhoto ones.
  if (!profile || !srgb) return profile;
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  double s[3][3];  // sRGB colorants as columns (PCS XYZ per unit channel)
  for (int j = 0; j < 3; ++j) {
    // The pointer belongs to the srgb profile and is not freed here; the values are copied into s.
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tags[j]));
    if (!xyz) return profile;
    s[0][j] = xyz->X;
    s[1][j] = xyz->Y;
    s[2][j] = xyz->Z;
  }
  // Computes S · M, with S the sRGB colorants. A transform to sRGB applies the inverse of S, which
  // cancels and leaves M. For the red column, with sRGB X colorants of about 0.436, 0.385 and
  // 0.143, X = 0.436 · 2.0337 - 0.385 · 0.2287 - 0.143 · 0.0085, about 0.798.
  for (int j = 0; j < 3; ++j) {
    cmsCIEXYZ c{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      c.X += s[0][k] * kMelissaToSrgb[k][j];
      c.Y += s[1][k] * kMelissaToSrgb[k][j];
      c.Z += s[2][k] * kMelissaToSrgb[k][j];
    }
    // Replaces the colorant that makeRgbProfile derived from the primaries; white point and curves
    // stay as they were.
    cmsWriteTag(profile, tags[j], &c);
  }
  return profile;
}

// Version 4 RGB-class profile whose channels are CIE XYZ relative to D65: identity curves,
// colorants the D65 → D50 adapted unit primaries, and the adaptation matrix as chad tag.
cmsHPROFILE makeXyzD65Profile() {
  // A placeholder starts without tags, so the header fields and each tag the profile needs are set
  // by hand below.
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  if (!profile) return nullptr;
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigDisplayClass);
  cmsSetColorSpace(profile, cmsSigRgbData);
  cmsSetPCS(profile, cmsSigXYZData);
  cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);

  cmsCIEXYZ d65;
  // With Y = 1 this gives X = 0.3127 / 0.3290 = 0.9505 and Z = 0.3583 / 0.3290 = 1.0891.
  cmsxyY2XYZ(&d65, &kD65);
  const cmsCIEXYZ units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  double chad[9];
  for (int j = 0; j < 3; ++j) {
    cmsCIEXYZ adapted;
    // Adaptation is linear, so adapting the unit vector of axis j yields column j of the D65 to
    // D50 matrix. The same three numbers serve as colorant j and as column j of the row-major chad
    // array.
    cmsAdaptToIlluminant(&adapted, &d65, cmsD50_XYZ(), &units[j]);
    cmsWriteTag(profile, tags[j], &adapted);
    chad[0 * 3 + j] = adapted.X;
    chad[1 * 3 + j] = adapted.Y;
    chad[2 * 3 + j] = adapted.Z;
  }
  cmsWriteTag(profile, cmsSigChromaticAdaptationTag, chad);
  // Version 4 display profiles state D50 as media white; the real D65 white is recoverable through
  // the chad tag.
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

  cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
  cmsWriteTag(profile, cmsSigRedTRCTag, identity);
  cmsWriteTag(profile, cmsSigGreenTRCTag, identity);
  cmsWriteTag(profile, cmsSigBlueTRCTag, identity);
  cmsFreeToneCurve(identity);
  setDescription(profile, "D65_XYZ");
  return profile;
}

// Serialises in two passes: the call without a buffer only reports the size, the second one fills
// the bytes. A null profile or a failure in either pass gives an empty vector. The profile stays
// open, and closing it is left to the caller.
std::vector<uint8_t> saveProfile(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  if (!profile) return bytes;
  cmsUInt32Number size = 0;
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  return bytes;
}

// Each entry's data pointer refers into the vector of the same index, so the vectors must not be
// resized once the entries are filled, and the table must outlive every IccProfileBytes handed
// out.
struct BuiltinTable {
  std::vector<uint8_t> bytes[9];
  BuiltinIccProfile entries[9];
};

// Builds the table on first use; the initialisation of a local static runs once even when several
// threads arrive together. Later calls only return the reference.
const BuiltinTable& builtinTable() {
  // Never destroyed: the development of a photo closed just before the process ends may still
  // convert colours while the statics go.
  static const BuiltinTable* const table = [] {
    auto* t = new BuiltinTable;
    // Names and profiles are paired by index, so this list and the profiles array below must keep
    // the same order.
    static const char* const kNames[9] = {"AdobeRGB1998.icc", "AppleRGB.icc",   "ZoradodORU.icc",
                                          "prophoto-linear.icc", "ProPhoto.icc", "sRGB-linear.icc",
                                          "sRGB.icc",            "D65_XYZ.icc",  "DCI-P3.icc"};
    // Made ahead of the array because makeWorkingProfile reads its colorants. The same handle is
    // also the seventh entry, so the loop below saves and closes it exactly once.
    cmsHPROFILE srgb = makeRgbProfile(kD65, kSrgbPrimaries, srgbTableCurve(), "sRGB IEC61966-2.1");
    cmsHPROFILE profiles[9] = {
        makeGammaProfile(kD65, kAdobePrimaries, 563.0 / 256.0, "AdobeRGB1998"),
        makeGammaProfile(kD65, kApplePrimaries, 461.0 / 256.0, "AppleRGB"),
        makeWorkingProfile(srgb),
        makeGammaProfile(kD50, kProPhotoPrimaries, 1.0, "prophoto-linear"),
        makeGammaProfile(kD50, kProPhotoPrimaries, 460.0 / 256.0, "ProPhoto"),
        makeGammaProfile(kD65, kSrgbPrimaries, 1.0, "sRGB-linear"),
        srgb,
        makeXyzD65Profile(),
        makeGammaProfile(kDciWhite, kDciP3Primaries, 666.0 / 256.0, "DCI-P3"),
    };
    for (int i = 0; i < 9; ++i) {
      t->bytes[i] = saveProfile(profiles[i]);
      if (profiles[i]) cmsCloseProfile(profiles[i]);
      t->entries[i].name = kNames[i];
      // A profile that could not be made keeps its name but gets null data and size 0, which
      // createIccTransform turns into a null transform.
      t->entries[i].bytes.data = t->bytes[i].empty() ? nullptr : t->bytes[i].data();
      t->entries[i].bytes.size = t->bytes[i].size();
    }
    return t;
  }();
  return *table;
}

// Little CMS counts pixels in 32 bits; long sub-ranges go in slices.
template <typename In, typename Out>
void transformPixels(cmsHTRANSFORM transform, const In* source, Out* target, std::int64_t count) {
  // A slice is 2^30 pixels, which fits the 32-bit count. A run of 2.5 · 2^30 pixels goes as two
  // full slices and one of 2^29. The offsets are multiplied by 3 because they count samples, not
  // pixels.
  constexpr std::int64_t kSlice = std::int64_t(1) << 30;
  for (std::int64_t done = 0; done < count; done += kSlice) {
    const std::int64_t n = std::min(kSlice, count - done);
    cmsDoTransform(transform, source + 3 * done, target + 3 * done, cmsUInt32Number(n));
  }
}

std::int64_t pixelCountOf(_Size_int size) {
  return std::int64_t(std::max(size.width, 0)) * std::int64_t(std::max(size.height, 0));
}

inline float clampUnit(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

}  // namespace

// Returns 0 for an unknown kind; createIccTransform checks for it before it opens a profile.
uint32_t lcmsRgbFormat(int32_t kind) {
  switch (kind) {
    case kBuffer8: return TYPE_RGB_8;
    case kBuffer16: return TYPE_RGB_16;
    case kBufferFloat: return TYPE_RGB_FLT;
    default: return 0;
  }
}

// The count is optional. The 9 has to match the array sizes in BuiltinTable, and the returned
// array stays valid until the process ends.
const BuiltinIccProfile* builtinIccProfiles(std::size_t* count) {
  if (count) *count = 9;
  return builtinTable().entries;
}

// Exact, case-sensitive match on the file name. The result points into the built-in table, so the
// caller must not free it; a null or unknown name gives empty bytes.
IccProfileBytes findBuiltinIccProfile(const char* name) {
  if (!name) return {};
  for (const auto& entry : builtinTable().entries) {
    if (std::strcmp(entry.name, name) == 0) return entry.bytes;
  }
  return {};
}

// The id indexes a list of its own, ordered differently from the built-in table: id 4 is
// AdobeRGB1998.icc, which is entry 0 there. AppleRGB.icc and prophoto-linear.icc have no id and
// are reached by name only.
IccProfileBytes builtinProfileForColorSpace(int32_t id) {
  static const char* const kById[7] = {"sRGB.icc",         "sRGB-linear.icc", "ZoradodORU.icc", "ProPhoto.icc",
                                       "AdobeRGB1998.icc", "D65_XYZ.icc",     "DCI-P3.icc"};
  if (id < 0 || id > 6) return {};
  return findBuiltinIccProfile(kById[id]);
}

IccTransform createIccTransform(const void* sourceProfile, std::size_t sourceSize, int32_t sourceKind,
                                const void* targetProfile, std::size_t targetSize, int32_t targetKind) {
  const uint32_t inFormat = lcmsRgbFormat(sourceKind);
  const uint32_t outFormat = lcmsRgbFormat(targetKind);
  // Rejected before any profile is opened, so there is nothing to close on this path.
  if (!inFormat || !outFormat) return nullptr;
  cmsHPROFILE in = sourceProfile && sourceSize ? cmsOpenProfileFromMem(sourceProfile, cmsUInt32Number(sourceSize))
                                               : nullptr;
  cmsHPROFILE out = targetProfile && targetSize ? cmsOpenProfileFromMem(targetProfile, cmsUInt32Number(targetSize))
                                                : nullptr;
  cmsHTRANSFORM transform = nullptr;
  if (in && out) transform = cmsCreateTransform(in, inFormat, out, outFormat, INTENT_PERCEPTUAL, 0);
  // The transform keeps what it needs from the profiles, so both are closed whether or not it was
  // created. If only one opened, that one is still closed and the result is null.
  if (in) cmsCloseProfile(in);
  if (out) cmsCloseProfile(out);
  return transform;
}

// An id outside 0 to 6 yields empty bytes and so a null transform.
IccTransform createColorSpaceTransform(int32_t sourceId, int32_t targetId) {
  const IccProfileBytes in = builtinProfileForColorSpace(sourceId);
  const IccProfileBytes out = builtinProfileForColorSpace(targetId);
  return createIccTransform(in.data, in.size, kBufferFloat, out.data, out.size, kBufferFloat);
}

void deleteIccTransform(IccTransform transform) {
  if (transform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
}

// Scalar form of the conversion: decode the sRGB curve, apply the matrix, encode again. The
// coefficients repeat kMelissaToSrgb, from which the working profile's colorants are derived, so a
// change to one must be made in the other.
PixelRGB<float> melissaToSrgbPixel(PixelRGB<float> p) {
  // The clamp comes first, so pow never sees a negative base. The constants are 1/1.055,
  // 0.055/1.055 and 1/12.92, turning divisions into multiplications.
  auto decode = [](float v) {
    v = clampUnit(v);
    return v > 0.04045f ? std::pow(v * 0.94786733f + 0.052132703f, 2.4f) : v * 0.07739938f;
  };
  auto encode = [](float v) {
    return v > 0.0031308f ? 1.055f * std::pow(v, 0.41666666f) - 0.055f : v * 12.92f;
  };
  const float r = decode(p.r), g = decode(p.g), b = decode(p.b);
  // Colours outside sRGB are clipped per channel before encoding. Full green (0, 1, 0) gives
  // -0.728, 1.232 and -0.153, which become 0, 1 and 0.
  const float r2 = clampUnit(2.033699f * r - 0.727523f * g - 0.308183f * b);
  const float g2 = clampUnit(-0.228732f * r + 1.231791f * g - 0.000867f * b);
  const float b2 = clampUnit(-0.008519f * r - 0.153235f * g + 1.161342f * b);
  return {encode(r2), encode(g2), encode(b2)};
}

bool convertColorSpace(const float* source, float* target, int32_t sourceId, int32_t targetId,
                       _Size_int size) {
  const std::int64_t n = pixelCountOf(size);
  // An empty image has no block; it converts trivially (its ids still have to be valid).
  if (n > 0 && (!source || !target)) return false;

  // Only this direction of this pair has kernels; other pairs, including the reverse, go through
  // Little CMS below.
  if (sourceId == kColourSpaceZoradodORU && targetId == kColourSpaceSRGB) {
    static const bool wide = wideColourKernelsAvailable();
    // Groups of eight where the processor has AVX2 (the same floats), of four otherwise and
    // for the rest; the last pixels one at a time.
    const std::int64_t eights = wide ? n / 8 : 0;
    // Ranges count groups of eight pixels, so the offset is 24 floats per group.
    if (eights > 0)
      parallelForRange(eights, [source, target](std::int64_t b, std::int64_t e) {
        melissaToSrgbFloatBlocksWide(source + 24 * b, target + 24 * b, std::size_t(e - b) * 8);
      });
    // Counts groups of four over the whole image; the two that each eight already covered are
    // subtracted. With AVX2 and n = 31, three eights cover pixels 0 to 23, one four (7 - 2 · 3)
    // covers 24 to 27, and the scalar loop does 28 to 30.
    const std::int64_t blocks = n / 4;
    parallelForRange(blocks - 2 * eights, [source, target, eights](std::int64_t b, std::int64_t e) {
      const std::int64_t first = 8 * eights + 4 * b;
      melissaToSrgbFloatBlocks(source + 3 * first, target + 3 * first, std::size_t(e - b) * 4);
    });
    for (std::int64_t i = blocks * 4; i < n; ++i) {
      const PixelRGB<float> out = melissaToSrgbPixel({source[3 * i], source[3 * i + 1], source[3 * i + 2]});
      target[3 * i] = out.r;
      target[3 * i + 1] = out.g;
      target[3 * i + 2] = out.b;
    }
    return true;
  }

  // Created even for an empty image, which is how invalid ids are still reported as false.
  const OwnedIccTransform owned(createColorSpaceTransform(sourceId, targetId));
  if (!owned) return false;
  const auto transform = static_cast<cmsHTRANSFORM>(owned.get());
  parallelForRange(n, [transform, source, target](std::int64_t b, std::int64_t e) {
    transformPixels(transform, source + 3 * b, target + 3 * b, e - b);
  });
  return true;
}

bool convertRgb16WithProfile(float* target, const uint16_t* source, const void* sourceProfile,
                             std::size_t sourceSize, const void* targetProfile, std::size_t targetSize,
                             _Size_int size) {
  const std::int64_t n = pixelCountOf(size);
  if (n > 0 && (!source || !target)) return false;
  const OwnedIccTransform owned(
      createIccTransform(sourceProfile, sourceSize, kBuffer16, targetProfile, targetSize, kBuffer16));
  if (!owned) return false;
  // Tested after the transform, so unusable profiles fail for an empty image too, and before the
  // allocation, since malloc(0) may return null and would look like a failure.
  if (n == 0) return true;
  // Holds the 16-bit result of the transform. It is not initialised; each sub-range writes its
  // samples before reading them back.
  const MallocBlock<uint16_t> block(
      static_cast<uint16_t*>(std::malloc(std::size_t(n) * 3 * sizeof(uint16_t))));
  if (!block) return false;
  const auto transform = static_cast<cmsHTRANSFORM>(owned.get());
  uint16_t* const scratch = block.get();
  parallelForRange(n, [transform, source, target, scratch](std::int64_t b, std::int64_t e) {
    transformPixels(transform, source + 3 * b, scratch + 3 * b, e - b);
    // Scales to 0 … 1, with 65535 giving exactly 1.0. It runs inside the same sub-range, over just
    // the samples transformed above.
    for (std::int64_t i = 3 * b; i < 3 * e; ++i) target[i] = float(scratch[i]) / 65535.0f;
  });
  return true;
}

// Float in and out, so the transform writes straight into target without a scratch block. False
// means a missing buffer or a profile pair that gives no transform.
bool convertWithIccProfiles(const float* source, float* target, const void* sourceProfile,
                            std::size_t sourceSize, const void* targetProfile, std::size_t targetSize,
                            _Size_int size) {
  const std::int64_t n = pixelCountOf(size);
  if (n > 0 && (!source || !target)) return false;
  const OwnedIccTransform owned(
      createIccTransform(sourceProfile, sourceSize, kBufferFloat, targetProfile, targetSize, kBufferFloat));
  if (!owned) return false;
  const auto transform = static_cast<cmsHTRANSFORM>(owned.get());
  parallelForRange(n, [transform, source, target](std::int64_t b, std::int64_t e) {
    transformPixels(transform, source + 3 * b, target + 3 * b, e - b);
  });
  return true;
}

bool melissaToSrgb8(const float* source, uint8_t* target, _Size_int size) {
  const std::int64_t n = pixelCountOf(size);
  if (n > 0 && (!source || !target)) return false;
  // Whole groups of 16 pixels (48 samples) meet the count rule of the wide kernels. For n = 100,
  // six groups cover 96 pixels and the loop at the end converts the other 4.
  const std::int64_t blocks = n / 16;
  static const bool wide = wideColourKernelsAvailable();
  // Both flags are asked for once per process; being static, they are usable in the lambda without
  // capture.
  static const bool widest = widestColourKernelsAvailable();
  parallelForRange(blocks, [source, target](std::int64_t b, std::int64_t e) {
    if (widest)
      melissaToSrgb8Blocks16(source + 48 * b, target + 48 * b, std::size_t(e - b) * 16);
    else if (wide)
      melissaToSrgb8BlocksWide(source + 48 * b, target + 48 * b, std::size_t(e - b) * 16);
    else
      melissaToSrgb8Blocks(source + 48 * b, target + 48 * b, std::size_t(e - b) * 16);
  });
  for (std::int64_t i = blocks * 16; i < n; ++i) {
    const PixelRGB<float> out = melissaToSrgbPixel({source[3 * i], source[3 * i + 1], source[3 * i + 2]});
    target[3 * i] = unitToByte(out.r);
    target[3 * i + 1] = unitToByte(out.g);
    target[3 * i + 2] = unitToByte(out.b);
  }
  return true;
}

// Same split as the 8-bit version, but in groups of eight pixels and with a single kernel for all
// processors.
bool melissaToSrgb16(const float* source, uint16_t* target, _Size_int size) {
  const std::int64_t n = pixelCountOf(size);
  if (n > 0 && (!source || !target)) return false;
  const std::int64_t blocks = n / 8;
  parallelForRange(blocks, [source, target](std::int64_t b, std::int64_t e) {
    melissaToSrgb16Blocks(source + 24 * b, target + 24 * b, std::size_t(e - b) * 8);
  });
  for (std::int64_t i = blocks * 8; i < n; ++i) {
    const PixelRGB<float> out = melissaToSrgbPixel({source[3 * i], source[3 * i + 1], source[3 * i + 2]});
    // The cast truncates: 0.5 gives 32767.5 and is stored as 32767.
    target[3 * i] = uint16_t(out.r * 65535.0f);
    target[3 * i + 1] = uint16_t(out.g * 65535.0f);
    target[3 * i + 2] = uint16_t(out.b * 65535.0f);
  }
  return true;
}

// Converts into the colour space the target image already carries. A null target is first replaced
// by a copy of this image, which the caller receives through the reference.
template <>
bool ImageRGB::convertTo(std::shared_ptr<ImageRGB>& target) const {
  if (!target) target = copyOf(*this);
  // Nothing is resized; a target of another size is refused before any pixel is written.
  if (target->width != width || target->height != height) return false;
  return convertColorSpace(reinterpret_cast<const float*>(data), reinterpret_cast<float*>(target->data),
                           colourSpace, target->colourSpace, size());
}

}  // namespace xkral
