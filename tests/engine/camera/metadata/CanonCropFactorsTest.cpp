// Canon crop factors: the generated table and the lookup by joined, normalised name.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/camera/CamerasProfiles.h"
#include "engine/camera/metadata/CanonCropFactors.h"

using namespace xkral;

TEST(CanonCropFactors, TableHas411DistinctNamesInFourteenFactorGroups) {
  ASSERT_EQ(CanonCropFactorRowCount, 411u);
  std::set<std::string> names, normalised;
  std::map<float, int> groups;
  for (std::size_t i = 0; i < CanonCropFactorRowCount; ++i) {
    const std::string name = CanonCropFactorRows[i].name;
    EXPECT_EQ(name.rfind("Canon ", 0), 0u) << name;
    names.insert(name);
    std::string key = name;
    normalizeNameNoDashes(key);
    normalised.insert(key);
    ++groups[CanonCropFactorRows[i].factor];
  }
  EXPECT_EQ(names.size(), 411u);
  EXPECT_EQ(normalised.size(), 411u);
  const std::map<float, int> expected = {{1.0f, 14},  {1.29f, 5},  {1.61f, 82}, {1.85f, 1},  {2.7f, 5},
                                         {3.93f, 1},  {4.55f, 15}, {4.84f, 35}, {5.41f, 2},  {5.49f, 138},
                                         {6.02f, 69}, {6.44f, 31}, {7.21f, 9},  {7.61f, 4}};
  EXPECT_EQ(groups, expected);
}

TEST(CanonCropFactors, LooksUpTheJoinedNormalisedName) {
  struct Case {
    const char* make;
    const char* model;
    float factor;
  };
  const Case cases[] = {
      {"Canon", "EOS 5D Mark III", 1.0f},  // table name "EOS-5D Mark III": the hyphen goes
      {"Canon", "EOS 80D", 1.61f},
      {"Canon", "PowerShot G7 X", 2.7f},
      {"Canon", "PowerShot G1 X", 1.85f},
      {"Canon", "PowerShot G1 X Mark III", 1.61f},
      {"Canon", "EOS-1D Mark II N", 1.29f},
      {"", "Canon PowerShot S95", 4.55f},  // only the joined text counts
      {"CANON", "powershot s95", 4.55f},
      {"Canon", "PowerShot S300", 6.44f},  // listed with a trailing blank
      {"Canon", "2000", 6.44f},
      {"Canon", "PowerShot A410", 7.61f},
      {"Canon", "EOS R5", 1.0f},  // not listed
      {"Nikon", "D850", 1.0f},
      {"", "", 1.0f},
      {"Canon", "", 1.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(canonCropFactor(c.make, c.model), c.factor) << c.make << "|" << c.model;
}

TEST(CanonCropFactors, EveryTableNameFindsItsOwnFactor) {
  for (std::size_t i = 0; i < CanonCropFactorRowCount; ++i)
    EXPECT_EQ(canonCropFactor("", CanonCropFactorRows[i].name), CanonCropFactorRows[i].factor)
        << CanonCropFactorRows[i].name;
}
