// Tone curves: table filling, lookup, the extended knee, the sRGB curves, built-in shapes and
// the bounded readers of profile curves and hue/saturation maps.
#include "engine/filters/ToneCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/filters/ByteReader.h"
#include "engine/core/EngineError.h"

namespace {

using grfx::curve_ext_t;
using grfx::curve_t;

// The entry after this one repeats it, so interpolation starting here has a right-hand neighbour
// inside the table and a slope of zero.
constexpr int kLast = curve_t::kSize - 2;  // 16382, the last sampled entry

// Builds a float from its exact bit pattern, so an expected value does not depend on decimal
// rounding. memcpy is the defined way to reinterpret the bytes.
float fromBits(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Built on the first call and shared by the tests that follow. Its entries equal their own x
// positions, which makes index and fraction errors directly visible.
const curve_t& identity() {
  static const curve_t c([](float x) { return x; });
  return c;
}

TEST(ToneCurveTable, SamplesSitOnTheStepGridAndTheLastEntryPads) {
  EXPECT_EQ(curve_t::step(), fromBits(0x388003FFu));
  const curve_t& c = identity();
  ASSERT_EQ(c.samples.size(), 16384u);
  for (int i : {0, 1, 2, 663, 8191, 13925, 16381, kLast})
    EXPECT_EQ(c.samples[i], static_cast<float>(i) * curve_t::step()) << i;
  // The step is a hair below 1/16382, so 16382 steps end just short of 1 rather than on it.
  EXPECT_EQ(c.samples[kLast], 0.99999988f);
  EXPECT_EQ(c.samples[16383], c.samples[kLast]);
}

TEST(ToneCurveTable, EveryConstructorFillsAllEntriesAndPads) {
  const float selfPower[2] = {0.5f, 2.f};
  const float steep[1] = {0.2f};
  const std::vector<std::pair<const char*, curve_t>> curves = {
      {"function", curve_t([](float x) { return 2.f * x + 1.f; })},
      {"shape", curve_t(grfx::srgbDecode)},
      {"value", curve_t(grfx::complementPowerShape, 3.f)},
      {"block", curve_t(grfx::steepFalloffShape, steep)},
      {"selfPower", curve_t(grfx::SelfPowerTag{}, selfPower)},
      {"extDefault", curve_ext_t()},
      {"extBlock", curve_ext_t(steep)},
  };
  for (const auto& [name, c] : curves) {
    ASSERT_EQ(c.samples.size(), 16384u) << name;
    EXPECT_EQ(c.samples[16383], c.samples[kLast]) << name;
  }
  // These checks pick curves by position, so the order of the list above must stay as it is. The
  // first function gives 2 * 0 + 1 = 1 at x = 0.
  EXPECT_EQ(curves[0].second.samples[0], 1.f);
  EXPECT_EQ(curves[2].second.samples[0], grfx::complementPowerShape(3.f, 0.f));
  EXPECT_EQ(curves[3].second.samples[0], grfx::steepFalloffShape(steep, 0.f));
  EXPECT_EQ(curves[4].second.samples[0], 50.f);  // x = 0 lies below p0
}

// Filling the table calls the function, and calling an empty std::function throws this exception.
TEST(ToneCurveTable, EmptyFunctionThrowsBadFunctionCall) {
  EXPECT_THROW(curve_t(std::function<float(float)>()), std::bad_function_call);
  EXPECT_THROW(curve_ext_t(std::function<float(float)>()), std::bad_function_call);
}

TEST(ToneCurveLookup, TableOfCases) {
  const curve_t& c = identity();
  const auto& s = c.samples;
  struct Case {
    float x;
    float expected;
    float tolerance;
  };
  // Only the index is clamped, not the fraction. For x = -0.5 the scaled position is -8191: the
  // index stays at 0 and the fraction of -8191 extends the first segment down to about -0.5. Above
  // 1 the flat pad cancels any fraction.
  const Case cases[] = {
      {0.f, 0.f, 0.f},
      {1.f, s[kLast], 0.f},                                // the index scale is 16382: no fraction
      {1.5f, s[kLast], 1e-6f},                             // clamped index, flat pad
      {1e30f, s[kLast], 1e-6f * 1e30f},                    // far above: still the clamped index
      {-0.5f, s[0] - 8191.f * (s[1] - s[0]), 1e-6f},       // first segment extended
      {0.5f, 0.5f, 1e-6f},
      {0.85f, 0.85f, 1e-6f},
      {static_cast<float>(100) / 16382.f, s[100], 1e-7f},  // on a sample
  };
  for (const Case& k : cases) EXPECT_NEAR(c.lookup(k.x), k.expected, k.tolerance) << "x = " << k.x;
  // NaN needs its own check because EXPECT_NEAR fails on it whatever the tolerance.
  EXPECT_TRUE(std::isnan(c.lookup(std::numeric_limits<float>::quiet_NaN())));
}

TEST(ToneCurveExtended, KneeLineAndEndpoints) {
  const curve_ext_t& c = xkral::srgbToLinearCurve();
  EXPECT_EQ(c.knee, 0.85f);
  EXPECT_EQ(c.kneeValue, c.lookup(0.85f));
  EXPECT_EQ(c.endValue, c.samples[kLast]);
  // The chord from (knee, kneeValue) to (1, endValue), continued past 1. The checks below ask for
  // equal floats, so the order of operations here has to match evaluate.
  const auto line = [&](float x) { return (c.endValue - c.kneeValue) * (x - c.knee) / (1.f - c.knee) + c.kneeValue; };
  EXPECT_EQ(c.evaluate(0.85f), c.lookup(0.85f));  // at the knee: the table
  EXPECT_EQ(c.evaluate(0.8500001f), line(0.8500001f));
  EXPECT_EQ(c.evaluate(1.f), line(1.f));
  // Multiplying by 1 - knee and dividing by it again may round, so the end point is met only
  // within a tolerance.
  EXPECT_NEAR(c.evaluate(1.f), c.endValue, 1e-6f);
  EXPECT_EQ(c.evaluate(2.f), line(2.f));
  // The chord rises by about 0.31 over 0.15, a slope near 2.05, so x = 2 gives roughly 3.05.
  EXPECT_GT(c.evaluate(2.f), 2.f);  // keeps rising, unbounded
  EXPECT_EQ(c.evaluate(0.f), 0.f);
}

TEST(ToneCurveExtended, UpdateKneeFollowsAMovedKnee) {
  curve_ext_t c(std::function<float(float)>([](float x) { return x * x; }));
  c.knee = 0.5f;
  // kneeValue is stored rather than computed on each evaluation, so moving knee has no full effect
  // until updateKnee has run.
  c.updateKnee();
  EXPECT_NEAR(c.kneeValue, 0.25f, 1e-6f);
  // The chord gives 0.625 here where x * x would give 0.5625, so the check tells the line from the
  // table.
  EXPECT_NEAR(c.evaluate(0.75f), 0.25f + 0.5f * 0.75f, 1e-5f);  // halfway along (0.5, 0.25)-(1, 1)
}

TEST(ToneCurveShapes, SrgbBranchesSwitchWhereExpected) {
  // A plain curve_t has no knee, so the samples show the transfer function itself. The products
  // below are formed in double and rounded to float once, as exact equality requires.
  const curve_t decode(grfx::srgbDecode);
  for (int i : {0, 1, 100, 662})
    EXPECT_EQ(decode.samples[i], static_cast<float>(static_cast<double>(i * curve_t::step()) * double(0.077399381f)))
        << i;
  // Sample 663 takes the power branch, which lies above the linear one there.
  const float x663 = 663.f * curve_t::step();
  // The sRGB decoding threshold is 0.04045: sample 662 lies at about 0.04041, still on the linear
  // side, and sample 663 just above it.
  EXPECT_NEAR(x663, 0.0404712f, 1e-7f);
  EXPECT_GT(decode.samples[663], static_cast<float>(x663 * 0.077399381));
  EXPECT_EQ(decode.samples[663], std::pow(static_cast<float>(x663 * double(0.94786733f) + double(0.052132703f)), 2.4f));

  const curve_t encode(grfx::srgbEncode);
  // The encoding threshold 0.0031308 falls between sample 51, at about 0.003113, and sample 52, at
  // about 0.003174.
  EXPECT_EQ(encode.samples[51], static_cast<float>(static_cast<double>(51 * curve_t::step()) * double(12.92f)));
  EXPECT_EQ(encode.samples[52],
            static_cast<float>(double(std::pow(52 * curve_t::step(), 0.41666666f)) * double(1.0549999f) - double(0.055f)));
}

TEST(ToneCurveShapes, SrgbTablesAreMonotone) {
  for (const curve_ext_t* c : {&xkral::srgbToLinearCurve(), &xkral::linearToSrgbCurve()}) {
    // Equal neighbours are allowed, which the repeated last entry needs.
    for (std::size_t i = 1; i < c->samples.size(); ++i) ASSERT_GE(c->samples[i], c->samples[i - 1]) << i;
  }
}

TEST(ToneCurveShapes, KnownSrgbValues) {
  struct Case {
    float encoded, linear;
  };
  // Reference values of the sRGB transfer function.
  const Case cases[] = {{0.f, 0.f}, {0.04045f, 0.0031308f}, {0.2f, 0.0331048f}, {0.5f, 0.2140411f},
                        {0.735357f, 0.5f}, {0.8f, 0.6038273f}, {1.f, 1.f}};
  // The inputs stay below the knee or equal 1, where the chord meets the curve again, so the
  // reference values hold in both directions. Encoding is steep near black, with slope 12.92 at 0,
  // and has the wider tolerance.
  for (const Case& c : cases) {
    EXPECT_NEAR(xkral::srgbToLinear(c.encoded), c.linear, 2e-5f) << c.encoded;
    EXPECT_NEAR(xkral::linearToSrgb(c.linear), c.encoded, 2e-4f) << c.linear;
  }
}

TEST(ToneCurveShapes, SrgbRoundTripKeepsEvery8BitLevelBelowTheKnees) {
  // Above its knee each curve is a chord, not the transfer function, so the round trip is
  // exact to 8 bits only where both curves read their tables.
  const float linearKnee = xkral::srgbToLinearCurve().kneeValue;  // linear value of encoded 0.85
  int checked = 0;
  for (int k = 0; k <= 255; ++k) {
    const float v = static_cast<float>(k) / 255.f;
    if (v <= 0.85f) {
      EXPECT_EQ(std::lround(xkral::linearToSrgb(xkral::srgbToLinear(v)) * 255.f), k);
      ++checked;
    }
    // The opposite order needs its own limit: a linear value up to about 0.692 encodes to at most
    // 0.85, so the decoding step still reads its table.
    if (v <= linearKnee) {
      EXPECT_EQ(std::lround(xkral::srgbToLinear(xkral::linearToSrgb(v)) * 255.f), k);
    }
  }
  // 0.85 * 255 = 216.75, so levels 0 to 216 take part, 217 in all. The count proves that the
  // condition did not skip them.
  EXPECT_EQ(checked, 217);
}

TEST(ToneCurveShapes, ShadowBumpSelfPowerAndComplementPower) {
  // With a first argument of 0 the bump is a parabola that returns to zero at x = 1/6.4 = 0.15625
  // and stays there. At x = 0.1 it is 0.06 * 0.36 = 0.0216.
  for (float x : {0.01f, 0.05f, 0.1f, 0.15f})
    EXPECT_NEAR(grfx::shadowBumpShape(0.f, x), 0.6f * x * (1.f - 6.4f * x), 1e-6f) << x;
  for (float x : {0.f, 1.f / 6.4f, 0.3f, 1.f}) EXPECT_EQ(grfx::shadowBumpShape(0.f, x), 0.f) << x;

  // The first value is the limit below which the result is 50. The smallest normal float puts x =
  // 0 under it while 0.5 lies above, giving 0.5^-1 = 2; from x = 1 on the result is 1.
  const float smallest[2] = {std::numeric_limits<float>::min(), 2.f};
  EXPECT_EQ(grfx::selfPowerShape(smallest, 0.f), 50.f);
  EXPECT_EQ(grfx::selfPowerShape(smallest, 1.f), 1.f);
  EXPECT_EQ(grfx::selfPowerShape(smallest, 3.f), 1.f);
  EXPECT_NEAR(grfx::selfPowerShape(smallest, 0.5f), std::pow(0.5f, -1.f), 1e-6f);

  // The input saturates at 0.9999, so 1 and 5 give the same result as 0.9999 itself.
  EXPECT_EQ(grfx::complementPowerShape(2.f, 0.9999f), grfx::complementPowerShape(2.f, 1.f));
  EXPECT_EQ(grfx::complementPowerShape(2.f, 0.9999f), grfx::complementPowerShape(2.f, 5.f));
  EXPECT_EQ(grfx::complementPowerShape(2.f, 0.f), 1.f);

  const auto complement = xkral::makeComplementPowerCurve(1.5f);
  ASSERT_TRUE(complement);
  EXPECT_EQ(complement->samples[100], grfx::complementPowerShape(1.5f, 100.f * curve_t::step()));
}

// --- Readers

void load(xkral::ByteReader& r, const std::vector<std::uint8_t>& bytes) {
  // The extra byte keeps the request above zero for an empty record. size and position are set by
  // hand afterwards, because the bytes are written straight into the buffer.
  r.reserve(bytes.size() + 1);
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(r.data, bytes.data(), bytes.size());
  r.size = bytes.size();
  r.position = 0;
}

// Writes the lowest byte first whatever the host's byte order: 1.0f, bits 0x3F800000, becomes 00
// 00 80 3F.
void putF32(std::vector<std::uint8_t>& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void putI32(std::vector<std::uint8_t>& out, std::int32_t v) {
  // Shifting the unsigned form keeps negative values well defined; -1 becomes four FF bytes.
  const auto bits = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::vector<std::uint8_t> deltaCodedRamp(std::size_t prefix) {
  // Filler ahead of the record, for reading from a position other than 0. The record is one
  // absolute value and 16383 differences, 4 * 16384 = 65536 bytes.
  std::vector<std::uint8_t> bytes(prefix, 0xEE);
  putF32(bytes, 0.25f);
  for (int i = 1; i < curve_t::kSize; ++i) putF32(bytes, 1.f / 65536.f);
  return bytes;
}

TEST(ToneCurveReader, DeltaCodedCurveSumsItsDifferences) {
  xkral::ByteReader r;
  load(r, deltaCodedRamp(8));
  r.position = 8;
  const curve_ext_t c(r);
  EXPECT_EQ(r.position, 8u + 65536u);
  ASSERT_EQ(c.samples.size(), 16384u);
  EXPECT_EQ(c.samples[0], 0.25f);
  EXPECT_EQ(c.samples[16383], 0.25f + 16383.f / 65536.f);  // exact: the sums are representable
  EXPECT_EQ(c.knee, 0.85f);
  // Here the last entry is read from the record and is not a copy of its neighbour: it is 1/65536
  // larger than samples[kLast], and endValue still comes from kLast.
  EXPECT_EQ(c.endValue, c.samples[kLast]);
  EXPECT_EQ(c.kneeValue, c.lookup(0.85f));
}

TEST(ToneCurveReader, ShortBufferIsAnErrorAndReadsNothing) {
  const std::vector<std::uint8_t> full = deltaCodedRamp(0);
  // The lengths cover an empty buffer, less than one float, the first value alone, one float short
  // and one byte short. In each case position must stay where it was.
  for (std::size_t have : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{65532}, std::size_t{65535}}) {
    xkral::ByteReader r;
    load(r, std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(have)));
    EXPECT_THROW(curve_ext_t::readDeltaCoded(r), xkral::ByteReaderError) << have << " bytes";
    EXPECT_EQ(r.position, 0u);
  }
  // The same record one byte in: the remaining bytes count, not the buffer's size.
  xkral::ByteReader r;
  load(r, full);
  r.position = 1;
  EXPECT_THROW(curve_ext_t::readDeltaCoded(r), xkral::ByteReaderError);
}

struct MapCase {
  const char* name;
  std::int32_t d0, d1, d2;
  std::size_t entriesPresent;  // triples actually in the buffer
  // When false, the read must throw and leave position at 0.
  bool ok;
};

std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.name; }

class HueSatMapRead : public ::testing::TestWithParam<MapCase> {};

TEST_P(HueSatMapRead, BoundedByItsBytes) {
  const MapCase& c = GetParam();
  std::vector<std::uint8_t> bytes;
  putI32(bytes, c.d0);
  putI32(bytes, c.d1);
  putI32(bytes, c.d2);
  // Numbering the floats in sequence makes channel ch of entry i equal 3i + ch, so a swapped or
  // shifted read shows up.
  for (std::size_t i = 0; i < c.entriesPresent * 3; ++i) putF32(bytes, static_cast<float>(i));
  xkral::ByteReader r;
  load(r, bytes);
  if (!c.ok) {
    EXPECT_THROW(xkral::readHueSatMap(r), xkral::EngineError);
    EXPECT_EQ(r.position, 0u);
    return;
  }
  const xkral::HueSatMap map = xkral::readHueSatMap(r);
  // Reached only for accepted dimensions; the refused cases, with their negative or overflowing
  // sizes, have already returned.
  const std::size_t count = static_cast<std::size_t>(c.d0) * c.d1 * c.d2;
  EXPECT_EQ(map.dims[0], c.d0);
  EXPECT_EQ(map.dims[1], c.d1);
  EXPECT_EQ(map.dims[2], c.d2);
  ASSERT_EQ(map.entries.size(), count);
  // A 12-byte header plus 12 bytes per entry. extraBytesLeft reads 4 of its 5 triples and stops at
  // 60, leaving the last 12 bytes unread.
  EXPECT_EQ(r.position, 12u + 12u * count);
  for (std::size_t i = 0; i < count; ++i)
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(map.entries[i].v[ch], static_cast<float>(i * 3 + ch));
}

// The refused cases defeat a check of the plain product. 65536 * 65536 wraps to 0 in 32 bits and
// would pass for an empty map, -1 * -1 * 1 matches the one triple present, and -3 * 0 * 1 is 0, so
// the sign of each dimension counts too.
INSTANTIATE_TEST_SUITE_P(
    All, HueSatMapRead,
    ::testing::Values(MapCase{"twoByThreeByOne", 2, 3, 1, 6, true}, MapCase{"extraBytesLeft", 2, 2, 1, 5, true},
                      MapCase{"empty", 0, 90, 30, 0, true}, MapCase{"oneEntryShort", 2, 3, 1, 5, false},
                      MapCase{"hugeCount", 1000, 1000, 1000, 2, false},
                      MapCase{"productOverflows32Bits", 65536, 65536, 1, 1, false},
                      MapCase{"productNear2To93", INT32_MAX, INT32_MAX, INT32_MAX, 1, false},
                      MapCase{"negativeDimension", -1, -1, 1, 1, false},
                      MapCase{"negativeTimesZero", -3, 0, 1, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HueSatMapReadShort, FewerThanTheDimensions) {
  xkral::ByteReader r;
  // Eight bytes hold two of the three dimensions, so the header itself is incomplete.
  load(r, {1, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_THROW(xkral::readHueSatMap(r), xkral::ByteReaderError);
  EXPECT_EQ(r.position, 0u);
}

}  // namespace
