// engine/filters/PowerTable.cpp: filling and reading the power table.
#include "engine/filters/PowerTable.h"

#include <cmath>

#include "engine/parallel/Parallel.h"
#include "engine/core/EngineSettings.h"

namespace xkral {

namespace {

// A table pays off only for a positive, normal, fractional exponent.
bool wantsTable(float e) { return std::isnormal(e) && e > 0.f && std::trunc(e) != e; }

}  // namespace

PowerTable::PowerTable(float exponent) : PowerTable(exponent, defaultLutSize(), defaultLutInterpolate()) {}

PowerTable::PowerTable(float exponent, unsigned long long size, bool interpolate)
    : interpolate_(interpolate), exponent_(exponent), step_(1.f / static_cast<float>(size)) {
  if (size == 0 || !wantsTable(exponent_)) return;
  table_.resize(static_cast<std::size_t>(size));
  float* t = table_.data();
  const float s = step_;
  const float e = exponent_;
  parallelFor(static_cast<std::int64_t>(size),
              [=](std::int64_t k) { t[k] = std::pow(static_cast<float>(k + 1) * s, e); });
}

}  // namespace xkral
