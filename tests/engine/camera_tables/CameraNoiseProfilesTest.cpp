// The built-in noise-profile table: keys, counts, the rows quoted for reference, channel gaps
// and value ranges of the measurements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "engine/camera/CamerasProfiles.h"
#include "engine/camera_tables/CameraNoiseProfiles.h"

using namespace xkral;

namespace {

// Pins down a table of camera noise measurements, keyed by camera name and then by ISO, with six
// floats in each row. The list below fixes the names and their order; the tests after it fix the
// row counts and ISO values, some sample rows, the rounding of the numbers, and where zeros and
// negatives stand. rowsOf fetches one camera, and sameFloat compares a stored float with decimal
// text by its bits, so a changed digit fails instead of slipping through a tolerance. The table is
// only read here, so the tests need no set order.
const char* const kKeys[] = {
    "Canon EOS 1000D", "Canon EOS 100D", "Canon EOS 1100D", "Canon EOS 1200D", "Canon EOS 1300D",
    "Canon EOS 200D", "Canon EOS 20D", "Canon EOS 30D", "Canon EOS 350D", "Canon EOS 400D", "Canon EOS 40D",
    "Canon EOS 450D", "Canon EOS 500D", "Canon EOS 50D", "Canon EOS 550D", "Canon EOS 5D",
    "Canon EOS 5D Mark II", "Canon EOS 5D Mark III", "Canon EOS 5D Mark IV", "Canon EOS 5DS",
    "Canon EOS 5DS R", "Canon EOS 600D", "Canon EOS 60D", "Canon EOS 650D", "Canon EOS 6D",
    "Canon EOS 6D Mark II", "Canon EOS 700D", "Canon EOS 70D", "Canon EOS 750D", "Canon EOS 760D",
    "Canon EOS 77D", "Canon EOS 7D", "Canon EOS 7D Mark II", "Canon EOS 80D", "Canon EOS M", "Canon EOS M100",
    "Canon EOS M3", "Canon EOS M5", "Canon EOS M6", "Canon EOS-1D Mark II", "Canon EOS-1D Mark III",
    "Canon EOS-1D Mark IV", "Canon EOS-1D X", "Canon EOS-1Ds Mark II", "Canon PowerShot G1 X Mark II",
    "Canon PowerShot G1 X Mark III", "Canon PowerShot G10", "Canon PowerShot G11", "Canon PowerShot G12",
    "Canon PowerShot G15", "Canon PowerShot G16", "Canon PowerShot G3 X", "Canon PowerShot G7 X",
    "Canon PowerShot G7 X Mark II", "Canon PowerShot G9", "Canon PowerShot G9 X",
    "Canon PowerShot G9 X Mark II", "Canon PowerShot S100", "Canon PowerShot S120", "Canon PowerShot S90",
    "Canon PowerShot S95", "Canon PowerShot SX100 IS", "Canon PowerShot SX50 HS", "Canon PowerShot SX510 HS",
    "Canon PowerShot SX60 HS", "Fujifilm FinePix HS50EXR", "Fujifilm FinePix X10", "Fujifilm FinePix X100",
    "Fujifilm X-E1", "Fujifilm X-E2", "Fujifilm X-M1", "Fujifilm X-Pro1", "Fujifilm X-Pro2", "Fujifilm X-T1",
    "Fujifilm X-T10", "Fujifilm X-T2", "Fujifilm X-T20", "Fujifilm X100F", "Fujifilm X100S", "Fujifilm X100T",
    "Fujifilm X20", "Fujifilm X30", "Fujifilm X70", "LGE Nexus 5", "LGE Nexus 5X", "Leica X2",
    "Minolta Dynax 5D", "Nikon 1 J1", "Nikon 1 J2", "Nikon 1 J5", "Nikon 1 S1", "Nikon 1 V1", "Nikon 1 V2",
    "Nikon 1 V3", "Nikon Coolpix A", "Nikon Coolpix P330", "Nikon Coolpix P7100", "Nikon Coolpix P7700",
    "Nikon D200", "Nikon D2X", "Nikon D300", "Nikon D3000", "Nikon D300S", "Nikon D3100", "Nikon D3200",
    "Nikon D3300", "Nikon D3400", "Nikon D4", "Nikon D40", "Nikon D5", "Nikon D50", "Nikon D500",
    "Nikon D5000", "Nikon D5100", "Nikon D5200", "Nikon D5300", "Nikon D5500", "Nikon D60", "Nikon D600",
    "Nikon D610", "Nikon D700", "Nikon D7000", "Nikon D7100", "Nikon D7200", "Nikon D750", "Nikon D7500",
    "Nikon D80", "Nikon D800", "Nikon D800E", "Nikon D810", "Nikon D850", "Nikon D90", "Olympus E-1",
    "Olympus E-3", "Olympus E-30", "Olympus E-400", "Olympus E-420", "Olympus E-520", "Olympus E-600",
    "Olympus E-620", "Olympus E-M1", "Olympus E-M10", "Olympus E-M10 Mark II", "Olympus E-M1MarkII",
    "Olympus E-M5", "Olympus E-M5 Mark II", "Olympus E-P2", "Olympus E-P3", "Olympus E-P5", "Olympus E-PL1",
    "Olympus E-PL2", "Olympus E-PL3", "Olympus E-PL5", "Olympus E-PL6", "Olympus E-PL7", "Olympus E-PM1",
    "Olympus E-PM2", "Olympus PEN-F", "Olympus TG-4", "Olympus XZ-1", "Olympus XZ-2", "Panasonic DC-G9",
    "Panasonic DMC-FZ1000", "Panasonic DMC-FZ18", "Panasonic DMC-FZ200", "Panasonic DMC-FZ300",
    "Panasonic DMC-G10", "Panasonic DMC-G2", "Panasonic DMC-G3", "Panasonic DMC-G5", "Panasonic DMC-G6",
    "Panasonic DMC-G7", "Panasonic DMC-G8", "Panasonic DMC-GF1", "Panasonic DMC-GF3", "Panasonic DMC-GF6",
    "Panasonic DMC-GF7", "Panasonic DMC-GH2", "Panasonic DMC-GH3", "Panasonic DMC-GH4", "Panasonic DMC-GM1",
    "Panasonic DMC-GM5", "Panasonic DMC-GX1", "Panasonic DMC-GX7", "Panasonic DMC-GX8", "Panasonic DMC-GX85",
    "Panasonic DMC-LF1", "Panasonic DMC-LX100", "Panasonic DMC-LX15", "Panasonic DMC-LX5",
    "Panasonic DMC-LX7", "Panasonic DMC-TZ100", "Panasonic DMC-TZ71", "Pentax *ist DL", "Pentax K-1",
    "Pentax K-3", "Pentax K-3 II", "Pentax K-30", "Pentax K-5", "Pentax K-5 II", "Pentax K-5 II s",
    "Pentax K-50", "Pentax K-7", "Pentax K-70", "Pentax K-S1", "Pentax K-S2", "Pentax K-m", "Pentax K-r",
    "Pentax K-x", "Pentax K100D", "Pentax K100D Super", "Pentax K10D", "Pentax K110D", "Pentax K200D",
    "Pentax K20D", "Ricoh GR", "Samsung NX10", "Samsung NX100", "Samsung WB2000", "Sony DSC-RX1",
    "Sony DSC-RX10", "Sony DSC-RX100", "Sony DSC-RX100M2", "Sony DSC-RX100M3", "Sony DSC-RX100M4",
    "Sony DSC-RX100M5", "Sony DSC-RX10M2", "Sony DSLR-A200", "Sony DSLR-A230", "Sony DSLR-A350",
    "Sony DSLR-A550", "Sony DSLR-A580", "Sony DSLR-A700", "Sony DSLR-A850", "Sony DSLR-A900", "Sony ILCA-68",
    "Sony ILCA-77M2", "Sony ILCE-5000", "Sony ILCE-5100", "Sony ILCE-6000", "Sony ILCE-6300",
    "Sony ILCE-6500", "Sony ILCE-7", "Sony ILCE-7M2", "Sony ILCE-7M3", "Sony ILCE-7R", "Sony ILCE-7RM2",
    "Sony ILCE-7RM3", "Sony ILCE-7S", "Sony NEX-3", "Sony NEX-5", "Sony NEX-5N", "Sony NEX-5R", "Sony NEX-6",
    "Sony NEX-7", "Sony NEX-C3", "Sony SLT-A37", "Sony SLT-A55", "Sony SLT-A57", "Sony SLT-A58",
    "Sony SLT-A65", "Sony SLT-A77", "Sony SLT-A99", "YI TECHNOLOGY M1",
};

// A missing key records a failure and gives back an empty map, in which a search for an ISO simply
// finds nothing. The map is static because the function returns a reference, which must outlive
// the call. EXPECT is used since the ASSERT macros return without a value and so fit only void
// functions.
const CameraNoiseRows& rowsOf(const std::string& key) {
  const auto it = CameraNoiseProfiles.find(key);
  EXPECT_NE(it, CameraNoiseProfiles.end()) << key;
  static const CameraNoiseRows none;
  return it == CameraNoiseProfiles.end() ? none : it->second;
}

// Copying the bytes reads the representation without breaking the aliasing rules. Unlike ==, a
// comparison of the bits tells 0.0 from -0.0 and finds a NaN equal to an identical NaN.
std::uint32_t bitsOf(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The stored float equals, bit for bit, the float of the text as the table is quoted.
::testing::AssertionResult sameFloat(float stored, const char* quoted) {
  // strtof rounds the text straight to float; a detour through double would round twice and could
  // end on a neighbouring float.
  const float expected = std::strtof(quoted, nullptr);
  if (bitsOf(stored) == bitsOf(expected)) return ::testing::AssertionSuccess();
  char text[32];
  // Nine significant digits tell any two floats apart, so the message shows a difference even when
  // only the last bit is wrong. The longest such text, like -1.23456789e-38, has 15 characters and
  // fits the buffer.
  std::snprintf(text, sizeof text, "%.9g", double(stored));
  return ::testing::AssertionFailure() << "stored " << text << ", quoted " << quoted;
}

// normalizeName changes its argument in place. Taking the string by value leaves the table's key
// untouched and lets the result be used within an expression.
std::string normalised(std::string s) {
  normalizeName(s);
  return s;
}

}  // namespace

TEST(CameraNoiseProfiles, KeysAndCounts) {
  std::vector<std::string> keys;
  size_t rows = 0;
  for (const auto& [key, camera] : CameraNoiseProfiles) {
    keys.push_back(key);
    rows += camera.size();
  }
  // Comparing whole vectors checks the order as well as the names. A new camera must therefore go
  // into kKeys at its sorted place, and both totals below must grow with it.
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));
  EXPECT_EQ(keys.size(), 264u);
  EXPECT_EQ(rows, 4028u);
  EXPECT_EQ(keys.front(), "Canon EOS 1000D");
  EXPECT_EQ(keys.back(), "YI TECHNOLOGY M1");

  // Byte order: blank before hyphen, digits before capitals, capitals before small letters.
  const auto before = [&](const char* a, const char* b) {
    // Iterators into one vector compare by position. A name that is not found gives end(), which
    // lies behind every real position; the list comparison above has already settled which names
    // are present.
    return std::find(keys.begin(), keys.end(), a) < std::find(keys.begin(), keys.end(), b);
  };
  // The three pairs part at their first differing byte: blank 0x20 against hyphen 0x2D, then S
  // 0x53 against m 0x6D, then G 0x47 against e 0x65. A sort that ignored case would turn the last
  // two round.
  EXPECT_TRUE(before("Canon EOS M6", "Canon EOS-1D Mark II"));
  EXPECT_TRUE(before("Pentax K-S2", "Pentax K-m"));
  EXPECT_TRUE(before("LGE Nexus 5X", "Leica X2"));

  // Normalised keys are unique; a photo's make and model in other capitals and blanks meet them.
  std::set<std::string> seen;
  // insert reports false when the normalised form is already there. Two keys falling together
  // would leave a search by normalised name with no single answer.
  for (const auto& k : keys) EXPECT_TRUE(seen.insert(normalised(k)).second) << k;
  EXPECT_EQ(normalised("PENTAX *ist DL"), normalised("Pentax *ist DL"));
  EXPECT_EQ(normalised("OLYMPUS E-M1MarkII"), normalised("Olympus E-M1MarkII"));
  // The table writes this key without the blanks that its neighbour E-M10 Mark II has, so the
  // match depends on blanks not counting, not on capitals alone.
  EXPECT_EQ(normalised("OLYMPUS E-M1 Mark II"), normalised("Olympus E-M1MarkII"));
}

