// engine/filters/ToneCurve.h: one-dimensional tone curves sampled into a table.
//
// A curve is sampled once into 16384 floats on [0, 1] and then evaluated per pixel by linear
// interpolation in the table. The extended curve continues as a straight line above its knee
// (0.85), so values above 1 keep rising instead of clipping. The sRGB decoding and encoding
// curves are built once per process and shared.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace xkral {
struct ByteReader;
}

namespace grfx {

/** A shape with a single-precision parameter (0 for shapes without one) and the position x. */
using ShapeFunction = float (*)(float parameter, float x);
/** A shape reading a parameter block that the caller keeps alive during construction. */
using BlockShapeFunction = float (*)(const float* block, float x);

/** Tag of the self-power constructor, whose shape is fixed (selfPowerShape). */
struct SelfPowerTag {};

class curve_t {
public:
  static constexpr int kSize = 16384;         // table entries
  static constexpr int kSampledCount = 16383;  // entries filled by the generator; the last pads
  static constexpr int kScale = kSize - 2;     // sample i sits at x ~ i / 16382
  /** Sample spacing: the single with bit pattern 0x388003FF, one ulp below the single nearest
   *  1/16382, so the last sampled position is 0.99999988. */
  static float step();

  curve_t() = default;
  /** Samples f(x); an empty function throws std::bad_function_call. */
  explicit curve_t(std::function<float(float)> f);
  explicit curve_t(ShapeFunction shape);
  curve_t(ShapeFunction shape, float parameter);
  curve_t(BlockShapeFunction shape, const float* block);
  /** selfPowerShape over the block {p0, p1}. */
  curve_t(SelfPowerTag, const float* block);
  virtual ~curve_t() = default;

  curve_t(const curve_t&) = default;
  curve_t& operator=(const curve_t&) = default;
  curve_t(curve_t&&) = default;
  curve_t& operator=(curve_t&&) = default;

  /** Linear interpolation in the table; below 0 the first segment extends, above 1 the value
   *  is the last sample. An empty table gives 0. */
  float lookup(float x) const {
    const int n = static_cast<int>(samples.size());
    if (n < 2) return n == 1 ? samples[0] : 0.f;
    const int m = n - 2;
    const float t = static_cast<float>(m) * x;
    // Compared before the conversion, so NaN and huge values never reach an undefined cast.
    int i = 0;
    if (t >= static_cast<float>(m))
      i = m;
    else if (t > 0.f)
      i = static_cast<int>(t);
    const float f = t - static_cast<float>(i);
    return (1.f - f) * samples[static_cast<std::size_t>(i)] + f * samples[static_cast<std::size_t>(i) + 1];
  }

  std::vector<float> samples;

protected:
  void fillFromFunction(const std::function<float(float)>& f);
  void fillFromShape(ShapeFunction shape, float parameter);
  void fillFromBlock(BlockShapeFunction shape, const float* block);
};

/** A curve that is a straight line through (knee, kneeValue) and (1, endValue) above the
 *  knee, unbounded above 1; below the knee it is the table. */
class curve_ext_t : public curve_t {
public:
  static constexpr float kDefaultKnee = 0.85f;
  /** Bytes of one delta-coded table: the first sample and 16383 differences. */
  static constexpr std::uint64_t kDeltaCodedBytes = 4u * kSize;

  /** shadowBumpShape. */
  curve_ext_t();
  /** steepFalloffShape over the block {p0}. */
  explicit curve_ext_t(const float* block);
  /** Samples f(x). */
  explicit curve_ext_t(std::function<float(float)> f);
  /** Extends a filled table. */
  explicit curve_ext_t(curve_t&& table);

  /** Reads a delta-coded table at the reader's position (see readDeltaCoded). */
  explicit curve_ext_t(xkral::ByteReader& reader);

  /** Reads 16384 little-endian floats: sample 0, then each sample's difference to the one
   *  before (summed in single precision), and advances the position by 65536 bytes. A reader
   *  with fewer bytes left throws xkral::ByteReaderError and is left where it was. */
  static curve_ext_t readDeltaCoded(xkral::ByteReader& reader);

  float evaluate(float x) const {
    if (x > knee) return (endValue - kneeValue) * (x - knee) / (1.f - knee) + kneeValue;
    return lookup(x);
  }
  /** Recomputes kneeValue and endValue from the table. */
  void updateKnee();

  float knee = kDefaultKnee;
  float kneeValue = 0.f;
  float endValue = 0.f;

private:
  struct ReadTag {};
  curve_ext_t(ReadTag) {}
};

// Built-in shapes (x is the sample position).
float srgbDecode(float unused, float x);
float srgbEncode(float unused, float x);
float shadowBumpShape(float unused, float x);
float complementPowerShape(float a, float x);
float selfPowerShape(const float* block, float x);
float steepFalloffShape(const float* block, float x);

}  // namespace grfx

namespace xkral {

/** The shared sRGB decoding and encoding curves, built on first use. */
const grfx::curve_ext_t& srgbToLinearCurve();
const grfx::curve_ext_t& linearToSrgbCurve();
inline float srgbToLinear(float x) { return srgbToLinearCurve().evaluate(x); }
inline float linearToSrgb(float x) { return linearToSrgbCurve().evaluate(x); }

std::shared_ptr<grfx::curve_t> makeComplementPowerCurve(float a);

/** A hue/saturation/value map of a camera colour profile: three dimensions in the order read
 *  and d0 * d1 * d2 entries of three floats. */
struct HueSatMap {
  std::int32_t dims[3] = {0, 0, 0};
  struct Entry {
    float v[3];
  };
  std::vector<Entry> entries;
};

/** Reads three little-endian i32 dimensions and then their product of float triples. A
 *  negative dimension, or a map larger than the bytes left, throws (xkral::EngineError or
 *  xkral::ByteReaderError) and leaves the reader where it was. */
HueSatMap readHueSatMap(ByteReader& reader);

}  // namespace xkral
