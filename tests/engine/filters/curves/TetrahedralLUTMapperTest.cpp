// Tetrahedral LUT mapping: grid points, the six tetrahedra, clamping and filling.
#include "engine/filters/TetrahedralLUTMapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/EngineError.h"

namespace {

using xkral::TetrahedralLUTMapper;
using Triple = TetrahedralLUTMapper::Triple;

// Absolute tolerance for results that went through interpolation or scaling; comparisons that must
// land exactly on a stored entry pass 0 instead.
constexpr float kRounding = 2e-6f;  // a few float ulps of values in [0, 1]

// Compares channel by channel, so a failure names the channel that is off. A NaN in a channel
// fails at any tolerance, and a tolerance of 0 demands equal values.
void expectNear(const Triple& got, const Triple& want, float tol, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}

// resizeGrid takes no argument and works from size, so size is set first, and fill must then be
// given the same n. The output range 0 to 1 leaves the generator's values unscaled.
TetrahedralLUTMapper identityMapper(int n) {
  TetrahedralLUTMapper m;
  m.size = n;
  m.outMin = {0.f, 0.f, 0.f};
  m.outMax = {1.f, 1.f, 1.f};
  m.resizeGrid();
  m.fill([](const float*, const Triple& in) { return in; }, n);
  return m;
}

// A grid whose entries are not linear in the index, so each tetrahedron gives its own answer.
TetrahedralLUTMapper knownMapper(int n) {
  TetrahedralLUTMapper m;
  m.size = n;
  m.resizeGrid();
  // For n = 2 the exponent 4i + 2j + k runs over 0 to 7, so red holds eight different powers of
  // two, 1 to 128, and a wrong corner shifts the sum. Green is zero unless all three indices are
  // non-zero.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        m.grid[i][j][k] = {static_cast<float>(1 << (4 * i + 2 * j + k)), static_cast<float>(i * j * k),
                           static_cast<float>((i + 1) * (j + 2) * (k + 3))};
  return m;
}

// Linear data interpolates to the input whichever tetrahedron is picked, so this checks the cell
// index and the weights but not the choice; TetrahedronChoice covers that.
TEST(TetrahedralLUT, IdentityGridReproducesItsInputs) {
  for (int n : {2, 5, 32, 33}) {
    const TetrahedralLUTMapper m = identityMapper(n);
    for (float r : {0.f, 0.1f, 0.3333f, 0.5f, 0.77f, 1.f})
      for (float g : {0.f, 0.25f, 0.61f, 1.f})
        for (float b : {0.f, 0.05f, 0.5f, 0.999f, 1.f})
          expectNear(m.map({r, g, b}), {r, g, b}, kRounding, "n=" + std::to_string(n));
  }
}

// On a grid point the fractions are zero and one entry carries the whole weight, which is why the
// tolerance is 0. Inputs of 1 sit on the top plane, where no further cell follows.
TEST(TetrahedralLUT, CornersGridPointsAndMidpoints) {
  const TetrahedralLUTMapper m3 = knownMapper(3);
  expectNear(m3.map({0.f, 0.f, 0.f}), m3.grid[0][0][0], 0.f, "(0,0,0)");
  expectNear(m3.map({1.f, 1.f, 1.f}), m3.grid[2][2][2], 0.f, "(1,1,1)");
  expectNear(m3.map({1.f, 0.f, 1.f}), m3.grid[2][0][2], 0.f, "(1,0,1)");
  // With three entries per axis 0.5 * 2 is exactly 1, so the index is exact and no neighbour
  // blends in.
  expectNear(m3.map({0.5f, 0.f, 1.f}), m3.grid[1][0][2], 0.f, "on a grid point");
  expectNear(m3.map({0.5f, 0.5f, 0.5f}), m3.grid[1][1][1], 0.f, "odd n: the middle point");

  const TetrahedralLUTMapper m2 = knownMapper(2);
  const Triple& c000 = m2.grid[0][0][0];
  const Triple& c111 = m2.grid[1][1][1];
  // Equal fractions cancel the weights of both inner corners, leaving 0.5 for C000 and 0.5 for
  // C111. Red is (1 + 128) / 2 = 64.5 and blue (6 + 24) / 2 = 15.
  expectNear(m2.map({0.5f, 0.5f, 0.5f}), {(c000.r + c111.r) / 2, (c000.g + c111.g) / 2, (c000.b + c111.b) / 2},
             1e-4f, "even n: the mean of C000 and C111");
}

