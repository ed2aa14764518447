// Reading camera-profile files: the record chain and its payloads, packed and unpacked files,
// and damaged files that must be refused without reading past their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ProfileFixtures.h"
#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/camera/profile/ProfileFile.h"
#include "support/TestData.h"

using namespace profilefixtures;
using xkral::DCPData;

namespace {

class ProfileFile : public ::testing::Test {
protected:
  // Writes data unpacked under a neutral name, and packed (greedy) as ".fpmcp".
  std::string unpacked(const Bytes& data, const std::string& name = "p.bin") {
    const std::string path = dir.file(name);
    writeFile(path, data);
    return path;
  }
  std::string packed(const Bytes& data, const std::string& name = "p.fpmcp") {
    const std::string path = dir.file(name);
    writeFile(path, packedFile(uint32_t(data.size()), packGreedy(data)));
    return path;
  }
  bool read(DCPData::profile_t& p, const std::string& path) { return DCPData::read(p, path); }

  testsupport::ScratchDir dir{"profile"};
};

std::vector<float> ramp() {
  std::vector<float> s(16384);
  for (size_t i = 0; i < s.size(); ++i) s[i] = float(i) / 16382.f;
  return s;
}

void expectSameCurve(const DCPData::curve_t& a, const DCPData::curve_t& b) {
  ASSERT_EQ(a.samples.size(), b.samples.size());
  for (size_t i = 0; i < a.samples.size(); i += 97) EXPECT_EQ(a.samples[i], b.samples[i]) << i;
  EXPECT_EQ(a.kneeValue, b.kneeValue);
  EXPECT_EQ(a.endValue, b.endValue);
}

}  // namespace

TEST_F(ProfileFile, RefusedAndUnopenablePaths) {
  ProfileData d;
  const Bytes& bytes = d.bytes();
  writeFile(dir.file("x.dcp.fpmcp"), packedFile(uint32_t(bytes.size()), packLiteral(bytes)));
  DCPData::profile_t p;
  EXPECT_FALSE(read(p, dir.file("x.dcp.fpmcp")));  // ".dcp" anywhere, never opened
  EXPECT_FALSE(read(p, ""));
  EXPECT_FALSE(read(p, dir.file("missing.fpmcp")));
  EXPECT_FALSE(read(p, dir.path()));  // a folder
  EXPECT_FALSE(p.toneCurve);
  EXPECT_FALSE(p.gammaCurve);
}

TEST_F(ProfileFile, HeaderOnlyDataGetsDefaultCurves) {
  ProfileData d;
  for (const std::string& path : {unpacked(d.bytes()), packed(d.bytes())}) {
    DCPData::profile_t p;
    p.fromDng = true;
    ASSERT_TRUE(read(p, path)) << path;
    ASSERT_TRUE(p.toneCurve);
    ASSERT_TRUE(p.gammaCurve);
    EXPECT_FALSE(p.fromDng);
    expectSameCurve(*p.toneCurve, *xkral::makeProfileToneCurve(0.f));
    expectSameCurve(*p.gammaCurve, *xkral::makeGammaCurve());
    EXPECT_EQ(p.temperature1, 5000.0);
    EXPECT_TRUE(p.colorMatrix1.IsEmpty());
    EXPECT_FALSE(p.hueSatMap1);
  }
}

TEST_F(ProfileFile, UpperCaseSuffixIsReadAsUnpackedData) {
  ProfileData d;
  d.f64Record(xkral::kTagTemperature1, 2850.0);
  const Bytes& bytes = d.bytes();
  writeFile(dir.file("a.FPMCP"), bytes);
  DCPData::profile_t p;
  ASSERT_TRUE(read(p, dir.file("a.FPMCP")));
  EXPECT_EQ(p.temperature1, 2850.0);
  // The same bytes under ".fpmcp" are taken for a packed file and refused.
  writeFile(dir.file("a.fpmcp"), bytes);
  DCPData::profile_t q;
  EXPECT_FALSE(read(q, dir.file("a.fpmcp")));
}

