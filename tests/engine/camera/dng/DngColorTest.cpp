// Chromaticity conversions, Robertson temperature and tint, Bradford adaptation, forward
// matrix normalisation and ProPhoto.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/dng/DngColor.h"

using namespace xkral;

TEST(DngColor, XyAndXyzConversions) {
  const dng_vector_3 d50 = PCStoXYZ();
  EXPECT_NEAR(d50[0], 0.3457 / 0.3585, 1e-15);
  EXPECT_EQ(d50[1], 1.0);
  EXPECT_NEAR(d50[2], (1 - 0.3457 - 0.3585) / 0.3585, 1e-15);

  const dng_xy_coord back = XYZtoXY(XYtoXYZ(dng_xy_coord(0.3127, 0.3290)));
  EXPECT_NEAR(back.x, 0.3127, 1e-15);
  EXPECT_NEAR(back.y, 0.3290, 1e-15);

  // Limits: each coordinate to 0.000001..0.999999, the sum to 0.999999.
  const dng_vector_3 low = XYtoXYZ(dng_xy_coord(-1, 0));
  EXPECT_DOUBLE_EQ(low[0], 1.0);
  EXPECT_TRUE(std::isfinite(low[2]));
  const dng_xy_coord big = XYZtoXY(XYtoXYZ(dng_xy_coord(0.8, 0.8)));
  EXPECT_NEAR(big.x, 0.4999995, 1e-9);
  EXPECT_NEAR(big.y, 0.4999995, 1e-9);

  // A non-positive sum has no chromaticity: D50.
  EXPECT_EQ(XYZtoXY(dng_vector_3(0, 0, 0)), D50_xy_coord());
  EXPECT_EQ(XYZtoXY(dng_vector_3(-1, 0.5, 0.2)), D50_xy_coord());
}

TEST(DngColor, TemperatureOfKnownWhites) {
  struct Case {
    const char* name;
    double x, y, kelvin, tolerance;
  };
  const Case cases[] = {
      {"D65", 0.3127, 0.3290, 6504, 1.0},
      {"D50", 0.3457, 0.3585, 5003, 3.0},
      {"illuminant A", 0.44757, 0.40745, 2856, 1.0},
      {"D75", 0.29902, 0.31485, 7504, 3.0},
  };
  for (const Case& c : cases) {
    const dng_temperature t(dng_xy_coord(c.x, c.y));
    EXPECT_NEAR(t.Temperature(), c.kelvin, c.tolerance) << c.name;
  }
  // Daylight lies above the Planckian locus: a positive (magenta-correcting) tint of about 10.
  EXPECT_NEAR(dng_temperature(D65_xy_coord()).Tint(), 9.8, 0.3);
  // Illuminant A lies on the locus.
  EXPECT_NEAR(dng_temperature(dng_xy_coord(0.44757, 0.40745)).Tint(), 0.0, 0.5);
}

TEST(DngColor, TemperatureAndTintRoundTrip) {
  for (double kelvin : {2000.0, 2850.0, 4000.0, 5000.0, 6500.0, 9000.0, 15000.0, 40000.0})
    for (double tint : {-60.0, -10.0, 0.0, 10.0, 60.0}) {
      const dng_xy_coord xy = dng_temperature(kelvin, tint).Get_xy_coord();
      const dng_temperature back(xy);
      EXPECT_NEAR(back.Temperature(), kelvin, kelvin * 2e-4) << kelvin << " " << tint;
      EXPECT_NEAR(back.Tint(), tint, 0.05) << kelvin << " " << tint;
    }
  // 6500 K lies between the 150 and 175 mired lines; at tint 0 it is on the locus.
  const dng_xy_coord d = dng_temperature(6500, 0).Get_xy_coord();
  EXPECT_NEAR(d.x, 0.3135, 5e-4);
  EXPECT_NEAR(d.y, 0.3237, 5e-4);
}

TEST(DngColor, TemperatureBeyondTheTable) {
  // Hotter than 10 mired ends at 100000 K, colder than 600 mired at 1666.7 K.
  EXPECT_NEAR(dng_temperature(dng_xy_coord(0.24, 0.23)).Temperature(), 100000.0, 1e-6);
  EXPECT_NEAR(dng_temperature(dng_xy_coord(0.60, 0.38)).Temperature(), 1e6 / 600, 1e-6);
  // Below 1667 K the last two rows are extended; still finite and redder.
  const dng_xy_coord cold = dng_temperature(1200, 0).Get_xy_coord();
  EXPECT_TRUE(std::isfinite(cold.x) && std::isfinite(cold.y));
  EXPECT_GT(cold.x, dng_temperature(1667, 0).Get_xy_coord().x);
  // A temperature that is not positive counts as the coldest row, never a division by 0.
  const dng_xy_coord zero = dng_temperature(0, 0).Get_xy_coord();
  EXPECT_EQ(zero, dng_temperature(1e6 / 600, 0).Get_xy_coord());
}

TEST(DngColor, BradfordAdaptation) {
  const dng_xy_coord d65 = D65_xy_coord(), d50 = D50_xy_coord();
  // The source white lands exactly on the target white.
  const dng_vector mapped = MapWhiteMatrix(d65, d50) * XYtoXYZ(d65);
  const dng_vector_3 target = XYtoXYZ(d50);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(mapped[i], target[i], 1e-12);
  // The published D65 -> D50 Bradford matrix.
  const double published[3][3] = {
      {1.0478112, 0.0228866, -0.0501270}, {0.0295424, 0.9904844, -0.0170491}, {-0.0092345, 0.0150436, 0.7521316}};
  const dng_matrix m = MapWhiteMatrix(d65, d50);
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], published[i][j], 1.5e-3) << i << j;
  // Same white: identity.
  const dng_matrix same = MapWhiteMatrix(d50, d50);
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) EXPECT_NEAR(same[i][j], i == j ? 1.0 : 0.0, 1e-12);
  // Extreme whites stay finite.
  const dng_matrix extreme = MapWhiteMatrix(dng_xy_coord(0.000001, 0.000001), dng_xy_coord(0.7, 0.29));
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(extreme[i][j]));
}

TEST(DngColor, ForwardMatrixNormalisation) {
  dng_matrix fm(3, 3);
  const double v[3][3] = {{0.7, 0.2, 0.1}, {0.3, 0.9, -0.1}, {0.0, 0.1, 0.6}};
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) fm[i][j] = v[i][j];
  const dng_matrix n = NormalizeForwardMatrix(fm);
  const dng_vector white = n * dng_vector_3(1, 1, 1);
  const dng_vector_3 pcs = PCStoXYZ();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(white[i], pcs[i], 1e-12);
  EXPECT_TRUE(NormalizeForwardMatrix(dng_matrix()).IsEmpty());
}

TEST(DngColor, ProPhoto) {
  const dng_matrix i = ProPhotoMatrixFromPCS() * ProPhotoMatrixToPCS();
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(i[r][c], r == c ? 1.0 : 0.0, 1e-12);
  // The PCS white is ProPhoto white.
  const dng_vector white = ProPhotoMatrixFromPCS() * PCStoXYZ();
  for (uint32_t r = 0; r < 3; ++r) EXPECT_NEAR(white[r], 1.0, 5e-4);  // the matrix has four decimals
}
