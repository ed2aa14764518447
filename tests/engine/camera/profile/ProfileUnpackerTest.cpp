// The packed-stream decoder: the token forms one by one, round trips through the test
// encoders, and malformed streams (truncated, out of range) that must stop cleanly.
#include <gtest/gtest.h>

#include <random>

#include "ProfileFixtures.h"
#include "engine/camera/profile/ProfileUnpacker.h"

using namespace profilefixtures;
using xkral::unpackProfileData;

namespace {

// Decodes into a zero-filled block of n + 16 bytes; the 16 guard bytes must stay zero.
struct Decoded {
  bool ok;
  Bytes out;
};
Decoded decode(const Bytes& stream, size_t n) {
  Bytes block(n + 16, 0);
  const bool ok = unpackProfileData(stream.data(), stream.size(), block.data(), n);
  for (size_t i = n; i < block.size(); ++i) EXPECT_EQ(block[i], 0) << "written past n at " << i;
  block.resize(n);
  return {ok, block};
}

}  // namespace

TEST(ProfileUnpacker, ZeroLengthReadsOnlyTheHeader) {
  EXPECT_TRUE(decode({0x00}, 0).ok);
  // With a table flag the 4-byte T must be there, but no bit is read.
  EXPECT_TRUE(decode({0x01, 9, 0, 0, 0}, 0).ok);
  EXPECT_FALSE(decode({0x01, 9, 0}, 0).ok);
  EXPECT_FALSE(decode({}, 0).ok);
}

TEST(ProfileUnpacker, SingleLiteralFromTheDocumentedBits) {
  // Flag bit 1, then 0100 0001.
  const Decoded d = decode({0x00, 0xA0, 0x80}, 1);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.out, Bytes{0x41});
}

TEST(ProfileUnpacker, NearCopyRepeatsTheLastByte) {
  // Literal 'Z', then 0 0001 10 0 010 1: code 1, m = 2, g = 3 -> L = 3, len = 5, D = 1.
  StreamWriter w;
  w.byte('Z');
  w.rawBits(0b000011000101, 12);
  const Decoded d = decode(w.finish(), 6);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.out, Bytes(6, 'Z'));
}

TEST(ProfileUnpacker, RunsAddMPlusOneBytes) {
  for (uint64_t m : {0u, 4u}) {
    StreamWriter w;
    w.byte(7);
    w.code(6);
    w.argument(m);
    const Decoded d = decode(w.finish(), 1 + m + 1);
    ASSERT_TRUE(d.ok) << m;
    EXPECT_EQ(d.out, Bytes(m + 2, 7)) << m;
  }
}

TEST(ProfileUnpacker, CodesOnlyTokensCarryNoFlagBit) {
  // Code 5 with m = 0: the next 11 tokens are codes. Eleven pair selections write nothing;
  // then a flagged literal.
  StreamWriter w;
  w.codesOnly(0);
  for (int i = 0; i < 11; ++i) w.selectPair(0);
  w.byte(0x5A);
  Decoded d = decode(w.finish(), 1);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.out, Bytes{0x5A});

  // The same bits read as if the 11 tokens had flags decode differently: a literal cannot be
  // among them. A literal's bits in the codes-only window are read as a code.
  StreamWriter bad;
  bad.byte(1);
  bad.codesOnly(0);
  bad.rawBits(1, 1);  // would be a literal flag; as a code prefix it starts "1xxx"
  bad.rawBits(0, 3);
  EXPECT_FALSE(decode(bad.finish(), 2).ok);
}

TEST(ProfileUnpacker, PairOneWithFlagBit1WidensCodePrefixes) {
  // Flags 0x02: pair 1 is (5, 3). After code 3 a copy is written with a 5-bit prefix.
  StreamWriter w(0x02);
  for (uint8_t b : {1, 2, 3, 4}) w.byte(b);
  w.selectPair(1);
  w.copyDistance(4, 4);  // writes 1 2 3 4 again
  w.selectPair(0);       // back to 4-bit prefixes
  w.copyDistance(8, 3);  // 1 2 3
  const Decoded d = decode(w.finish(), 11);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.out, (Bytes{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3}));

  // The same stream read without flag bit 1 parses the copy with a 4-bit prefix: garbage.
  Bytes other = w.finish();
  other[0] = 0x00;
  EXPECT_NE(decode(other, 11).out, d.out);
}

TEST(ProfileUnpacker, LiteralParametersSetBaseAndWidth) {
  // v = 75: B = 8, W = 3; literals yield 8..15.
  StreamWriter w;
  w.literalParameters(75);
  for (uint64_t v : {0u, 7u, 3u}) w.literal(v);
  Decoded d = decode(w.finish(), 3);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.out, (Bytes{8, 15, 11}));

  // v = 0: every literal is just its flag bit and yields 0.
  StreamWriter z;
  z.byte(9);
  z.literalParameters(0);
  for (int i = 0; i < 5; ++i) z.literal(0);
  d = decode(z.finish(), 6);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.out, (Bytes{9, 0, 0, 0, 0, 0}));
}