TEST_F(ProfileFile, EmptyAndShortFilesAreRefused) {
  for (const Bytes& bytes : {Bytes{}, Bytes{'P', 'C', 'D', 'M'}, Bytes{'P', 'C', 'D', 'M', 0, 0, 0},
                             Bytes{'M', 'D', 'C', 'P', 0, 0, 0, 0}}) {
    DCPData::profile_t p;
    EXPECT_FALSE(read(p, unpacked(bytes))) << bytes.size();
    writeFile(dir.file("e.fpmcp"), bytes);
    EXPECT_FALSE(read(p, dir.file("e.fpmcp"))) << bytes.size();
  }
}

TEST_F(ProfileFile, EveryTagFillsItsMember) {
  const std::vector<double> cm1 = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.25, 0.6};
  const std::vector<double> fm = {0.6, 0.3, 0.05, 0.25, 0.8, -0.05, 0.0, 0.1, 0.7};
  const std::vector<double> rm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5};  // 3 x 4
  ProfileData d;
  d.constantCurveRecord(xkral::kTagToneCurve, 0.25f)
      .mapRecord(xkral::kTagHueSatMap1, 2, 2, 1, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4})
      .mapRecord(xkral::kTagHueSatMap2, 1, 2, 1, {5, 5, 5, 6, 6, 6})
      .mapRecord(xkral::kTagLookTable, 1, 1, 2, {7, 7, 7, 8, 8, 8})
      .curveRecord(xkral::kTagHueSatEncodeCurve, ramp())
      .constantCurveRecord(xkral::kTagHueSatDecodeCurve, 0.5f)
      .constantCurveRecord(xkral::kTagLookEncodeCurve, 0.75f)
      .constantCurveRecord(xkral::kTagLookDecodeCurve, 1.0f)
      .f64Record(xkral::kTagTemperature1, 2850.0)
      .f64Record(xkral::kTagTemperature2, 6500.0)
      .matrixRecord(xkral::kTagColorMatrix1, 3, 3, cm1)
      .matrixRecord(xkral::kTagColorMatrix2, 3, 3, fm)
      .matrixRecord(xkral::kTagForwardMatrix1, 3, 3, fm)
      .matrixRecord(xkral::kTagForwardMatrix2, 3, 3, cm1)
      .matrixRecord(xkral::kTagReductionMatrix1, 3, 4, rm)
      .matrixRecord(xkral::kTagReductionMatrix2, 1, 2, {3, 4})
      .u8Record(xkral::kTagHasColorMatrix2, 7)
      .f32Record(xkral::kTagBaselineExposureOffset, -0.5f);
  DCPData::profile_t p;
  ASSERT_TRUE(read(p, packed(d.bytes())));

  EXPECT_EQ(p.toneCurve->evaluate(0.3f), 0.25f);
  EXPECT_EQ(p.toneCurve->kneeValue, 0.25f);
  EXPECT_EQ(p.toneCurve->endValue, 0.25f);
  EXPECT_NEAR(p.hueSatEncodeCurve->evaluate(0.5f), 0.5f, 1e-4);
  EXPECT_EQ(p.hueSatDecodeCurve->evaluate(0.1f), 0.5f);
  EXPECT_EQ(p.lookEncodeCurve->evaluate(0.1f), 0.75f);
  EXPECT_EQ(p.lookDecodeCurve->evaluate(0.1f), 1.0f);

  ASSERT_TRUE(p.hueSatMap1 && p.hueSatMap2 && p.lookTable);
  EXPECT_EQ(p.hueSatMap1->hueDivisions, 2u);
  EXPECT_EQ(p.hueSatMap1->satDivisions, 2u);
  EXPECT_EQ(p.hueSatMap1->valDivisions, 1u);
  ASSERT_EQ(p.hueSatMap1->deltas.size(), 4u);
  EXPECT_EQ(p.hueSatMap1->deltas[3].valScale, 4.f);
  EXPECT_EQ(p.hueSatMap2->deltas[1].hueShift, 6.f);
  EXPECT_EQ(p.lookTable->valDivisions, 2u);
  EXPECT_EQ(p.lookTable->deltas[1].satScale, 8.f);

  EXPECT_EQ(p.temperature1, 2850.0);
  EXPECT_EQ(p.temperature2, 6500.0);
  EXPECT_EQ(p.colorMatrix1[1][1], 1.2);
  EXPECT_EQ(p.colorMatrix2[0][0], 0.6);
  EXPECT_EQ(p.forwardMatrix1[2][2], 0.7);
  EXPECT_EQ(p.forwardMatrix2[0][1], -0.1);
  ASSERT_EQ(p.reductionMatrix1.Rows(), 3u);
  ASSERT_EQ(p.reductionMatrix1.Cols(), 4u);
  EXPECT_EQ(p.reductionMatrix1[2][3], 0.5);  // values row by row
  EXPECT_EQ(p.reductionMatrix2.Rows(), 1u);
  EXPECT_EQ(p.reductionMatrix2[0][1], 4.0);
  EXPECT_TRUE(p.hasColorMatrix2);
  EXPECT_EQ(p.baselineExposureOffset, -0.5f);
  // The stored tone curve stays; the offset is only stored.
  EXPECT_EQ(p.toneCurve->evaluate(0.6f), 0.25f);
}

