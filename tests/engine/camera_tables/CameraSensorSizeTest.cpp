// The built-in sensor-size table: shape, and exact make and model lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/camera_tables/CameraSensorSize.h"

using namespace xkral;

// Checks a fixed list of widths and heights by make and model, first as a whole and then through
// findCameraSensorSize. One walk over the rows gathers the groups, repeats and extremes, which are
// compared at the end. The look-ups then expect either a pointer to the matching row or null.
TEST(CameraSensorSize, TableShape) {
  ASSERT_EQ(CameraSensorSizeTable.size(), 274u);
  // Rows stand grouped by make, in this order and these numbers.
  const std::vector<std::pair<std::string, size_t>> makes = {
      {"Canon", 79}, {"Fujifilm", 40}, {"Kodak", 1}, {"Leica", 5},      {"Panasonic", 37}, {"Sony", 36},
      {"Minolta", 1}, {"Olympus", 12}, {"DJI", 2},  {"Hasselblad", 5}, {"Nikon", 46},     {"Pentax", 5},
      {"Epson", 1},  {"Apple", 2},     {"DxO", 1},  {"Leaf", 1}};
  std::vector<std::pair<std::string, size_t>> groups;
  std::set<std::pair<std::string, std::string>> pairs;
  uint64_t minSide = UINT64_MAX, maxSide = 0;
  int square = 0;
  for (const CameraSensorSize& row : CameraSensorSizeTable) {
    // A group opens whenever the make differs from that of the row before. A make split over two
    // places would give two entries and fail, even with the total still at 274.
    if (groups.empty() || groups.back().first != row.make) groups.push_back({row.make, 0});
    ++groups.back().second;
    // A repeated make and model would leave a look-up with two possible rows.
    EXPECT_TRUE(pairs.insert({row.make, row.model}).second) << row.make << " " << row.model;
    EXPECT_GE(row.width, row.height) << row.model;
    square += row.width == row.height;
    // Since width is never below height, the smallest side must be a height and the largest a
    // width.
    minSide = std::min(minSide, row.height);
    maxSide = std::max(maxSide, row.width);
  }
  EXPECT_EQ(groups, makes);
  // The square one is the Hasselblad CFV, 4080 by 4080, looked up below.
  EXPECT_EQ(square, 1);
  EXPECT_EQ(minSide, 1024u);
  EXPECT_EQ(maxSide, 10328u);
  EXPECT_EQ(CameraSensorSizeTable.front().model, "EOS 500D");
  EXPECT_EQ(CameraSensorSizeTable.back().model, "Credo 80");
}

TEST(CameraSensorSize, ExactLookups) {
  struct Case {
    const char* make;
    const char* model;
    uint64_t width, height;  // 0 x 0: no row
  };
  const Case cases[] = {
      {"Canon", "EOS 5D Mark III", 5760, 3840},
      {"Nikon", "D850", 8256, 5504},
      {"Fujifilm", "FinePix X10", 2816, 2116},
      {"Hasselblad", "CFV", 4080, 4080},
      {"Nikon", "D1X", 4011, 2613},
      {"Kodak", "DCS Pro SLR/n", 4500, 3000},
      {"Hasselblad", "CW/ELX/ELD", 5440, 4080},
      {"Leica", "X VARIO (Typ 107)", 4928, 3264},
      {"Panasonic", "DMC-G80", 4592, 3448},
      {"Apple", "iPhone", 4032, 3024},
      {"Apple", "iPhone 7", 4032, 3024},
      {"Canon", "EOS 1D Mark II  N", 3504, 2336},
      {"Canon", "PowerShot Pro70", 1536, 1024},
      {"Leaf", "Credo 80", 10328, 7760},
      // Byte for byte only: case, blanks, aliases and other makes find nothing.
      {"Canon", "EOS 1D Mark II N", 0, 0},
      {"Canon", "EOS 5D MARK III", 0, 0},
      {"canon", "EOS 5D Mark III", 0, 0},
      {"Canon", " EOS 5D Mark III", 0, 0},
      {"Canon", "EOS 5D Mark III ", 0, 0},
      {"Canon", "EOS Rebel T2i", 0, 0},
      {"Canon", "EOS Kiss X4", 0, 0},
      {"Panasonic", "DMC-G85", 0, 0},
      {"Panasonic", "DMC-G81", 0, 0},
      {"Apple", "iPhone 8", 0, 0},
      {"Nikon", "EOS 5D Mark III", 0, 0},
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    const CameraSensorSize* row = findCameraSensorSize(c.make, c.model);
    SCOPED_TRACE(std::string(c.make) + " | " + c.model);
    // Zero can mark a missing row because the smallest side in the table is 1024.
    if (c.width == 0) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    // Stops before a null row is dereferenced; the trace above names the case.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->width, c.width);
    EXPECT_EQ(row->height, c.height);
  }
}
