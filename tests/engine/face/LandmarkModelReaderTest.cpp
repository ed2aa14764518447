// The landmark model's own reader against dlib's, value for value.
#include "engine/face/LandmarkModelReader.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <dlib/serialize.h>

#include <gtest/gtest.h>

namespace {

using Tree = dlib::impl::regression_tree;
using Point = dlib::vector<float, 2>;

// A predictor of two cascades whose thresholds and leaves hold the floats a reader gets wrong
// first: signed zeros, subnormals, the ends of the range, infinities and NaN.
dlib::shape_predictor madePredictor() {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.f, -0.f, 1.f / 3, -2.5f, 1e-45f, -1.2e-39f, std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf,
                          std::numeric_limits<float>::quiet_NaN(), 16777215.f, 3.0e-30f, 1e30f, 123456.789f};
  dlib::matrix<float, 0, 1> shape(6);
  shape = 1, 2, 10, 4, 5, 20;  // three landmarks at whole pixels
  std::vector<std::vector<Tree>> forests(2);
  std::size_t next = 0;
  for (auto& cascade : forests) {
    for (int t = 0; t < 3; ++t) {
      Tree tree;
      for (int s = 0; s < 3; ++s)
        tree.splits.push_back({static_cast<unsigned long>(s), static_cast<unsigned long>(300 + s), values[next++ % std::size(values)]});
      for (int l = 0; l < 4; ++l) {
        dlib::matrix<float, 0, 1> leaf(6);
        for (long r = 0; r < leaf.size(); ++r) leaf(r) = values[next++ % std::size(values)];
        tree.leaf_values.push_back(leaf);
      }
      cascade.push_back(tree);
    }
  }
  // Pixels at whole and half positions, so their offsets from the landmarks are exact.
  const std::vector<std::vector<Point>> pixels = {{Point(0, 0), Point(9.5f, 4), Point(6, 19)},
                                                  {Point(2, 2.5f), Point(11, 3), Point(-4, 30), Point(5, 20)}};
  return dlib::shape_predictor(shape, forests, pixels);
}

std::string bytesOf(const dlib::shape_predictor& predictor) {
  std::ostringstream out;
  dlib::serialize(predictor, out);
  return out.str();
}

TEST(LandmarkModelReader, ReadsWhatDlibWroteValueForValue) {
  const std::string bytes = bytesOf(madePredictor());
  int checkpoints = 0;
  const auto parts = xkral::readShapePredictorParts(bytes.data(), bytes.size(), [&] { ++checkpoints; });
  ASSERT_TRUE(parts.has_value());
  EXPECT_GE(checkpoints, 2);  // one a cascade at least
  EXPECT_TRUE(bytesOf(dlib::shape_predictor(parts->shape, parts->forests, parts->positions)) == bytes);
  EXPECT_TRUE(bytesOf(xkral::readShapePredictorFrontToBack(bytes.data(), bytes.size())) == bytes);
}

// Bytes the reader does not take are left to dlib, which reads them or fails as it always did.
TEST(LandmarkModelReader, LeavesBytesItDoesNotTakeToDlib) {
  const std::string bytes = bytesOf(madePredictor());
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {{"empty", ""}, {"version 2", bytes}, {"cut in a tree", bytes.substr(0, bytes.size() / 2)},
                             {"cut in the offsets", bytes.substr(0, bytes.size() - 3)}};
  cases[1].bytes[1] = 2;  // the version's one byte
  for (const Case& c : cases) {
    EXPECT_FALSE(xkral::readShapePredictorParts(c.bytes.data(), c.bytes.size(), [] {})) << c.what;
    EXPECT_THROW(xkral::readShapePredictorFrontToBack(c.bytes.data(), c.bytes.size()), dlib::serialization_error)
        << c.what;
  }
}

TEST(LandmarkModelReader, ACheckpointThatThrowsEndsTheRead) {
  const std::string bytes = bytesOf(madePredictor());
  struct Stop {};
  EXPECT_THROW(xkral::readShapePredictorParts(bytes.data(), bytes.size(), [] { throw Stop{}; }), Stop);
}

}  // namespace