TEST_F(ProfileFile, ToneCurveFromTheStoredOffsetWhenNoneIsStored) {
  ProfileData d;
  d.absentRecord(xkral::kTagToneCurve).f32Record(xkral::kTagBaselineExposureOffset, -1.f);
  DCPData::profile_t p;
  ASSERT_TRUE(read(p, unpacked(d.bytes())));
  ASSERT_TRUE(p.toneCurve);
  expectSameCurve(*p.toneCurve, *xkral::makeProfileToneCurve(-1.f));
  // Darker than the curve for offset 0.
  EXPECT_LT(p.toneCurve->evaluate(0.2f), xkral::makeProfileToneCurve(0.f)->evaluate(0.2f));
}

TEST_F(ProfileFile, GammaCurveIsAlwaysSrgb) {
  ProfileData d;
  d.constantCurveRecord(xkral::kTagGammaCurve, 0.1f);
  DCPData::profile_t p;
  ASSERT_TRUE(read(p, unpacked(d.bytes())));
  EXPECT_NEAR(p.gammaCurve->evaluate(0.5f), 0.735357f, 1e-4);
  EXPECT_NEAR(p.gammaCurve->evaluate(0.0f), 0.f, 1e-7);
}

TEST_F(ProfileFile, MatrixPayloads) {
  {  // 0 columns: 8 bytes, the member stays empty; the record after it is read.
    ProfileData d;
    d.matrixRecord(xkral::kTagColorMatrix1, 3, 0, {}).f64Record(xkral::kTagTemperature1, 3000.0);
    DCPData::profile_t p;
    ASSERT_TRUE(read(p, unpacked(d.bytes())));
    EXPECT_TRUE(p.colorMatrix1.IsEmpty());
    EXPECT_EQ(p.temperature1, 3000.0);
  }
  {  // 5 rows: the kit's size error leaves the read; what came before is kept.
    ProfileData d;
    d.f64Record(xkral::kTagTemperature2, 6500.0).matrixRecord(xkral::kTagColorMatrix1, 5, 3,
                                                              std::vector<double>(15, 1.0));
    DCPData::profile_t p;
    try {
      read(p, packed(d.bytes()));
      FAIL() << "no exception";
    } catch (const xkral::dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), 100000);
    }
    EXPECT_EQ(p.temperature2, 6500.0);
  }
}

TEST_F(ProfileFile, ChainSkipsUnknownTagsGapsAndRepeats) {
  ProfileData d;
  d.record(0);
  d.u32(0xDEADBEEF);
  d.end();
  d.record(20);
  d.f64(1.0);
  d.end();
  d.record(xkral::kTagTemperature1);
  d.f64(4000.0);
  d.end(5);  // a gap after the payload
  d.f64Record(xkral::kTagTemperature1, 4500.0);
  DCPData::profile_t p;
  ASSERT_TRUE(read(p, unpacked(d.bytes())));
  EXPECT_EQ(p.temperature1, 4500.0);  // the later record wins
}

