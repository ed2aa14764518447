// File kind tests: RAW suffixes, TIFF-based RAW cameras by their Exif model, DNG, Exif reads.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "engine/raw/RawTestSupport.h"
#include "engine/io/FileKinds.h"
#include "support/TestData.h"

namespace xkral {
namespace {

TEST(FileKinds, RawExtensionsAreTheCameraSuffixesAndQuickTake) {
  const auto extensions = rawExtensions();
  // The list below holds 28 different suffixes, so the count together with the lookups pins the
  // set exactly: an extra suffix fails here, a missing one there.
  EXPECT_EQ(extensions.size(), 28u);
  for (const char* ext : {"raw", "dxo", "dng", "cr2", "crw", "erf", "raf", "3fr", "dcr", "kdc", "mef", "mrw", "nef",
                          "nrw", "orf", "rw2", "pef", "srw", "x3f", "arw", "srf", "sr2", "iiq", "fff", "ptx", "rwl",
                          "mos", "qtk"})
    EXPECT_EQ(extensions.count(ext), 1u) << ext;
}

TEST(FileKinds, RawFileBySuffix) {
  struct Case {
    const char* path;
    bool raw;
  };
  // Only the last suffix of the file name counts, in any case: x.dng.jpg is not raw, and a dot in
  // a folder name is ignored. A bare "nef" is taken as a suffix itself, but "/photos/nef" is not.
  // A TIFF that cannot be read counts as not raw.
  const Case cases[] = {
      {"/photos/DSC_0001.NEF", true},   {"/photos/img.Cr2", true},       {"a.3fr", true},
      {"/photos/x.jpg", false},         {"/photos/x.heic", false},       {"/photos/x.dng.jpg", false},
      {"nef", true},                    {"NEF", true},                   {"/photos/nef", false},
      {"/photos.nef/image", false},     {"/photos/x.", false},           {"", false},
      {"/no/such/file.tif", false},     {"/no/such/file.TIFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isRawFile(c.path), c.raw) << c.path;
}

TEST(FileKinds, DngBySuffix) {
  EXPECT_TRUE(isDngFile("/a/b.dng"));
  EXPECT_TRUE(isDngFile("/a/b.DNG"));
  EXPECT_FALSE(isDngFile("/a/b.nef"));
  EXPECT_FALSE(isDngFile("/a/dng"));
}

TEST(FileKinds, TiffIsRawOnlyForTheTiffBasedCameraModels) {
  testsupport::ScratchDir dir("kinds");
  struct Case {
    const char* model;
    bool raw;
  };
  // Upper and lower case do not matter, but a matching beginning is not enough: "Canon EOS-1Ds" is
  // raw while "Canon EOS-1Ds Mark II" is not.
  const Case cases[] = {
      {"Canon EOS-1Ds", true},  {"CANON EOS-1D", true},    {"eos D2000C", true},
      {"Canon EOS-1Ds Mark II", false},  {"EOSDCS1B", false},  {"Kodak EOSDCS1B", true},
      {"NIKON D850", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir.file("camera" + std::to_string(n++) + ".tif");
    rawtest::writeQuadrantFile(path, "TIFF", 16, 12);
    // The tag goes into the finished TIFF, so the files differ only in their model and the answer
    // must come from Exif.
    rawtest::setExifTag(path, "Model", c.model);
    EXPECT_EQ(isRawTiff(path), c.raw) << c.model;
    EXPECT_EQ(isRawFile(path), c.raw) << c.model;
  }
  const std::string plain = dir.file("plain.tiff");
  rawtest::writeQuadrantFile(plain, "TIFF", 16, 12);
  EXPECT_FALSE(isRawFile(plain));
}

TEST(FileKinds, UnreadableTiffIsNotRaw) {
  testsupport::ScratchDir dir("kinds");
  const std::string path = dir.file("broken.tif");
  rawtest::writeBytes(path, "II*\0garbage");
  EXPECT_FALSE(isRawFile(path));
  EXPECT_FALSE(isRawFile(dir.path() + "/missing.tif"));
}

TEST(FileKinds, ExifDataIsNeverNull) {
  testsupport::ScratchDir dir("kinds");
  const std::string text = dir.file("notes.jpg");
  rawtest::writeBytes(text, "not a picture");
  // A text file, a missing file, a folder and an empty path each have to give an empty set of Exif
  // data, so callers can search the result without a null check.
  for (const std::string& path : {text, dir.file("missing.jpg"), dir.path(), std::string()}) {
    const auto exif = readExifData(path);
    ASSERT_NE(exif, nullptr) << path;
    EXPECT_TRUE(exif->empty()) << path;
  }
  // The skip comes after the checks that need no outside files, so those run everywhere.
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const auto exif = readExifData(testsupport::testDataPath("faces/exiv2_test.tiff"));
  ASSERT_NE(exif, nullptr);
  const auto model = exif->findKey(Exiv2::ExifKey("Exif.Image.Model"));
  // The iterator has to be checked before it is dereferenced, because findKey returns end() for an
  // absent key.
  ASSERT_NE(model, exif->end());
  EXPECT_EQ(model->toString(), "DSC-S600");
  EXPECT_FALSE(isRawFile(testsupport::testDataPath("faces/exiv2_test.tiff")));
}

}  // namespace
}  // namespace xkral
