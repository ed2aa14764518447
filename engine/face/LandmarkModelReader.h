// The 68-point landmark model read from dlib's serialized form straight from memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <dlib/image_processing/shape_predictor.h>

namespace xkral {

/** What dlib's shape_predictor is made of: dlib::shape_predictor(shape, forests, positions)
 *  is the predictor the bytes hold. */
struct ShapePredictorParts {
  dlib::matrix<float, 0, 1> shape;
  std::vector<std::vector<dlib::impl::regression_tree>> forests;
  std::vector<std::vector<dlib::vector<float, 2>>> positions;
};

/** The parts of the shape predictor serialized in [data, data + size), value for value what
 *  dlib::deserialize reads. dlib reads the model's tens of millions of values one stream call
 *  at a time, most of a second for the 100 MB model; its trees, nine tenths of the bytes, are
 *  read here from memory, their floats made as dlib's float_details makes them. std::nullopt
 *  for bytes laid out otherwise than expected, a damaged file among them: then
 *  readShapePredictorFrontToBack reads them, or fails as dlib fails. checkpoint runs before
 *  each cascade's trees and may throw to cut the read short. */
std::optional<ShapePredictorParts> readShapePredictorParts(const char* data, std::size_t size,
                                                           const std::function<void()>& checkpoint);

/** dlib::deserialize of the shape predictor in [data, data + size), on this thread; throws
 *  dlib::serialization_error as it does. */
dlib::shape_predictor readShapePredictorFrontToBack(const char* data, std::size_t size);

}  // namespace xkral