TEST_F(ProfileFile, DamagedChainsAreRefused) {
  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> cases;
  {
    ProfileData d;
    d.f64Record(xkral::kTagTemperature1, 4000.0);
    const size_t at = d.record(xkral::kTagTemperature2);
    d.f64(1.0);
    d.endWithNext(uint32_t(at));  // points at itself
    cases.push_back({"next offset at its own record", d.bytes()});
  }
  {
    ProfileData d;
    d.f64Record(xkral::kTagTemperature1, 4000.0);
    d.record(xkral::kTagTemperature2);
    d.f64(1.0);
    d.endWithNext(8);  // back to the first record
    cases.push_back({"next offset pointing backwards", d.bytes()});
  }
  {
    ProfileData d;
    d.record(xkral::kTagTemperature1);
    d.u32(0);  // 4 of the 8 bytes
    d.endWithNext(0xFFFFFFFF);
    cases.push_back({"payload past the end", d.bytes()});
  }
  {
    ProfileData d;
    d.record(xkral::kTagColorMatrix1);
    d.u32(3);
    d.u32(3);
    d.f64(1.0);
    d.endWithNext(0xFFFFFFFF);
    cases.push_back({"matrix values past the end", d.bytes()});
  }
  {
    ProfileData d;
    d.mapRecord(xkral::kTagHueSatMap1, 0x10000, 0x10000, 1, {1, 2, 3});  // 2^32 entries
    cases.push_back({"map count overflowing 32 bits", d.bytes()});
  }
  {
    ProfileData d;
    d.mapRecord(xkral::kTagLookTable, 0x80000000u, 2, 1, {});
    cases.push_back({"map division count above 2^31", d.bytes()});
  }
  {
    ProfileData d;
    d.mapRecord(xkral::kTagHueSatMap2, 90, 30, 30, {1, 2, 3});
    cases.push_back({"map larger than the data", d.bytes()});
  }
  {
    ProfileData d;
    d.record(xkral::kTagToneCurve);
    d.byte(1);
    for (int i = 0; i < 100; ++i) d.f32(0.f);
    d.endWithNext(0xFFFFFFFF);
    cases.push_back({"curve payload cut short", d.bytes()});
  }
  for (const Case& c : cases) {
    DCPData::profile_t p;
    EXPECT_FALSE(read(p, unpacked(c.data))) << c.name;
    DCPData::profile_t q;
    EXPECT_FALSE(read(q, packed(c.data))) << c.name;
  }
}

TEST_F(ProfileFile, OffsetAtOrBeyondTheEndEndsTheChain) {
  ProfileData d;
  d.record(xkral::kTagTemperature1);
  d.f64(3100.0);
  d.endWithNext(0xFFFFFFF0);
  DCPData::profile_t p;
  ASSERT_TRUE(read(p, unpacked(d.bytes())));
  EXPECT_EQ(p.temperature1, 3100.0);
}

// A next offset of 0 closes the chain: the records up to it are kept, packed or not, and a
// record behind it is never reached.
TEST_F(ProfileFile, ZeroNextOffsetEndsTheChainAndKeepsWhatWasRead) {
  const std::vector<double> matrix{0.9, -0.2, 0.1, -0.4, 1.3, 0.1, 0.0, 0.2, 0.6};
  for (const bool trailing : {false, true}) {
    SCOPED_TRACE(trailing ? "a record behind the end" : "last record");
    ProfileData d;
    d.f64Record(xkral::kTagTemperature1, 2856.0).f64Record(xkral::kTagTemperature2, 6504.0);
    d.record(xkral::kTagColorMatrix1);
    d.u32(3);
    d.u32(3);
    for (double v : matrix) d.f64(v);
    d.endWithNext(0);
    if (trailing) d.f64Record(xkral::kTagTemperature1, 1.0);
    for (const bool isPacked : {false, true}) {
      DCPData::profile_t p;
      ASSERT_TRUE(read(p, isPacked ? packed(d.bytes()) : unpacked(d.bytes()))) << isPacked;
      EXPECT_EQ(p.temperature1, 2856.0);
      EXPECT_EQ(p.temperature2, 6504.0);
      ASSERT_EQ(p.colorMatrix1.Rows(), 3u);
      ASSERT_EQ(p.colorMatrix1.Cols(), 3u);
      EXPECT_EQ(p.colorMatrix1[1][1], 1.3);
      EXPECT_EQ(p.colorMatrix1[2][2], 0.6);
      EXPECT_TRUE(p.toneCurve && p.gammaCurve);  // completed like any other profile
    }
  }
}

