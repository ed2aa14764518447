// Writes the seed files of fuzz_packed_profile into the folder given as the only argument:
//   g++ -std=c++17 -I. -Itests/engine/camera/profile tests/fuzz/make_packed_profile_seeds.cpp -o /tmp/seeds
//   /tmp/seeds tests/fuzz/seeds/packed_profile
// (test_engine_camera_profile checks that every seed reads as a profile).
#include "engine/camera/profile/ProfileFile.h"
#include "ProfileFixtures.h"
using namespace profilefixtures;
int main(int, char** argv) {
  std::string dir = argv[1];
  { ProfileData d; writeFile(dir + "/header_only.fpmcp", packedFile(uint32_t(d.bytes().size()), packLiteral(d.bytes()))); }
  {
    ProfileData d;
    d.f64Record(xkral::kTagTemperature1, 2850.0).f64Record(xkral::kTagTemperature2, 6500.0)
        .matrixRecord(xkral::kTagColorMatrix1, 3, 3, {0.82, -0.2, -0.095, -0.36, 1.16, 0.22, -0.06, 0.15, 0.7})
        .matrixRecord(xkral::kTagColorMatrix2, 3, 3, {0.66, -0.1, -0.085, -0.42, 1.21, 0.235, -0.08, 0.19, 0.59})
        .matrixRecord(xkral::kTagForwardMatrix1, 3, 3, {0.67, 0.19, 0.1, 0.25, 0.84, -0.09, 0.03, -0.16, 0.96})
        .mapRecord(xkral::kTagHueSatMap1, 2, 2, 1, {1, 1, 1, 2, 1, 1, 3, 1, 1, 4, 1, 1})
        .mapRecord(xkral::kTagHueSatMap2, 2, 2, 1, {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1})
        .u8Record(xkral::kTagHasColorMatrix2, 1).f32Record(xkral::kTagBaselineExposureOffset, -0.25f);
    d.record(30);
    d.f64(0);
    d.end(3);
    const Bytes& b = d.bytes();
    writeFile(dir + "/two_illuminants.fpmcp", packedFile(uint32_t(b.size()), packGreedy(b)));
    writeFile(dir + "/two_illuminants_literal.fpmcp", packedFile(uint32_t(b.size()), packLiteral(b)));
  }
  {
    ProfileData d;
    d.constantCurveRecord(xkral::kTagLookEncodeCurve, 0.5f).absentRecord(xkral::kTagToneCurve)
        .matrixRecord(xkral::kTagColorMatrix1, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    const Bytes& b = d.bytes();
    writeFile(dir + "/curve.fpmcp", packedFile(uint32_t(b.size()), packGreedy(b)));
  }
  {
    // The header through a literal table, with the other width flags.
    Bytes table;
    for (int i = 0; i < 256; ++i) table.push_back(uint8_t(i));
    StreamWriter w(0x07);
    for (char c : std::string("PCDM")) w.literal(uint8_t(c));
    w.selectPair(1);
    w.run(3);
    w.selectPair(2);
    w.literalParameters(0);
    w.literal(0);
    writeFile(dir + "/table.fpmcp", packedFile(8, w.finish(table)));
  }
  return 0;
}