TEST(CameraNoiseProfiles, RowsPerCameraAndIsoKeys) {
  // The smallest count starts at the largest size_t, so that the first camera replaces it whatever
  // its number of rows.
  size_t most = 0, fewest = SIZE_MAX;
  std::set<int32_t> isos, lowest;
  for (const auto& [key, camera] : CameraNoiseProfiles) {
    most = std::max(most, camera.size());
    fewest = std::min(fewest, camera.size());
    // Rows are ordered by ISO, so begin() is the lowest speed and rbegin() the highest. Both need
    // a camera with at least one row.
    lowest.insert(camera.begin()->first);
    EXPECT_GE(camera.rbegin()->first, 800) << key;
    for (const auto& [iso, c] : camera) {
      isos.insert(iso);
      // This is the check that catches a NaN. In the range test below std::min and std::max would
      // keep their former value when given one, and it would pass there as an ordinary value that
      // is not zero.
      for (float v : c.values) EXPECT_TRUE(std::isfinite(v)) << key << " " << iso;
    }
  }
  EXPECT_EQ(most, 38u);
  EXPECT_EQ(fewest, 4u);
  // Sets drop repeats, so this holds the distinct starting speeds and not one entry for each
  // camera. Likewise, a speed new to the table must be added to the next list even if a single
  // camera uses it.
  EXPECT_EQ(lowest, (std::set<int32_t>{31, 50, 60, 64, 80, 100, 125, 160, 200}));
  EXPECT_EQ(isos, (std::set<int32_t>{31, 40, 50, 60, 63, 64, 79, 80, 100, 125, 126, 140, 159, 160, 200, 250,
                                     280, 320, 400, 500, 560, 640, 800, 1000, 1100, 1250, 1600, 2000, 2200,
                                     2500, 3200, 4000, 4032, 4500, 5000, 5080, 6400, 8000, 8063, 9000, 9051,
                                     10000, 10159, 12500, 12800, 16000, 16127, 18000, 20000, 20319, 25600,
                                     32000, 36000, 40000, 51200, 64000, 64508, 80000, 81200, 81275, 101597,
                                     102400, 128000, 160000, 204800, 256000, 409600, 819200, 1638400}));
  // The uneven speeds belong to Nikon cameras only.
  for (int32_t odd : {126, 159, 4032, 5080, 8063, 9051, 10159, 16127, 20319, 64508, 81275, 101597})
    for (const auto& [key, camera] : CameraNoiseProfiles)
      EXPECT_TRUE(!camera.count(odd) || key.rfind("Nikon ", 0) == 0) << key << " " << odd;

  // Puts names to the extremes found above: the camera with 38 rows, which also reaches the top
  // speed of 1638400, two of those with 4 rows, and two that start at 31.
  const CameraNoiseRows& d7500 = rowsOf("Nikon D7500");
  EXPECT_EQ(d7500.size(), 38u);
  EXPECT_EQ(d7500.begin()->first, 50);
  EXPECT_EQ(d7500.rbegin()->first, 1638400);
  EXPECT_EQ(rowsOf("Olympus E-1").size(), 4u);
  EXPECT_EQ(rowsOf("Nikon D50").size(), 4u);
  EXPECT_EQ(rowsOf("Nikon D810").begin()->first, 31);
  EXPECT_EQ(rowsOf("Nikon D850").begin()->first, 31);
}

