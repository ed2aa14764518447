// Name hash (against the public Tiger vectors and the stored profile names), UTF-8 checks and
// conversion, file existence and suffixes.
#include "engine/core/TextHelpers.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestData.h"

namespace {

using xkral::profileNameHash;

// Full Tiger (padding byte 0x01, bit length in the last block) over our compression function,
// so the compression can be checked against published digests.
std::string paddedTigerHex(const std::string& message) {
  std::string m = message;
  // Zeros follow the marker until 8 bytes are left in a block: "abc" gives 3 + 1 + 52 = 56 bytes,
  // and the length fills it up to 64. A 56-byte message is 57 with its marker, so it runs on to
  // 120 and takes two blocks.
  m.push_back('\x01');
  while (m.size() % 64 != 56) m.push_back('\0');
  const uint64_t bits = uint64_t(message.size()) * 8;
  // The length goes in lowest byte first: "abc" has 24 bits, so 0x18 and then seven zeros.
  for (int i = 0; i < 8; ++i) m.push_back(char((bits >> (8 * i)) & 0xFF));
  uint64_t state[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};
  // The state carries over from one block to the next, so the blocks must go in order. The padded
  // size is a multiple of 64, so the last read ends exactly at the end of the text.
  for (std::size_t at = 0; at < m.size(); at += 64)
    xkral::detail::tigerCompress(reinterpret_cast<const unsigned char*>(m.data() + at), state);
  std::string hex;
  char buf[3];
  // The digest lists each word's lowest byte first, so printing the words as plain hex numbers
  // would not match it.
  for (uint64_t w : state)
    for (int i = 0; i < 8; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", unsigned((w >> (8 * i)) & 0xFF));
      hex += buf;
    }
  return hex;
}

struct TigerVector {
  std::string message;
  const char* digest;
};

// The NESSIE test vectors of Tiger (192-bit output, byte order as published).
const TigerVector kTigerVectors[] = {
    {"", "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3"},
    {"a", "77BEFBEF2E7EF8AB2EC8F93BF587A7FC613E247F5F247809"},
    {"abc", "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93"},
    {"message digest", "D981F8CB78201A950DCF3048751E441C517FCA1AA55A29F6"},
    {"abcdefghijklmnopqrstuvwxyz", "1714A472EEE57D30040412BFCC55032A0B11602FF37BEEE9"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "0F7BF9A19B9C58F2B7610DF7E84F0AC3A71C631E7B53F78E"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "8DCEA680A17583EE502BA38A3C368651890FFBCCDC49A8CC"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "1C14795529FD9F207A958F84C52F11E887FA0CABDFD91BFD"},
    {std::string(1000000, 'a'), "6DB0E2729CBEAD93D715C6A7D36302E9B3CEE0D2BC314B41"},
};

// Googletest picks this up when it prints a parameter. Giving only the size keeps the million-byte
// message out of the test output.
void PrintTo(const TigerVector& v, std::ostream* os) { *os << v.message.size() << " bytes"; }

class TigerCompression : public ::testing::TestWithParam<TigerVector> {};

TEST_P(TigerCompression, PaddedWrapperGivesThePublishedDigest) {
  EXPECT_EQ(paddedTigerHex(GetParam().message), GetParam().digest) << "length " << GetParam().message.size();
}

INSTANTIATE_TEST_SUITE_P(Nessie, TigerCompression, ::testing::ValuesIn(kTigerVectors));

TEST(ProfileNameHash, StoredValues) {
  struct Case {
    std::string text;
    uint64_t hash;
    const char* decimal;
  };
  // Empty text has no block to compress, so its hash is the first word of the starting state,
  // untouched.
  const Case cases[] = {
      {"", 0x0123456789ABCDEFULL, "81985529216486895"},
      {"abc", 0x4E4E544790F5245DULL, "5642540049493206109"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profileNameHash(c.text), c.hash) << '"' << c.text << '"';
    EXPECT_EQ(xkral::hashToDecimal(profileNameHash(c.text)), c.decimal) << '"' << c.text << '"';
  }
}

// One compression per 64-byte piece, the last piece zero-filled: no padding byte, no length.
uint64_t blocksByHand(const std::string& text) {
  uint64_t state[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};
  for (std::size_t at = 0; at < text.size(); at += 64) {
    // Cleared anew for each piece, or a short last piece would keep bytes of the one before it.
    unsigned char block[64] = {};
    // Copies fewer than 64 bytes at the end of the text: of 65 bytes, the second round copies one
    // and leaves 63 zeros.
    text.copy(reinterpret_cast<char*>(block), 64, at);
    xkral::detail::tigerCompress(block, state);
  }
  // The name hash is only the first of the three state words.
  return state[0];
}

TEST(ProfileNameHash, BlockBoundaries) {
  // The sizes sit just below, on and just above one and two blocks, where a wrong loop bound would
  // drop a piece or add one.
  for (std::size_t n : {1u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u}) {
    std::string text;
    // The 26-letter cycle does not divide 64, so the second block starts at 'M' rather than 'A'.
    // Hashing the first block twice would therefore give a different result.
    for (std::size_t i = 0; i < n; ++i) text.push_back(char('A' + i % 26));
    EXPECT_EQ(profileNameHash(text), blocksByHand(text)) << n << " bytes";
  }
  // 64 bytes make exactly one block: no extra block follows.
  const std::string full(64, 'x');
  unsigned char block[64];
  full.copy(reinterpret_cast<char*>(block), 64);
  uint64_t state[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};
  xkral::detail::tigerCompress(block, state);
  EXPECT_EQ(profileNameHash(full), state[0]);
}

TEST(ProfileNameHash, ZeroFillMeansTrailingZerosDoNotCount) {
  // The explicit length keeps the zeros in the string; built from the literal alone, it would end
  // at the first one.
  EXPECT_EQ(profileNameHash("abc"), profileNameHash(std::string("abc\0\0\0", 6)));
  // 65 + 63 = 128 bytes, so both texts fill the same two blocks with the same bytes.
  EXPECT_EQ(profileNameHash(std::string(65, 'q')), profileNameHash(std::string(65, 'q') + std::string(63, '\0')));
  // A 65th byte of zero adds a whole zero block, which changes the state.
  EXPECT_NE(profileNameHash(std::string(64, 'q')), profileNameHash(std::string(64, 'q') + std::string(1, '\0')));
  EXPECT_NE(profileNameHash("abc"), profileNameHash("abd"));
}

TEST(ProfileNameHash, SameResultFromManyThreads) {
  const std::string name = "Canon EOS 5D Mark III";
  const uint64_t expected = profileNameHash(name);
  std::vector<std::thread> threads;
  // One counter per thread, sized before any thread starts, so no two threads write the same
  // element and no lock is needed.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i)
        if (profileNameHash(name) != expected) ++wrong[t];
    });
  // The counters may be read only after the joins, which make the threads' writes visible here.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(HashToDecimal, Extremes) {
  EXPECT_EQ(xkral::hashToDecimal(0), "0");
  // The largest 64-bit value; a conversion through a signed type would print -1.
  EXPECT_EQ(xkral::hashToDecimal(18446744073709551615ULL), "18446744073709551615");
}

