// XML property lists: value kinds, text conversions, dictionaries, Base64, dates, errors.
#include "PlistTestHelpers.h"
#include "engine/camera/plist/PlistXml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace plisttest;
namespace P = xkral::Plist;

namespace {

std::string wrap(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">" + body + "</plist>\n";
}

struct XmlCase {
  const char* name;
  std::string doc;
  std::string expected;  // describe() of the root
};

std::ostream& operator<<(std::ostream& os, const XmlCase& c) { return os << c.name; }

class XmlValues : public ::testing::TestWithParam<XmlCase> {};

TEST_P(XmlValues, ReadAs) {
  EXPECT_EQ(describe(parseText(GetParam().doc)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Plist, XmlValues,
    ::testing::Values(
        XmlCase{"IntegerStopsAtLetters", wrap("<integer>12abc</integer>"), "i:12"},
        XmlCase{"IntegerWithoutDigits", wrap("<integer>abc</integer>"), "i:0"},
        XmlCase{"IntegerNoHex", wrap("<integer>0x1F</integer>"), "i:0"},
        XmlCase{"IntegerBlankAndSign", wrap("<integer> -7</integer>"), "i:-7"},
        XmlCase{"IntegerSaturates", wrap("<integer>99999999999999999999</integer>"), "i:9223372036854775807"},
        XmlCase{"IntegerEmpty", wrap("<integer/>"), "i:0"},
        XmlCase{"RealExponent", wrap("<real>1e3</real>"), "r:1000"},
        XmlCase{"RealCommaStops", wrap("<real>1,5</real>"), "r:1"},
        XmlCase{"RealNotANumber", wrap("<real>x1</real>"), "r:0"},
        XmlCase{"RealSigned", wrap("<real>-2.5</real>"), "r:-2.5"},
        XmlCase{"TrueIgnoresContent", wrap("<true>false</true>"), "true"},
        XmlCase{"False", wrap("<false/>"), "false"},
        XmlCase{"EmptyString", wrap("<string></string>"), "\"\""},
        XmlCase{"StringEntities", wrap("<string>a &amp; b &#x41;</string>"), "\"a & b A\""},
        XmlCase{"StringCdata", wrap("<string><![CDATA[a<b]]></string>"), "\"a<b\""},
        XmlCase{"StringFirstChildElement", wrap("<string><b>x</b></string>"), "\"\""},
        XmlCase{"DictLaterKeyWinsSorted",
                wrap("<dict><key>a</key><integer>1</integer><key>B</key><integer>2</integer>"
                     "<key>a</key><integer>3</integer></dict>"),
                "{B:i:2,a:i:3}"},
        XmlCase{"DictEmptyKey", wrap("<dict><key/><true/></dict>"), "{:true}"},
        XmlCase{"DictCommentBetween",
                wrap("<dict><key>k</key><!-- note --><string>v</string></dict>"), "{k:\"v\"}"},
        XmlCase{"ArrayInOrder", wrap("<array><integer>2</integer><string>x</string><array/></array>"),
                "[i:2,\"x\",[]]"},
        XmlCase{"Data3", wrap("<data>QUJD</data>"), "x:414243"},
        XmlCase{"Data1", wrap("<data>QQ==</data>"), "x:41"},
        XmlCase{"Data2", wrap("<data>QUI=</data>"), "x:4142"},
        XmlCase{"DataIncompleteGroup", wrap("<data>QQ</data>"), "x:"},
        XmlCase{"DataBlank", wrap("<data>QU JD</data>"), "x:414243"},
        XmlCase{"DataLineBreak", wrap("<data>QU\n\tJD</data>"), "x:414243"},
        XmlCase{"DataStopsAtPad", wrap("<data>QQ==QUJD</data>"), "x:41"},
        XmlCase{"DataPadFirst", wrap("<data>=QUJD</data>"), "x:"},
        XmlCase{"Date2001", wrap("<date>2001-01-01T00:00:00Z</date>"), "d:978307200"},
        XmlCase{"DateOffsetIgnored", wrap("<date>2010-05-06T07:08:09+02:00</date>"), "d:1273129689"},
        XmlCase{"ShortDataIsXml", "<plist><true/></plist>", "true"}),
    [](const auto& info) { return std::string(info.param.name); });

struct XmlError {
  const char* name;
  std::string doc;
  std::string message;
};

std::ostream& operator<<(std::ostream& os, const XmlError& c) { return os << c.name; }

class XmlErrors : public ::testing::TestWithParam<XmlError> {};

TEST_P(XmlErrors, Refused) {
  P::Value out = std::string("kept");
  try {
    P::parse(GetParam().doc.data(), int64_t(GetParam().doc.size()), out);
    FAIL() << "no error";
  } catch (const P::Error& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_EQ(describe(out), "\"kept\"");
}

std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<array>";
  for (int i = 0; i < depth; ++i) s += "</array>";
  return wrap(s);
}

INSTANTIATE_TEST_SUITE_P(
    Plist, XmlErrors,
    ::testing::Values(
        XmlError{"EmptyPlist", "<plist/>", "Plist: XML unknown node type "},
        XmlError{"NoPlistElement", "<dict><key>a</key><true/></dict>", "Plist: XML unknown node type "},
        XmlError{"UnknownElement", wrap("<float>1</float>"), "Plist: XML unknown node type float"},
        XmlError{"TextAsValue", "<plist>hello</plist>", "Plist: XML unknown node type "},
        XmlError{"DictStartsWithString", wrap("<dict><string>a</string></dict>"),
                 "Plist: XML dictionary key expected but not found"},
        XmlError{"DictEndsWithKey", wrap("<dict><key>size</key></dict>"),
                 "Plist: XML dictionary value expected for key sizebut not found"},
        XmlError{"DictKeyAfterKey", wrap("<dict><key>a</key><key>b</key><true/></dict>"),
                 "Plist: XML dictionary value expected for key abut found another key node"},
        XmlError{"BadXml", "<plist><dict></plist>", "Plist: XML parsed with error Start-end tags mismatch"},
        XmlError{"ShortNonXml", "bplist0", "Plist: XML parsed with error No document element found"},
        XmlError{"DateBefore1970", wrap("<date>1960-01-01T00:00:00Z</date>"), "Plist::Date::set() date invalid"},
        XmlError{"TooDeep", nested(P::kMaxNesting + 2), "Plist: nesting too deep"},
        XmlError{"EmptyBuffer", "", "Plist: Empty plist data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlistXml, NestingUpToTheLimitIsRead) {
  EXPECT_NO_THROW(parseText(nested(P::kMaxNesting)));
}

TEST(PlistXml, NullBufferIsEmptyData) {
  P::Value out;
  try {
    P::parse(nullptr, 10, out);
    FAIL();
  } catch (const P::Error& e) {
    EXPECT_STREQ(e.what(), "Plist: Empty plist data");
  }
}

// Calendar fields are read as UTC whatever the local zone, and out-of-range fields roll over.
TEST(PlistXml, DatesIgnoreTheLocalZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
    setenv("TZ", zone, 1);
    tzset();
    SCOPED_TRACE(zone);
    EXPECT_EQ(describe(parseText(wrap("<date>2010-13-01T00:00:00Z</date>"))),
              describe(parseText(wrap("<date>2011-01-01T00:00:00Z</date>"))));
    EXPECT_EQ(describe(parseText(wrap("<date>2011-01-01T00:00:00Z</date>"))), "d:1293840000");
    EXPECT_EQ(describe(parseText(wrap("<date>2010-07-15T12:30:00Z</date>"))), "d:1279197000");
    EXPECT_EQ(describe(parseText(wrap("<date>2010-01-32T00:00:00Z</date>"))), "d:1264982400");
  }
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(PlistXml, Base64SkipsEverythingOutsideTheAlphabet) {
  EXPECT_EQ(P::decodeBase64("*Q*U*J*D*"), (P::Data{0x41, 0x42, 0x43}));
  EXPECT_EQ(P::decodeBase64("/+/+"), (P::Data{0xFF, 0xEF, 0xFE}));
  EXPECT_TRUE(P::decodeBase64("").empty());
}

}  // namespace
