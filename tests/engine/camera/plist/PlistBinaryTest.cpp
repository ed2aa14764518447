// Binary property lists: markers, counts, references, and the refusal of documents that
// point outside themselves, loop, nest too deep or expand beyond bounds.
#include "PlistTestHelpers.h"

#include <boost/locale/encoding_errors.hpp>
#include <gtest/gtest.h>

using namespace plisttest;
namespace P = xkral::Plist;

namespace {

struct BinCase {
  const char* name;
  Bytes doc;
  std::string expected;  // describe() of the root, or the error message
};

std::ostream& operator<<(std::ostream& os, const BinCase& c) { return os << c.name; }

Bytes one(std::initializer_list<uint8_t> object) { return makeBplist({Bytes(object)}); }

const Bytes kDouble15 = {0x3f, 0xf8, 0, 0, 0, 0, 0, 0};

class BinaryValues : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinaryValues, ReadAs) { EXPECT_EQ(describe(parseBytes(GetParam().doc)), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Plist, BinaryValues,
    ::testing::Values(
        BinCase{"SmallestDocument", one({0x08}), "false"},
        BinCase{"TopObjectFieldIgnored", makeBplist({{0x09}, {0x08}}, 1, 1, 1), "true"},
        BinCase{"Int1ByteUnsigned", one({0x10, 0xFF}), "i:255"},
        BinCase{"Int2Bytes", one({0x11, 0x80, 0x00}), "i:32768"},
        BinCase{"Int8BytesSigned", one({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "i:-1"},
        BinCase{"Int16BytesLow64",
                one({0x14, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 42}), "i:42"},
        BinCase{"RealDouble", one({0x23, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0}), "r:1.5"},
        BinCase{"RealSingle", one({0x22, 0x3f, 0xc0, 0, 0}), "r:1.5"},
        BinCase{"DateEpoch2001", one({0x33, 0, 0, 0, 0, 0, 0, 0, 0}), "d:978307200"},
        BinCase{"DateTruncatesTowardZero", one({0x33, 0xbf, 0xf8, 0, 0, 0, 0, 0, 0}), "d:978307198"},
        BinCase{"Data", one({0x42, 0xAB, 0xCD}), "x:abcd"},
        BinCase{"Ascii", one({0x53, 'a', 'b', 'c'}), "\"abc\""},
        BinCase{"AsciiLongCount", one({0x5F, 0x10, 0x03, 'a', 'b', 'c'}), "\"abc\""},
        BinCase{"AsciiKeepsZeroBytes", one({0x52, 'a', 0}), std::string("\"a\0\"", 4)},
        BinCase{"Utf16", one({0x62, 0x00, 0x41, 0x00, 0x42}), "\"AB\""},
        BinCase{"Utf16SurrogatePair", one({0x62, 0xD8, 0x3D, 0xDE, 0x00}), "\"\xF0\x9F\x98\x80\""},
        BinCase{"DictLaterPairWins",
                makeBplist({{0xD2, 1, 2, 3, 4}, {0x51, 'k'}, {0x51, 'k'}, {0x10, 1}, {0x10, 2}}),
                "{k:i:2}"},
        BinCase{"DictUtf16Key", makeBplist({{0xD1, 1, 2}, {0x61, 0, 'u'}, {0x09}}), "{u:true}"},
        BinCase{"ArraySharedStringCopied", makeBplist({{0xA2, 1, 1}, {0x52, 'h', 'i'}}), "[\"hi\",\"hi\"]"},
        BinCase{"RefWidthZeroEmptiesContainers", makeBplist({{0xA1, 1}, {0x09}}, 1, 0), "[]"},
        BinCase{"RefWidthZeroDict", makeBplist({{0xD3}}, 1, 0), "{}"},
        BinCase{"WideOffsetsAndRefs",
                makeBplist({{0xA1, 0, 0, 0, 1}, {0x51, 'w'}}, 4, 4), "[\"w\"]"},
        BinCase{"SharedSubtreeWithinBudget",
                makeBplist({{0xA2, 1, 1}, {0xA2, 2, 2}, {0xA2, 3, 3}, {0x09}}), "[[[true,true],[true,true]],[[true,true],[true,true]]]"}),
    [](const auto& info) { return std::string(info.param.name); });

class BinaryErrors : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinaryErrors, Refused) {
  P::Value out = std::string("kept");
  try {
    P::parse(reinterpret_cast<const char*>(GetParam().doc.data()), int64_t(GetParam().doc.size()), out);
    FAIL() << "no error";
  } catch (const P::Error& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().expected);
  }
  EXPECT_EQ(describe(out), "\"kept\"");
}

Bytes headerOnly() { return Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'}; }

Bytes withTrailerByte(Bytes doc, size_t trailerOffset, uint8_t value) {
  doc[doc.size() - 32 + trailerOffset] = value;
  return doc;
}

// Array k refers to array k + 1 twice: 2^depth leaves from a few hundred bytes.
Bytes doublingChain(int depth) {
  std::vector<Bytes> objects;
  for (int k = 0; k < depth; ++k) objects.push_back({0xA2, uint8_t(k + 1), uint8_t(k + 1)});
  objects.push_back({0x09});
  return makeBplist(objects);
}

Bytes deepChain(int depth) {
  std::vector<Bytes> objects;
  for (int k = 0; k < depth; ++k)
    objects.push_back({0xA1, uint8_t((k + 1) >> 8), uint8_t(k + 1)});
  objects.push_back({0x09});
  return makeBplist(objects, 2, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Plist, BinaryErrors,
    ::testing::Values(
        BinCase{"HeaderOnly", headerOnly(), "Out of bounds getRange"},
        BinCase{"OffsetTableNotMultipleOfWidth",
                // five table bytes at width 2: the last entry is incomplete
                [] { Bytes d = makeBplist({{0x08}, {0x08}, {0x08}}, 1, 1);
                     d = withTrailerByte(d, 6, 2);
                     d[d.size() - 1] = uint8_t(d.size() - 32 - 5);
                     return d; }(),
                "Out of bounds getRange"},
        BinCase{"TablePositionBeyondEnd", withTrailerByte(one({0x08}), 31, 200), "Out of bounds getRange"},
        BinCase{"TablePositionNegative", withTrailerByte(one({0x08}), 24, 0x80), "Out of bounds getRange"},
        BinCase{"NullMarker", one({0x00}), "Plist: null byte encountered, unsure how to parse"},
        BinCase{"FillMarker", one({0x0F}), "Plist: fill byte encountered, unsure how to parse"},
        BinCase{"UnknownHeader", one({0x01}), std::string("Plist: unknown header \x01")},
        BinCase{"UnknownHeader0A", one({0x0A}), std::string("Plist: unknown header \x0A")},
        BinCase{"Marker80", one({0x80}), "This type is not supported"},
        BinCase{"MarkerF0", one({0xF0}), "This type is not supported"},
        BinCase{"Marker70", one({0x70}), "This type is not supported"},
        BinCase{"DictIntegerKey", makeBplist({{0xD1, 1, 2}, {0x10, 5}, {0x09}}),
                "Error parsing dictionary.  Key can't be parsed as a string"},
        BinCase{"IntegerTruncated", one({0x13, 0xFF}), "Out of bounds getRange"},
        BinCase{"StringPastTable", one({0x55, 'a'}), "Out of bounds getRange"},
        BinCase{"HugeCount", one({0x4F, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}), "Out of bounds getRange"},
        BinCase{"NegativeCount", one({0x5F, 0x12, 0x80, 0x00, 0x00, 0x00}), "Out of bounds getRange"},
        BinCase{"ArrayRefsPastTable", one({0xAE, 1, 2}), "Out of bounds getRange"},
        BinCase{"ReferenceOutOfRange", makeBplist({{0xA1, 7}}), "Plist: object reference out of range"},
        BinCase{"OffsetOutsideObjectTable",
                [] { Bytes d = one({0x08}); d[9] = 200; return d; }(),
                "Plist: object offset outside the object table"},
        BinCase{"OffsetWidthZero", withTrailerByte(one({0x08}), 6, 0), "Plist: offset width 0"},
        BinCase{"EmptyOffsetTable", makeBplist({}), "Plist: empty offset table"},
        BinCase{"ArrayContainsItself", makeBplist({{0xA1, 0}}), "Plist: object reference cycle"},
        BinCase{"IndirectCycle", makeBplist({{0xA1, 1}, {0xD1, 2, 0}, {0x51, 'k'}}),
                "Plist: object reference cycle"},
        BinCase{"ExponentialExpansion", doublingChain(60), "Plist: document expands beyond its limits"},
        BinCase{"TooDeep", deepChain(P::kMaxNesting + 1), "Plist: nesting too deep"},
        BinCase{"RealOneByte", one({0x20, 0x01}), "Plist: real of unsupported width"},
        BinCase{"DateInfinite", one({0x33, 0x7f, 0xf0, 0, 0, 0, 0, 0, 0}), "Plist: date out of range"},
        BinCase{"DateNaN", one({0x33, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0}), "Plist: date out of range"},
        BinCase{"DateHuge", one({0x33, 0x7f, 0xe0, 0, 0, 0, 0, 0, 0}), "Plist: date out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlistBinary, NestingUpToTheLimitIsRead) {
  EXPECT_NO_THROW(parseBytes(deepChain(P::kMaxNesting)));
}

// Many large strings referenced again and again: the byte budget ends the read.
TEST(PlistBinary, RepeatedLargeStringsAreBounded) {
  Bytes big = {0x5F, 0x11, 0x10, 0x00};  // 4096-byte string
  big.resize(big.size() + 4096, 'x');
  std::vector<Bytes> objects;
  Bytes array = {0xAF, 0x11, 0x40, 0x00};  // 16384 references to object 1
  for (int i = 0; i < 16384; ++i) { array.push_back(0); array.push_back(1); }
  objects.push_back(array);
  objects.push_back(big);
  try {
    parseBytes(makeBplist(objects, 2, 2));
    FAIL();
  } catch (const P::Error& e) {
    EXPECT_STREQ(e.what(), "Plist: document expands beyond its limits");
  }
}

TEST(PlistBinary, UnpairedSurrogateFailsConversion) {
  for (const Bytes& doc : {one({0x61, 0xD8, 0x00}), one({0x61, 0xDC, 0x00}), one({0x62, 0xD8, 0x00, 0x00, 0x41})}) {
    try {
      parseBytes(doc);
      FAIL();
    } catch (const boost::locale::conv::conversion_error& e) {
      EXPECT_STREQ(e.what(), "Conversion failed");
    }
  }
}

TEST(PlistBinary, EightByteHeaderDecidesTheFormat) {
  // "bplist01" is not binary: it is read as (invalid) XML.
  Bytes doc = one({0x08});
  doc[7] = '1';
  try {
    parseBytes(doc);
    FAIL();
  } catch (const P::Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Plist: XML", 0), 0u) << e.what();
  }
}

}  // namespace