// The flag and the converted text are separate expectations because they can disagree: an overlong
// zero passes the check and still converts to U+FFFD.
struct Utf8Case {
  const char* name;
  std::string bytes;
  bool isUtf8;
  std::u16string wide;
};

std::ostream& operator<<(std::ostream& os, const Utf8Case& c) { return os << c.name; }

// The cases treat the check as a count: a lead byte owes continuation bytes, and text that ends or
// meets a zero byte while some are owed is not UTF-8. A complete sequence with a forbidden value
// passes and converts to a single U+FFFD. Text that fails is converted byte by byte as
// Windows-1252, so FE 80 80, still owing two, gives three characters.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", true, u""},
    {"ascii", "abc", true, u"abc"},
    {"e_acute", "\xC3\xA9", true, u"\u00E9"},
    {"euro", "\xE2\x82\xAC", true, u"\u20AC"},
    {"astral", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
    {"latin1_e_acute", "\xE9", false, u"\u00E9"},
    {"cp1252_euro", "\x80", false, u"\u20AC"},
    {"cp1252_0x9F", "a\x9F", false, u"a\u0178"},
    {"lone_continuation", "a\x80z", false, u"a\u20ACz"},
    {"truncated_lead", "ab\xC3", false, u"ab\u00C3"},
    {"lead_then_ascii", "\xC3z", false, u"\u00C3z"},
    {"stops_at_nul", std::string("\xC3\xA9\0\xE9", 4), true, u"\u00E9"},
    {"owed_at_nul", std::string("\xC3\0\xA9", 3), false, u"\u00C3"},
    {"overlong_nul", "\xC0\x80", true, u"\uFFFD"},
    {"surrogate", "\xED\xA0\x80", true, u"\uFFFD"},
    {"above_10FFFF", "\xF4\x90\x80\x80", true, u"\uFFFD"},
    {"five_bytes_f8", "\xF8\x88\x80\x80\x80", true, u"\uFFFD"},
    {"six_bytes_fc", "x\xFC\x84\x80\x80\x80\x80y", true, u"x\uFFFDy"},
    {"fe_owes_four", "\xFE\x80\x80\x80\x80", true, u"\uFFFD"},
    {"fe_short", "\xFE\x80\x80", false, u"\u00FE\u20AC\u20AC"},
};