// One input colour with the tetrahedron it should select. The cases run on a 2-entry grid, a
// single cell, so the input values are themselves the fractions inside the cell.
struct TetraCase {
  const char* name;
  float a, b, g;  // weights along channels 0, 1, 2
  // The two inner corners of the chosen tetrahedron (one digit per channel) and the weights
  // of C000, those two corners and C111.
  int corner1[3];
  int corner2[3];
  // With the fractions sorted, the weights are 1 - max, max - mid, mid - min and min, and they sum
  // to 1. For 0.5, 0.2, 0.7 that gives 0.3, 0.2, 0.3, 0.2.
  float w[4];
};

// Lets gtest print the case name in failure messages instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TetraCase& c) { return os << c.name; }

class TetrahedronChoice : public ::testing::TestWithParam<TetraCase> {};

TEST_P(TetrahedronChoice, UsesTheRowsCornersAndWeights) {
  const TetraCase& c = GetParam();
  const TetrahedralLUTMapper m = knownMapper(2);
  const Triple& c0 = m.grid[0][0][0];
  const Triple& c1 = m.grid[c.corner1[0]][c.corner1[1]][c.corner1[2]];
  const Triple& c2 = m.grid[c.corner2[0]][c.corner2[1]][c.corner2[2]];
  const Triple& c3 = m.grid[1][1][1];
  const float* w = c.w;
  const Triple want{w[0] * c0.r + w[1] * c1.r + w[2] * c2.r + w[3] * c3.r,
                    w[0] * c0.g + w[1] * c1.g + w[2] * c2.g + w[3] * c3.g,
                    w[0] * c0.b + w[1] * c1.b + w[2] * c2.b + w[3] * c3.b};
  // Red entries reach 128, where neighbouring floats are about 1.5e-5 apart, so kRounding would be
  // too tight here.
  expectNear(m.map({c.a, c.b, c.g}), want, 1e-4f, c.name);
}

// Where two fractions tie, one inner corner gets weight 0: the colour lies on a face shared by two
// tetrahedra and both give the same sum. row1 and row6 have three different fractions, so both of
// their inner corners count.
INSTANTIATE_TEST_SUITE_P(
    All, TetrahedronChoice,
    ::testing::Values(
        TetraCase{"row1", 0.5f, 0.2f, 0.7f, {0, 0, 1}, {1, 0, 1}, {0.3f, 0.2f, 0.3f, 0.2f}},  // g > a > b
        TetraCase{"row2", 0.2f, 0.7f, 0.7f, {0, 1, 0}, {0, 1, 1}, {0.3f, 0.f, 0.5f, 0.2f}},   // b >= g >= a
        TetraCase{"row3", 0.2f, 0.2f, 0.7f, {0, 0, 1}, {0, 1, 1}, {0.3f, 0.5f, 0.f, 0.2f}},   // g > b >= a
        TetraCase{"row4", 0.7f, 0.7f, 0.2f, {1, 0, 0}, {1, 1, 0}, {0.3f, 0.f, 0.5f, 0.2f}},   // a >= b > g
        TetraCase{"row5_bg", 0.7f, 0.2f, 0.2f, {1, 0, 0}, {1, 0, 1}, {0.3f, 0.5f, 0.f, 0.2f}},  // a >= g >= b
        TetraCase{"row5_ag", 0.7f, 0.2f, 0.7f, {1, 0, 0}, {1, 0, 1}, {0.3f, 0.f, 0.5f, 0.2f}},
        TetraCase{"row6", 0.5f, 0.7f, 0.2f, {0, 1, 0}, {1, 1, 0}, {0.3f, 0.2f, 0.3f, 0.2f}}),  // b > a >= g
    [](const auto& info) { return std::string(info.param.name); });

