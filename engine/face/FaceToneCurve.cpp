// engine/face/FaceToneCurve.cpp: the face tone tables.
#include "engine/face/FaceToneCurve.h"

#include <algorithm>
#include <vector>


namespace xkral {

namespace {

constexpr int kControlPoints = 17;
constexpr double kCurveX[kControlPoints] = {
    -0.07692308, 0.0,        0.023076924, 0.07692308, 0.15384616, 0.23076923, 0.30769232, 0.3846154, 0.46153846,
    0.53846157,  0.61538464, 0.6923077,   0.7692308,  0.84615386, 0.9230769,  0.96153843, 1.0};
constexpr double kCurveY[kControlPoints] = {
    -0.0031746032, 0.0,       0.0,       0.004761905, 0.01904762, 0.042857144, 0.07936508, 0.16190477, 0.33650795,
    0.57936507,    0.8047619, 0.93650794, 0.9793651,  0.9936508,  0.9968254,   0.9984127,  1.0};
constexpr float kStep = 1.5259022e-5f;  // 1 / 65535

struct ToneTables {
  std::vector<float> forward;
  std::vector<float> inverse;
};

float curveAt(float x) {
  float value = 0.f;
  for (int j = 0; j < kControlPoints; ++j) {
    float product = float(kCurveY[j]);
    for (int k = 0; k < kControlPoints; ++k)
      if (k != j) product = float(double(product) * ((double(x) - kCurveX[k]) / (kCurveX[j] - kCurveX[k])));
    value += product;
  }
  return value < 0.f ? 0.f : std::min(value, 1.f);
}

const ToneTables& tables() {
  static const ToneTables t = [] {
    ToneTables built;
    built.forward.resize(kToneTableSize);
    // Serial on purpose: a parallel loop inside the one-time guard could hand this thread a
    // task that waits for the same guard.
    float* f = built.forward.data();
    for (int32_t i = 0; i < kToneTableSize; ++i) f[i] = curveAt(float(i) * kStep);

    // Every index the curve reaches takes the last x that reaches it; the gaps between take
    // the value carried from below (0 before the first).
    built.inverse.assign(kToneTableSize, -1.f);
    for (int32_t i = 0; i < kToneTableSize; ++i)
      built.inverse[std::size_t(std::clamp(int32_t(f[i] * 65534.f), 0, kToneTableSize - 1))] = float(i) * kStep;
    float carried = 0.f;
    for (float& g : built.inverse) {
      if (g < 0.f)
        g = carried;
      else
        carried = g;
    }
    return built;
  }();
  return t;
}

}  // namespace

const float* toneCurveForward() { return tables().forward.data(); }
const float* toneCurveInverse() { return tables().inverse.data(); }

int32_t toneTableIndex(float v) {
  const float t = v * 65535.f;
  if (!(t > 0.f)) return 0;
  if (t >= float(kToneTableSize - 1)) return kToneTableSize - 1;
  return int32_t(t);
}

float toneCurveLookup(float x, float amount, float slope, float pivot) {
  const ToneTables& t = tables();
  const float over = x > 1.f ? x - 1.f : 0.f;
  const int32_t i = toneTableIndex((x - over - pivot) * slope + pivot);
  const int32_t j = toneTableIndex(amount * t.inverse[std::size_t(i)]);
  return std::max((t.forward[std::size_t(j)] - pivot) / slope + pivot + over, 0.f);
}

}  // namespace xkral