class Utf8Text : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Text, CheckAndConversion) {
  EXPECT_EQ(xkral::isUtf8Text(GetParam().bytes), GetParam().isUtf8);
  EXPECT_TRUE(xkral::utf8ToWide(GetParam().bytes) == GetParam().wide);
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Text, ::testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CoreFileExists, FilesFoldersAndMissing) {
  testsupport::ScratchDir dir("exists");
  std::ofstream(dir.file("photo.jpg")) << "x";
  std::ofstream(dir.file("empty.bin"));
  ::mkdir(dir.file("folder.jpg").c_str(), 0755);
  ::mkfifo(dir.file("pipe").c_str(), 0644);
  const std::string utf8Name = dir.file("caf\xC3\xA9.dat");
  std::ofstream(utf8Name) << "x";
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {"", false},
      {dir.file("photo.jpg"), true},
      {dir.file("empty.bin"), true},
      {utf8Name, true},
      {dir.file("missing.jpg"), false},
      {dir.file("folder.jpg"), false},
      {dir.path(), false},
      {dir.path() + "/", false},
      {dir.file("photo.jpg/inner"), false},
      {dir.file("pipe"), true},  // opens for reading without blocking; it is no folder
  };
  // Nothing ever opens the pipe for writing, so a check that opened it with a blocking read would
  // hang here.
  for (const auto& c : cases) EXPECT_EQ(xkral::fileExists(c.path), c.exists) << '"' << c.path << '"';
}

TEST(CoreFileExtensionLower, Cases) {
  struct Case {
    const char* path;
    const char* suffix;
  };
  // The suffix is whatever follows the last dot of the whole path, not of the file name, hence
  // "photos/img" for a dotted folder. Without a dot the whole text comes back in lower case. The
  // literals with \x84 are split because a following B would be read as part of the hex escape.
  const Case cases[] = {
      {"IMG_0001.CR2", "cr2"},
      {"archive.tar.GZ", "gz"},
      {"README", "readme"},
      {"/my.photos/IMG", "photos/img"},
      {"", ""},
      {"name.", ""},
      {".Hidden", "hidden"},
      {"/a/b/PHOTO.JPEG", "jpeg"},
      {"\xC3\x84" "B.NEF", "nef"},
      {"\xC3\x84" "BC", "\xC3\x84" "bc"},  // bytes outside A-Z stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(xkral::fileExtensionLower(c.path), c.suffix) << '"' << c.path << '"';
}

}  // namespace
