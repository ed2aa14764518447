// engine/filters/TetrahedralLUTMapper.h: 3-D colour lookup by tetrahedral interpolation.
//
// An adjustment that is costly per pixel is evaluated once on an n x n x n grid of input
// colours; each pixel is then mapped from the four corners of the tetrahedron around it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/image/ImageData.h"

namespace xkral {

class BaseLUTMapper {
public:
  using Triple = PixelRGB<float>;  // channels 0, 1, 2 are r, g, b
  /** Receives the mapper's parameter block and an input triple; returns outputs in [0, 1].
   *  Called from several workers at once. */
  using Generator = std::function<Triple(const float* params, const Triple& input)>;

  virtual ~BaseLUTMapper() = default;
  virtual Triple map(const Triple& input) const = 0;
  virtual void fill(const Generator& generator, int n) = 0;
};

class TetrahedralLUTMapper : public BaseLUTMapper {
public:
  using Grid = std::vector<std::vector<std::vector<Triple>>>;

  /** Maps one colour. Channels are clamped to [0, 1] (NaN to 0) first, so the grid is never
   *  read outside; the grid must hold size x size x size entries, size >= 2. */
  Triple map(const Triple& input) const override;

  /** Fills every grid entry from the generator: grid[i][j][k] is (outMax - outMin) x
   *  generator(params, (i, j, k) / (n - 1)) + outMin. n must equal size and the grid must
   *  already have that shape (else xkral::EngineError); an empty generator throws
   *  std::bad_function_call. Must not overlap mapping or another fill. */
  void fill(const Generator& generator, int n) override;

  /** Sizes the grid to size x size x size entries of `value`. */
  void resizeGrid(const Triple& value = Triple{0.f, 0.f, 0.f});

  Triple outMin{0.f, 0.f, 0.f};
  Triple outMax{0.f, 0.f, 0.f};
  std::int32_t size = 0;
  Grid grid;  // grid[i][j][k]: i along input channel 0, j along 1, k along 2
  float params[2] = {0.f, 0.f};
};

}  // namespace xkral