// The reference rows: each stored value is the float of the quoted text, bit for bit.
TEST(CameraNoiseProfiles, QuotedRows) {
  struct Row {
    const char* key;
    int32_t iso;
    // Kept as text so that sameFloat can convert it and quote it in a failure. Entries i and i + 3
    // belong to the same channel, which is why the zeros in the rows below come in such pairs.
    const char* values[6];
  };
  // The sample takes in the edges of the table. The rows of the D7500 at 1638400 and the D5100 at
  // 25600 hold all six maxima of the range test and the minima of values 2, 3 and 5; others show a
  // missing channel 1, a missing channel 3, or both.
  const Row rows[] = {
      {"Canon EOS 1000D", 100, {"4.71791e-06", "2.55151e-06", "5.58581e-06", "3.86212e-08", "2.94327e-08", "3.88396e-08"}},
      {"Canon EOS 1000D", 1600, {"5.77366e-05", "3.01911e-05", "6.72931e-05", "3.2918e-07", "2.29872e-07", "3.29173e-07"}},
      {"Nikon D810", 31, {"1.91419e-06", "1.04305e-06", "1.65267e-06", "-1.83694e-09", "-1.38797e-09", "1.30123e-09"}},
      {"Nikon D7500", 1638400, {"0.0335151", "0.0421592", "0.0224355", "0.00106061", "-0.000605176", "0.00157024"}},
      {"Nikon D5100", 25600, {"0.0593756", "-0.0139091", "-0.00793148", "0.00162591", "0.0118276", "0.0122968"}},
      {"Sony SLT-A99", 50, {"3.63717e-06", "1.44492e-06", "2.0063e-06", "-7.56829e-10", "-4.02744e-08", "-4.89028e-09"}},
      {"Canon EOS 400D", 100, {"3.74939e-06", "3.43152e-06", "0", "-1.30491e-08", "-1.47261e-07", "0"}},
      {"Panasonic DMC-G3", 160, {"0", "7.23504e-06", "1.08791e-05", "0", "-3.85335e-08", "-1.31006e-08"}},
      {"Panasonic DMC-GX1", 160, {"0", "7.72224e-06", "0", "0", "-6.88877e-08", "0"}},
      {"Panasonic DMC-GX1", 500, {"7.25701e-05", "2.21989e-05", "4.96628e-05", "-2.37989e-06", "-7.37582e-07", "-9.30612e-07"}},
      {"YI TECHNOLOGY M1", 100, {"1.31293e-05", "5.43564e-06", "1.07279e-05", "-9.49302e-09", "-6.70402e-09", "2.46816e-08"}},
  };
  for (const Row& r : rows) {
    const CameraNoiseRows& camera = rowsOf(r.key);
    const auto it = camera.find(r.iso);
    // ASSERT, because the iterator is dereferenced next; a missing ISO ends the test here.
    ASSERT_NE(it, camera.end()) << r.key << " " << r.iso;
    for (int i = 0; i < 6; ++i)
      EXPECT_TRUE(sameFloat(it->second.values[i], r.values[i])) << r.key << " ISO " << r.iso << " value " << i + 1;
  }
}