// NaN counts as 0 and the infinities go to the nearer end of the range. Both sides of the
// comparison run through map, so the results must agree exactly.
TEST(TetrahedralLUT, OutOfRangeAndNaNInputsAreClamped) {
  const TetrahedralLUTMapper m = knownMapper(3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Triple in, clamped;
  };
  const Case cases[] = {
      {{-0.5f, 1.5f, nan}, {0.f, 1.f, 0.f}},
      {{2.f, -inf, inf}, {1.f, 0.f, 1.f}},
      {{-1e-9f, 0.25f, 1.0000001f}, {0.f, 0.25f, 1.f}},
  };
  for (const Case& c : cases) expectNear(m.map(c.in), m.map(c.clamped), 0.f, "clamped");
}

TEST(TetrahedralLUT, FillScalesToTheOutputRangeAndPassesTheParameterBlock) {
  TetrahedralLUTMapper m;
  m.size = 4;
  m.outMin = {0.1f, -1.f, 0.f};
  m.outMax = {0.9f, 1.f, 2.f};
  m.params[0] = 0.25f;
  m.params[1] = 0.75f;
  m.resizeGrid();
  // Atomic, so the count stays exact even if the generator is called from several threads.
  std::atomic<int> calls{0};
  m.fill(
      [&](const float* p, const Triple& in) {
        ++calls;
        return Triple{p[0], p[1], in.b};
      },
      4);
  EXPECT_EQ(calls.load(), 64);
  // The spacing of four entries over 0 to 1, 1 / (n - 1), rounded once from double.
  const float third = static_cast<float>(1.0 / 3.0);
  for (int k = 0; k < 4; ++k) {
    // Red and green come from the parameter block and are the same in every entry: 0.8 * 0.25 +
    // 0.1 = 0.3 and 2 * 0.75 - 1 = 0.5. Blue follows the last index, from 0 at k = 0 to 2 at k =
    // 3.
    const Triple& e = m.grid[3][1][k];
    EXPECT_NEAR(e.r, 0.8f * 0.25f + 0.1f, kRounding);
    EXPECT_NEAR(e.g, 2.f * 0.75f - 1.f, kRounding);
    EXPECT_NEAR(e.b, 2.f * (static_cast<float>(k) * third), kRounding);
  }
}

TEST(TetrahedralLUT, FillRefusesAGridOfAnotherShapeAndAnEmptyGenerator) {
  const auto echo = [](const float*, const Triple& in) { return in; };
  TetrahedralLUTMapper m;
  m.size = 4;
  m.resizeGrid();
  EXPECT_THROW(m.fill(echo, 5), xkral::EngineError);  // n differs from size
  m.grid[2].pop_back();
  EXPECT_THROW(m.fill(echo, 4), xkral::EngineError);  // one slice short of a row
  // Restores the full shape, so that the next exception comes from the empty generator and not
  // from the shape check.
  m.resizeGrid();
  EXPECT_THROW(m.fill(TetrahedralLUTMapper::Generator(), 4), std::bad_function_call);
  TetrahedralLUTMapper empty;
  EXPECT_THROW(empty.fill(echo, 0), xkral::EngineError);
}

TEST(TetrahedralLUT, UsableThroughTheBaseAndASharedPointer) {
  std::shared_ptr<xkral::BaseLUTMapper> base = std::make_shared<TetrahedralLUTMapper>(identityMapper(9));
  auto mapper = std::dynamic_pointer_cast<TetrahedralLUTMapper>(base);
  ASSERT_TRUE(mapper);
  expectNear(base->map({0.3f, 0.6f, 0.9f}), {0.3f, 0.6f, 0.9f}, kRounding, "through the base");
}

}  // namespace

namespace {

// Stricter than == for zeros, since -0 and +0 differ, and looser for NaN, since two NaNs with the
// same bits match.
bool sameBits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Inputs where the tetrahedron tests tie, sit on grid planes or the top face, fall outside
// [0, 1] or are NaN, then random colours.
std::vector<Triple> probeColours(int n) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> levels{0.f, 1.f, 0.5f, 0.25f, 0.7f, -0.f, -3.f, 2.f, nan, 1.f - 1e-7f, 1e-30f};
  // Adds the grid planes themselves; n must be at least 2 or the divisor is zero. The triple loop
  // then yields (11 + n)^3 colours, 2197 for n = 2.
  for (int k = 0; k < n; ++k) levels.push_back(static_cast<float>(k) / static_cast<float>(n - 1));
  std::vector<Triple> out;
  for (float r : levels)
    for (float g : levels)
      for (float b : levels) out.push_back({r, g, b});
  // The fixed seed repeats the same colours on each run, and the range reaches slightly past both
  // ends so that some draws need clamping.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-0.05f, 1.05f);
  for (int i = 0; i < 20000; ++i) out.push_back({d(rng), d(rng), d(rng)});
  return out;
}

}  // namespace