TEST_F(ProfileFile, PackedFileWithImpossibleLengthIsRefused) {
  ProfileData d;
  d.f64Record(xkral::kTagTemperature1, 3100.0);
  const Bytes& data = d.bytes();
  const Bytes stream = packLiteral(data);
  struct Case {
    const char* name;
    uint32_t declared;
  };
  for (const Case& c : {Case{"longer than the stream yields", uint32_t(data.size() + 1)},
                        Case{"larger than any stream of its size could yield", 0x7FFFFFFF},
                        Case{"above the size limit", 0xFFFFFFFF}}) {
    writeFile(dir.file("l.fpmcp"), packedFile(c.declared, stream));
    DCPData::profile_t p;
    EXPECT_FALSE(read(p, dir.file("l.fpmcp"))) << c.name;
  }
  // A shorter declared length cuts the data: the record is lost, the header stays.
  writeFile(dir.file("s.fpmcp"), packedFile(8, stream));
  DCPData::profile_t p;
  ASSERT_TRUE(read(p, dir.file("s.fpmcp")));
  EXPECT_EQ(p.temperature1, 5000.0);
}

TEST_F(ProfileFile, EveryTruncationOfAPackedFileIsRefused) {
  ProfileData d;
  d.f64Record(xkral::kTagTemperature1, 2850.0)
      .matrixRecord(xkral::kTagColorMatrix1, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})
      .mapRecord(xkral::kTagHueSatMap1, 2, 1, 1, {1, 2, 3, 4, 5, 6})
      .constantCurveRecord(xkral::kTagLookEncodeCurve, 0.5f);
  const Bytes& data = d.bytes();
  const Bytes file = packedFile(uint32_t(data.size()), packGreedy(data));
  for (size_t len = 0; len < file.size(); ++len) {
    writeFile(dir.file("t.fpmcp"), Bytes(file.begin(), file.begin() + long(len)));
    DCPData::profile_t p;
    EXPECT_FALSE(read(p, dir.file("t.fpmcp"))) << len;
  }
  writeFile(dir.file("t.fpmcp"), file);
  DCPData::profile_t p;
  ASSERT_TRUE(read(p, dir.file("t.fpmcp")));
  EXPECT_EQ(p.lookEncodeCurve->evaluate(0.2f), 0.5f);
}

TEST_F(ProfileFile, EveryTruncationOfUnpackedDataIsRefused) {
  ProfileData d;
  d.matrixRecord(xkral::kTagForwardMatrix1, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})
      .mapRecord(xkral::kTagLookTable, 2, 1, 1, {1, 2, 3, 4, 5, 6})
      .f32Record(xkral::kTagBaselineExposureOffset, 0.5f);
  const Bytes& data = d.bytes();
  // Cuts inside a record's payload fail; cuts between records end the chain early.
  const std::vector<size_t> recordStarts = {8, 8 + 5 + 8 + 72, 8 + 5 + 8 + 72 + 5 + 1 + 12 + 24};
  for (size_t len = 8; len < data.size(); ++len) {
    DCPData::profile_t p;
    const bool boundary = std::find(recordStarts.begin(), recordStarts.end(), len) != recordStarts.end();
    EXPECT_EQ(read(p, unpacked(Bytes(data.begin(), data.begin() + long(len)))), boundary) << len;
  }
}

TEST_F(ProfileFile, FuzzSeedsAreWellFormedProfiles) {
  const std::string seeds = std::string(VEXEL_SOURCE_DIR) + "/tests/fuzz/seeds/packed_profile/";
  for (const char* name : {"header_only.fpmcp", "two_illuminants.fpmcp", "two_illuminants_literal.fpmcp",
                           "curve.fpmcp", "table.fpmcp"}) {
    DCPData::profile_t p;
    EXPECT_TRUE(read(p, seeds + name)) << name;
  }
}
