// PNG chunk lengths against the file: the byte layouts the look accepts and refuses, and a
// few hundred bytes whose chunk claims gigabytes refused before the decoder sets them aside.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <sys/resource.h>

#include "engine/raw/RawTestSupport.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/io/ImageStatus.h"
#include "engine/io/PngChunks.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// Builds PNG bytes by hand to check which chunk layouts pngChunksFitFile accepts, then gives the
// reader a file whose last chunk claims far more than the file holds. The second test checks both
// the refusal and that the process's peak memory hardly grows. The false claims come from chunk(),
// which writes the length it is told whatever the data.
const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// The length goes out highest byte first, as PNG stores it: 0x65656400 becomes 65 65 64 00.
std::string chunk(uint32_t length, const char* type, const std::string& data) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += char((length >> shift) & 0xFF);
  return out + type + data + std::string(4, '\0');  // the CRC is not looked at
}

struct Layout {
  const char* name;
  std::string bytes;
  bool fits;
};

TEST(PngChunks, LengthsAgainstTheFile) {
  const std::string header = kSignature + chunk(13, "IHDR", std::string(13, '\1'));
  const std::string end = chunk(0, "IEND", "");
  // The IDAT chunk takes 15 bytes: 4 of length, 4 of type, 3 of data and 4 of CRC. Its first 12
  // bytes therefore stop inside the CRC, and its first 11 just before it.
  const Layout layouts[] = {
      {"whole file", header + chunk(3, "IDAT", "abc") + end, true},
      {"bytes past IEND", header + end + "\xFF\xFF\xFF\xFF", true},
      {"no IEND, ends between chunks", header + chunk(3, "IDAT", "abc"), true},
      {"IEND without its CRC", header + std::string("\0\0\0\0IEND", 8), true},
      {"a few bytes short of a chunk header", header + "\0\0\0", true},
      {"not PNG at all", std::string("\xFF\xD8\xFF\xE0\xFF\xFF\xFF\xFF"), true},
      {"signature alone", kSignature, true},
      {"chunk longer than the rest", header + chunk(3, "IDAT", "abc").substr(0, 12), false},
      {"chunk without its CRC", header + chunk(3, "IDAT", "abc").substr(0, 11) + end, false},
      {"gigabytes claimed", header + chunk(0x65656400u, "tEXt", "date"), false},
      {"beyond the longest chunk", header + chunk(0x80000000u, "tEXt", ""), false},
      {"all ones", header + chunk(0xFFFFFFFFu, "zTXt", ""), false},
  };
  for (const Layout& l : layouts) EXPECT_EQ(pngChunksFitFile(l.bytes), l.fits) << l.name;
}

// Linux reports this in KiB. It is a high-water mark that does not fall when memory is freed, so a
// brief large allocation still shows.
long peakResidentKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(PngChunks, ClaimedGigabytesAreNeverSetAside) {
  testsupport::ScratchDir dir("pngchunks");
  rawtest::writeQuadrantFile(dir.file("whole.png"), "PNG", 24, 16);
  std::string bytes = rawtest::fileBytes(dir.file("whole.png"));
  // Searches from the end, as the same four letters could turn up in the compressed data. The
  // chunk itself starts 4 bytes earlier, at its length.
  const std::size_t iend = bytes.rfind("IEND");
  ASSERT_NE(iend, std::string::npos);
  // The picture whole, then a text chunk that claims 1.7 GB where the file ends.
  bytes = bytes.substr(0, iend - 4) + chunk(0x65656400u, "tEXt", "date:modify").substr(0, 19);
  // The file ends after 4 bytes of length, 4 of type and the 11 letters of text; substr(0, 19)
  // drops the CRC.
  rawtest::writeBytes(dir.file("claims.png"), bytes);

  const long before = peakResidentKib();
  ImageMagicReader reader;
  EXPECT_EQ(reader.openImage(dir.file("claims.png"), kNativeSize), kImageNoPixels);
  EXPECT_EQ(reader.openReduced(dir.file("claims.png"), _Size_int{8, 8}), kImageNoPixels);
  // The limit of 256 MiB leaves room for ordinary work yet lies far below the claimed size.
  EXPECT_LT(peakResidentKib() - before, 256 * 1024) << "KiB more at the peak";
}

}  // namespace
}  // namespace xkral
