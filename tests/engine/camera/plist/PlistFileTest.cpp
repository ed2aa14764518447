// Entry points (file, stream, data) and documents written by Python's plistlib.
#include "PlistTestHelpers.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace plisttest;
namespace P = xkral::Plist;

namespace {

P::Dictionary sentinel() { return P::Dictionary{{"old", std::string("value")}}; }

template <class F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const P::Error& e) {
    return e.what();
  }
  return "no error";
}

TEST(PlistFile, MissingAndEmptyFiles) {
  testsupport::ScratchDir dir("plist");
  P::Dictionary out = sentinel();
  EXPECT_EQ(errorOf([&] { P::readFile(dir.file("missing.plist"), out); }), "Can't open file.");
  std::ofstream(dir.file("empty.plist")).close();
  EXPECT_EQ(errorOf([&] { P::readFile(dir.file("empty.plist"), out); }), "Can't read zero length data");
  EXPECT_EQ(describe(P::Value(out)), "{old:\"value\"}");
}

TEST(PlistFile, RootMustBeADictionary) {
  const std::string doc = "<plist><array><integer>1</integer></array></plist>";
  std::istringstream data(doc);
  P::Value value;
  P::readData(data, value);
  EXPECT_EQ(describe(value), "[i:1]");

  testsupport::ScratchDir dir("plist");
  std::ofstream(dir.file("array.plist")) << doc;
  P::Dictionary out = sentinel();
  EXPECT_THROW(P::readFile(dir.file("array.plist"), out), boost::bad_any_cast);
  EXPECT_EQ(describe(P::Value(out)), "{old:\"value\"}");
}

// The length is measured from the position, the bytes are taken from the beginning: a
// stream that is not at its start gives a cut document.
TEST(PlistFile, StreamIsReadFromItsBeginning) {
  const std::string doc = "<plist><dict><key>a</key><true/></dict></plist>";
  std::istringstream whole(doc);
  P::Dictionary out;
  P::readStream(whole, out);
  EXPECT_EQ(describe(P::Value(out)), "{a:true}");

  std::istringstream moved(doc);
  moved.seekg(3);
  EXPECT_EQ(errorOf([&] { P::readStream(moved, out); }).rfind("Plist: XML parsed with error ", 0), 0u);
  EXPECT_EQ(describe(P::Value(out)), "{a:true}");
}

TEST(PlistFile, StreamAtItsEndIsZeroLength) {
  std::istringstream in("<plist><true/></plist>");
  in.seekg(0, std::ios::end);
  P::Value value;
  EXPECT_EQ(errorOf([&] { P::readData(in, value); }), "Can't read zero length data");
}

// One document written by plistlib in both formats gives the same values.
TEST(PlistFile, PlistlibXmlAndBinaryAgree) {
  testsupport::ScratchDir dir("plist");
  const std::string value =
      "{'cameras': {'Canon EOS 550D': {'sharpenLevel': 0.5, 'iso': [100, 200, 6400]},"
      " 'Nikon D750': {'flag': True, 'off': False}},"
      " 'blob': b'\\x00\\x01\\xfe\\xff', 'when': datetime.datetime(2015, 6, 1, 12, 0, 0),"
      " 'unicode': 'caf\\u00e9 \\U0001F600', 'big': -9223372036854775807, 'pi': 3.25,"
      " 'shared': ['same', 'same', 'same'], 'empty': {}, 'nothing': []}";
  ASSERT_TRUE(writeWithPlistlib(dir.file("x.plist"), value, "FMT_XML"));
  ASSERT_TRUE(writeWithPlistlib(dir.file("b.plist"), value, "FMT_BINARY"));
  P::Dictionary xml, bin;
  P::readFile(dir.file("x.plist"), xml);
  P::readFile(dir.file("b.plist"), bin);
  const std::string expected =
      "{big:i:-9223372036854775807,blob:x:0001feff,cameras:{Canon EOS 550D:{iso:[i:100,i:200,i:6400],"
      "sharpenLevel:r:0.5},Nikon D750:{flag:true,off:false}},empty:{},nothing:[],pi:r:3.25,"
      "shared:[\"same\",\"same\",\"same\"],unicode:\"caf\xC3\xA9 \xF0\x9F\x98\x80\",when:d:1433160000}";
  EXPECT_EQ(describe(P::Value(xml)), expected);
  EXPECT_EQ(describe(P::Value(bin)), expected);
}

}  // namespace