TEST(ProfileUnpacker, LiteralTableMapsIndices) {
  Bytes table;
  for (int i = 0; i < 256; ++i) table.push_back(uint8_t(255 - i));
  StreamWriter w(0x01);
  for (uint64_t v : {0u, 1u, 200u}) w.literal(v);
  Bytes stream = w.finish(table);
  Decoded d = decode(stream, 3);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.out, (Bytes{255, 254, 55}));

  // An index beyond the end of the stream stops the decoder.
  stream.resize(stream.size() - 56);  // table entries 200 and above are gone
  EXPECT_FALSE(decode(stream, 3).ok);
}

TEST(ProfileUnpacker, CopyAtDistanceZeroOrBelowWritesZeros) {
  // Code 1 with H = 0 and g = 0: L = 0, len 3, D = -4: the bytes after o, never written.
  StreamWriter w;
  for (uint8_t b : {5, 6, 7}) w.byte(b);
  w.nearCopy(0, 3);
  const Decoded d = decode(w.finish(), 6);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.out, (Bytes{5, 6, 7, 0, 0, 0}));
}

TEST(ProfileUnpacker, MalformedStreamsStop) {
  struct Case {
    const char* name;
    Bytes stream;
    size_t n;
  };
  std::vector<Case> cases;
  {
    StreamWriter w;
    w.run(3);
    cases.push_back({"run before any byte", w.finish(), 3});
  }
  {
    StreamWriter w;
    w.byte(1);
    w.copyDistance(5, 3);
    cases.push_back({"copy reaching before the start", w.finish(), 4});
  }
  {
    StreamWriter w;
    w.byte(1);
    w.byte(2);
    w.byte(3);
    w.copyDistance(3, 3);
    cases.push_back({"copy longer than what is left", w.finish(), 5});
  }
  {
    StreamWriter w;
    w.byte(1);
    w.run(4);
    cases.push_back({"run longer than what is left", w.finish(), 3});
  }
  {
    StreamWriter w;
    w.byte(1);
    cases.push_back({"bits run out", w.finish(), 2});
  }
  for (const Case& c : cases) EXPECT_FALSE(decode(c.stream, c.n).ok) << c.name;
}

TEST(ProfileUnpacker, EncodersRoundTrip) {
  std::mt19937 rng(7);
  std::vector<Bytes> inputs;
  inputs.push_back(Bytes{42});
  Bytes text;
  for (int i = 0; i < 4000; ++i) text.push_back(uint8_t("profile data, "[i % 14]));
  inputs.push_back(text);
  Bytes noise(5000);
  for (auto& b : noise) b = uint8_t(rng());
  inputs.push_back(noise);
  Bytes runs;
  for (int i = 0; i < 40; ++i) runs.insert(runs.end(), size_t(rng() % 3000), uint8_t(rng()));
  inputs.push_back(runs);

  for (const Bytes& in : inputs) {
    for (const Bytes& stream : {packLiteral(in), packGreedy(in)}) {
      const Decoded d = decode(stream, in.size());
      ASSERT_TRUE(d.ok) << in.size();
      EXPECT_EQ(d.out, in);
    }
  }
  // The greedy encoder really uses copies and runs.
  EXPECT_LT(packGreedy(text).size(), text.size() / 10);
  EXPECT_LT(packGreedy(runs).size(), runs.size() / 20);
}

TEST(ProfileUnpacker, EveryTruncationFails) {
  Bytes in;
  for (int i = 0; i < 600; ++i) in.push_back(uint8_t(i * 7 % 31));
  in.insert(in.end(), 300, 9);
  for (const Bytes& stream : {packLiteral(in), packGreedy(in)}) {
    ASSERT_TRUE(decode(stream, in.size()).ok);
    for (size_t len = 0; len < stream.size(); ++len) {
      const Bytes cut(stream.begin(), stream.begin() + long(len));
      // The writer starts a byte only for a bit the decoder needs, so every cut loses bits.
      EXPECT_FALSE(decode(cut, in.size()).ok) << len;
    }
  }
}

TEST(ProfileUnpacker, SizeLimitCoversTheDensestTokens) {
  // One run of 32768 bytes is the most a token can yield; it costs 24 bits and more.
  StreamWriter w;
  w.byte(1);
  w.selectPair(2);
  w.run(32768);
  const Bytes stream = w.finish();
  EXPECT_TRUE(decode(stream, 32769).ok);
  EXPECT_GE(xkral::unpackedSizeLimit(stream.size()), 32769u);
}