TEST(TetrahedralLUT, PackedTableGivesTheMappersBits) {
  // Irregular grids (odd, even, negative entries) so every corner choice shows in the result.
  for (int n : {2, 3, 17, 32, 33}) {
    TetrahedralLUTMapper m;
    m.size = n;
    m.resizeGrid();
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> d(-0.5f, 1.5f);
    for (auto& slice : m.grid)
      for (auto& row : slice)
        for (Triple& e : row) e = {d(rng), d(rng), d(rng)};
    const xkral::PackedTetrahedralLUT packed(m);
    const std::vector<Triple> colours = probeColours(n);
    int differing = 0, differingQuads = 0;
    const auto same = [](const Triple& x, const Triple& y) {
      return sameBits(x.r, y.r) && sameBits(x.g, y.g) && sameBits(x.b, y.b);
    };
    for (const Triple& c : colours)
      if (!same(packed.map(c), m.map(c))) ++differing;
    // Takes whole groups of four; up to three colours at the end are left out here.
    for (std::size_t i = 0; i + 4 <= colours.size(); i += 4) {
      const Triple* c = &colours[i];
      __m128 r, g, b;
      // setr puts its first argument in the lowest lane, so lane k holds colour c[k] and the
      // stored results can be compared by index.
      packed.mapQuad(_mm_setr_ps(c[0].r, c[1].r, c[2].r, c[3].r), _mm_setr_ps(c[0].g, c[1].g, c[2].g, c[3].g),
                     _mm_setr_ps(c[0].b, c[1].b, c[2].b, c[3].b), r, g, b);
      // _mm_store_ps needs 16-byte alignment; each row of four floats keeps it for the next.
      alignas(16) float lanes[3][4];
      _mm_store_ps(lanes[0], r);
      _mm_store_ps(lanes[1], g);
      _mm_store_ps(lanes[2], b);
      for (int k = 0; k < 4; ++k)
        if (!same(Triple{lanes[0][k], lanes[1][k], lanes[2][k]}, m.map(c[k]))) ++differingQuads;
    }
    // The planes: eight colours per step, then four, then one (an odd count reaches all three).
    const std::size_t count = colours.size() - (colours.size() % 8 == 7 ? 0 : colours.size() % 8 + 1);
    // count is the largest number up to the colour total that leaves 7 modulo 8. For n = 2, 22197
    // colours leave 5, so 6 are dropped and 22191 remain; the last 7 split into a four and three
    // singles.
    std::vector<float> pr(count), pg(count), pb(count), outR(count), outG(count), outB(count);
    for (std::size_t i = 0; i < count; ++i) {
      pr[i] = colours[i].r;
      pg[i] = colours[i].g;
      pb[i] = colours[i].b;
    }
    packed.mapPlanes(pr.data(), pg.data(), pb.data(), outR.data(), outG.data(), outB.data(), std::int64_t(count));
    int differingPlanes = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (!same(Triple{outR[i], outG[i], outB[i]}, m.map(colours[i]))) ++differingPlanes;
    EXPECT_EQ(differing, 0) << "n=" << n;
    EXPECT_EQ(differingQuads, 0) << "n=" << n;
    EXPECT_EQ(differingPlanes, 0) << "n=" << n << ", " << count << " colours";
  }
}

TEST(TetrahedralLUT, PackingRefusesAMisshapenGrid) {
  TetrahedralLUTMapper m;
  m.size = 4;
  m.resizeGrid();
  m.grid[1][2].pop_back();
  // The braces matter: with parentheses the statement would declare a new variable m instead of
  // packing the existing one.
  EXPECT_THROW(xkral::PackedTetrahedralLUT{m}, xkral::EngineError);
  // Properly shaped, but one entry per axis spans no cell to interpolate in, so packing refuses it
  // as well.
  TetrahedralLUTMapper single;
  single.size = 1;
  single.resizeGrid();
  EXPECT_THROW(xkral::PackedTetrahedralLUT{single}, xkral::EngineError);
}
