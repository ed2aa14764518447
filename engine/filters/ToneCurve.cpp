// engine/filters/ToneCurve.cpp: filling tone-curve tables, the built-in shapes and the
// readers of profile curves and hue/saturation maps.
#include "engine/filters/ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/filters/ByteReader.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"

namespace grfx {

namespace {

float stepValue() {
  const std::uint32_t bits = 0x388003FFu;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Bodies of the fill loops: one table entry per index.
struct FunctionFillBody {
  const std::function<float(float)>* f;
  float* samples;
  float step;
  void operator()(std::int32_t i) const { samples[i] = (*f)(static_cast<float>(i) * step); }
};

struct ShapeFillBody {
  ShapeFunction shape;
  float parameter;
  float* samples;
  float step;
  void operator()(std::uint64_t i) const { samples[i] = shape(parameter, static_cast<float>(i) * step); }
};

struct BlockFillBody {
  BlockShapeFunction shape;
  const float* block;
  float* samples;
  float step;
  void operator()(std::uint64_t i) const { samples[i] = shape(block, static_cast<float>(i) * step); }
};

// Entry 16383 is never sampled: it repeats 16382 so that lookups above 1 stay flat.
void padLast(std::vector<float>& samples) { samples[curve_t::kSize - 1] = samples[curve_t::kSize - 2]; }

double widen(float v) { return static_cast<double>(v); }

}  // namespace

float curve_t::step() {
  static const float s = stepValue();
  return s;
}

curve_t::curve_t(std::function<float(float)> f) { fillFromFunction(f); }
curve_t::curve_t(ShapeFunction shape) { fillFromShape(shape, 0.f); }
curve_t::curve_t(ShapeFunction shape, float parameter) { fillFromShape(shape, parameter); }
curve_t::curve_t(BlockShapeFunction shape, const float* block) { fillFromBlock(shape, block); }
curve_t::curve_t(SelfPowerTag, const float* block) { fillFromBlock(selfPowerShape, block); }

void curve_t::fillFromFunction(const std::function<float(float)>& f) {
  if (!f) throw std::bad_function_call();
  samples.assign(kSize, 0.f);
  const FunctionFillBody body{&f, samples.data(), step()};
  xkral::taskx<FunctionFillBody, xkral::tasksize2>::runFixed<kSampledCount>(body);
  padLast(samples);
}

void curve_t::fillFromShape(ShapeFunction shape, float parameter) {
  samples.assign(kSize, 0.f);
  const ShapeFillBody body{shape, parameter, samples.data(), step()};
  xkral::taskx<ShapeFillBody, xkral::tasksize>::runFixed<kSampledCount>(body);
  padLast(samples);
}

void curve_t::fillFromBlock(BlockShapeFunction shape, const float* block) {
  samples.assign(kSize, 0.f);
  const BlockFillBody body{shape, block, samples.data(), step()};
  xkral::taskx<BlockFillBody, xkral::tasksize>::runFixed<kSampledCount>(body);
  padLast(samples);
}

curve_ext_t::curve_ext_t() {
  fillFromShape(shadowBumpShape, 0.f);
  updateKnee();
}

curve_ext_t::curve_ext_t(const float* block) {
  fillFromBlock(steepFalloffShape, block);
  updateKnee();
}

curve_ext_t::curve_ext_t(std::function<float(float)> f) {
  fillFromFunction(f);
  updateKnee();
}

curve_ext_t::curve_ext_t(curve_t&& table) : curve_t(std::move(table)) { updateKnee(); }

curve_ext_t::curve_ext_t(xkral::ByteReader& reader) : curve_ext_t(readDeltaCoded(reader)) {}

curve_ext_t curve_ext_t::readDeltaCoded(xkral::ByteReader& reader) {
  // The stream carries no count: a profile curve has the size of every other table. Check the
  // whole table first so a short record reads nothing.
  if (!reader.canRead(kDeltaCodedBytes)) throw xkral::ByteReaderError("Unexpected end of data.");
  curve_ext_t curve{ReadTag{}};
  curve.samples.resize(kSize);
  curve.samples[0] = reader.readF32();
  for (int i = 1; i < kSize; ++i) curve.samples[i] = curve.samples[i - 1] + reader.readF32();
  curve.knee = kDefaultKnee;
  curve.updateKnee();
  return curve;
}

void curve_ext_t::updateKnee() {
  if (samples.size() < 2) {
    kneeValue = endValue = samples.empty() ? 0.f : samples[0];
    return;
  }
  kneeValue = lookup(knee);
  endValue = samples[samples.size() - 2];
}

// --- Built-in shapes. Steps marked "double" in their derivation are computed in double from
// single inputs and rounded back to single; the rest stay single.

float srgbDecode(float, float x) {
  if (widen(x) > widen(0.040448237f)) {
    const float base = static_cast<float>(widen(x) * widen(0.94786733f) + widen(0.052132703f));
    return std::pow(base, 2.4f);
  }
  return static_cast<float>(widen(x) * widen(0.077399381f));
}

float srgbEncode(float, float x) {
  if (widen(x) > widen(0.0031306685f)) {
    const float p = std::pow(x, 0.41666666f);
    // 1.0549999, not 1.055: the stored curve's own constant.
    return static_cast<float>(widen(p) * widen(1.0549999f) - widen(0.055f));
  }
  return static_cast<float>(widen(x) * widen(12.92f));
}

float shadowBumpShape(float, float x) {
  float s = static_cast<float>(widen(std::fabs(16.f * x)) * widen(0.4f));
  if (!(s > 0.f)) s = 0.f;
  s = std::min(1.f, s);
  const float u = static_cast<float>((1.0 - widen(s)) * widen(x));
  float w = static_cast<float>(widen(0.1f) * widen(std::log(std::max(u, 0.f))));
  w = std::max(0.f, w);
  if (u > 0.f) return static_cast<float>(widen(u) + (widen(std::min(1.f, w)) - widen(u)) * widen(0.4f));
  return u;
}

float complementPowerShape(float a, float x) {
  const float b = std::min(x, 0.9999f);
  const float base = static_cast<float>(1.0 - widen(b));
  return std::pow(base, -(b * a));
}

float selfPowerShape(const float* block, float x) {
  if (x < block[0]) return 50.f;
  if (x >= 1.f) return 1.f;
  const float exponent = static_cast<float>(widen(block[1]) * (widen(x) - 1.0));
  return std::pow(x, exponent);
}

float steepFalloffShape(const float* block, float x) {
  const float e = std::pow(10.f, static_cast<float>(widen(block[0]) + 1.0));
  const float g = static_cast<float>((widen(e) + 1.5) - widen(0.995f));
  return static_cast<float>(1.0 - 0.5 * widen(std::pow(x, g)));
}

}  // namespace grfx

namespace xkral {

// Filled serially: first used inside pixel loops, a parallel fill would let a waiting thread
// take a slice that needs the curve it is building, and wait for itself. Never destroyed: a
// RAW development on a thread of its own may still read them while the process ends.
const grfx::curve_ext_t& srgbToLinearCurve() {
  static const auto* curve =
      new grfx::curve_ext_t(serially([] { return grfx::curve_ext_t{grfx::curve_t(grfx::srgbDecode)}; }));
  return *curve;
}

const grfx::curve_ext_t& linearToSrgbCurve() {
  static const auto* curve =
      new grfx::curve_ext_t(serially([] { return grfx::curve_ext_t{grfx::curve_t(grfx::srgbEncode)}; }));
  return *curve;
}

std::shared_ptr<grfx::curve_t> makeComplementPowerCurve(float a) {
  return std::make_shared<grfx::curve_t>(grfx::complementPowerShape, a);
}

HueSatMap readHueSatMap(ByteReader& reader) {
  const std::uint64_t start = reader.position;
  if (!reader.canRead(12)) throw ByteReaderError("Unexpected end of data.");
  HueSatMap map;
  for (auto& d : map.dims) d = reader.readI32();
  if (map.dims[0] < 0 || map.dims[1] < 0 || map.dims[2] < 0) {
    reader.position = start;
    throw EngineError("filters/curves", "Negative hue/saturation map dimension.");
  }
  // Bounded by the bytes left before anything is allocated, without overflowing.
  const std::uint64_t d0 = static_cast<std::uint64_t>(map.dims[0]);
  const std::uint64_t d1 = static_cast<std::uint64_t>(map.dims[1]);
  const std::uint64_t d2 = static_cast<std::uint64_t>(map.dims[2]);
  const std::uint64_t limit = reader.remaining() / 12;
  const std::uint64_t d01 = d0 * d1;  // < 2^62
  std::uint64_t count = 0;
  if (d01 != 0) {
    if (d2 > limit / d01) {
      reader.position = start;
      throw ByteReaderError("Unexpected end of data.");
    }
    count = d01 * d2;
  }
  map.entries.resize(static_cast<std::size_t>(count));
  for (auto& e : map.entries)
    for (float& v : e.v) v = reader.readF32();
  return map;
}

}  // namespace xkral