// Every value of the table is held at the precision it is quoted with: six significant digits.
TEST(CameraNoiseProfiles, EveryValueRoundedToSixDigits) {
  int off = 0;
  for (const auto& [key, camera] : CameraNoiseProfiles)
    for (const auto& [iso, c] : camera)
      for (float v : c.values) {
        char text[32];
        // %g prints six significant digits. A float made from a six-digit decimal prints as that
        // decimal and reads back to the same bits, while one with more digits does not: 0.1234567
        // prints as 0.123457, which is another float.
        std::snprintf(text, sizeof text, "%g", double(v));
        // The left side must come first, so that only mismatches are counted. Messages stop after
        // five but the count goes on: twelve bad values give five messages and a final total of
        // 12.
        if (!sameFloat(v, text) && ++off <= 5) ADD_FAILURE() << key << " ISO " << iso << ": " << sameFloat(v, text).message();
      }
  EXPECT_EQ(off, 0);
}

// Works out from the camera and the ISO which values should be 0, compares that with each row, and
// on the same walk gathers the minimum, maximum and number of negatives for each of the six
// positions.
TEST(CameraNoiseProfiles, ChannelGapsAndRanges) {
  // These cameras lack channel 3 in all their rows. The names are compared as exact keys, so the
  // spelling must be that of kKeys.
  const std::set<std::string> noChannel3 = {
      "Canon EOS 400D", "Canon EOS 500D", "Nikon D7000",     "Nikon D800E",    "Olympus E-3",  "Olympus XZ-1",
      "Panasonic DMC-G2", "Panasonic DMC-G5", "Pentax K-7", "Sony DSC-RX100", "Sony DSLR-A200"};
  // The only speeds at which this camera has all its channels. It has 20 rows, so the other 15
  // must show the gap, which is the number checked after the loop.
  const std::set<int32_t> gx1Whole = {500, 640, 800, 1000, 1250};
  int gx1Gaps = 0;
  float lo[6], hi[6];
  int negative[6] = {};
  // Starting at plus and minus infinity lets the first value read replace both bounds.
  std::fill(std::begin(lo), std::end(lo), INFINITY);
  std::fill(std::begin(hi), std::end(hi), -INFINITY);
  for (const auto& [key, camera] : CameraNoiseProfiles)
    for (const auto& [iso, c] : camera) {
      // Which values may be 0 in this row: none, channel 3, channel 1, or channels 1 and 3.
      bool zero1 = false, zero3 = false;
      if (noChannel3.count(key)) zero3 = true;
      if (key == "Panasonic DMC-G3") zero1 = true;
      if (key == "Panasonic DMC-GX1" && !gx1Whole.count(iso)) {
        zero1 = zero3 = true;
        ++gx1Gaps;
      }
      // Spreads the two flags over both halves of the row; channel 2 is never missing. For the GX1
      // at ISO 160 this gives zeros at values 1, 3, 4 and 6, as in its quoted row.
      const bool zero[6] = {zero1, false, zero3, zero1, false, zero3};
      for (int i = 0; i < 6; ++i) {
        const float v = c.values[i];
        // Works both ways: a measurement where a gap belongs fails, and so does a 0 where a
        // measurement belongs.
        EXPECT_EQ(v == 0.0f, zero[i]) << key << " ISO " << iso << " value " << i + 1;
        lo[i] = std::min(lo[i], v);
        hi[i] = std::max(hi[i], v);
        negative[i] += v < 0.0f;
      }
    }
  EXPECT_EQ(rowsOf("Panasonic DMC-GX1").size(), 20u);
  EXPECT_EQ(gx1Gaps, 15);

  // The 0 for value 1 comes from the gaps of the G3 and GX1 and agrees with its count of no
  // negatives: each measured value 1 is above zero.
  const char* const low[6] = {"0", "-0.0139091", "-0.00793148", "-4.98813e-05", "-0.000605176", "-2.67662e-05"};
  const char* const high[6] = {"0.0593756", "0.0421592", "0.0224355", "0.00162591", "0.0118276", "0.0122968"};
  // Value 2 is negative just once, so that row is the one holding its minimum, -0.0139091. Values
  // 4 to 6 are negative in hundreds of the 4028 rows, so code using them must not take them to be
  // positive.
  const int negatives[6] = {0, 1, 24, 626, 720, 420};
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(sameFloat(lo[i], low[i])) << "value " << i + 1;
    EXPECT_TRUE(sameFloat(hi[i], high[i])) << "value " << i + 1;
    EXPECT_EQ(negative[i], negatives[i]) << "value " << i + 1;
  }
}
