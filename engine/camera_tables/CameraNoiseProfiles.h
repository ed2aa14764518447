#pragma once
// Built-in noise coefficients per camera and ISO speed, for RAW development's noise lookup.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace xkral {

/** Six coefficients of one camera at one ISO speed: values[0..2] are the first triple
 *  (values 1 to 3), values[3..5] the second (values 4 to 6); index k and k + 3 belong to the
 *  same channel. A channel the measurements leave out holds 0.0 in both places. RAW
 *  development reads values[1] and values[4] only. */
struct NoiseCoefficients {
  std::array<float, 6> values;
};

/** One camera's rows by ISO speed, ascending. */
using CameraNoiseRows = std::map<int32_t, NoiseCoefficients>;

/** The table by camera key (make, one space, model, with their own capitals), keys in
 *  byte order. Built at library load, never changed: read without a lock. */
extern const std::map<std::string, CameraNoiseRows> CameraNoiseProfiles;

namespace detail {
/** The generated rows, by key and ascending ISO, from which CameraNoiseProfiles is built.
 *  Constant data: ready before any constructor runs. */
struct NoiseProfileRow {
  const char* key;
  int32_t iso;
  float values[6];
};
extern const NoiseProfileRow kNoiseProfileRows[];
extern const std::size_t kNoiseProfileRowCount;
}  // namespace detail

}  // namespace xkral
