// The camera-profile catalogue over a generated fixture folder: alias order, the cache, a
// DNG's own profile, failures that cache nothing, loads, and concurrent first requests.
#include "engine/camera/CamerasProfiles.h"
#include "engine/camera/dng/DngException.h"

#include "../plist/PlistTestHelpers.h"
#include "DngFixtures.h"
#include "ProfileFixtures.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

namespace {

using xkral::CamerasProfiles;
using xkral::CameraProfilePaths;
using namespace profiletest;

class Catalogue : public ::testing::Test {
protected:
  void SetUp() override {
    profiles = dir.path() + "/CameraProfiles";
    std::filesystem::create_directory(profiles);
    plist = dir.file("CamerasProfiles.plist");
    std::ofstream(plist) << "<plist><dict><key>version</key><integer>1</integer></dict></plist>";
    catalogue.load(CameraProfilePaths{plist, "", profiles});
  }
  // A profile file for a camera name whose temperature1 marks it.
  void addProfile(const std::string& name, double marker) {
    writeBytes(profiles + "/" + fileNameFor(norm(name)), pack(profileData(marker)));
  }
  static std::string norm(std::string s) {
    xkral::normalizeName(s);
    return s;
  }
  static double marker(const std::shared_ptr<const CamerasProfiles::profile_t>& r) {
    return r && r->dcpData ? r->dcpData->temperature1 : -1.0;
  }

  testsupport::ScratchDir dir{"catalogue"};
  std::string profiles, plist;
  CamerasProfiles catalogue;
};

TEST_F(Catalogue, RebelT2iLoadsThe550DFile) {
  addProfile("Canon EOS 550D", 5501);
  addProfile("Canon EOS Rebel T2i", 5502);
  const auto record = catalogue.getProfile("Canon", "EOS Rebel T2i", "");
  ASSERT_TRUE(record->dcpData);
  EXPECT_EQ(marker(record), 5501);
  EXPECT_FALSE(record->dcpData->fromDng);
  EXPECT_TRUE(record->dcpData->toneCurve);
  EXPECT_TRUE(record->dcpData->gammaCurve);
  EXPECT_EQ(catalogue.findProfileFile("canoneoskissx4"), profiles + "/" + fileNameFor("canoneos550d"));
}

TEST_F(Catalogue, FirstExistingGroupMemberWins) {
  addProfile("Canon EOS Rebel T3i", 6002);  // group 14: 600D, Rebel T3i, Kiss X5
  addProfile("Canon EOS Kiss X5", 6003);
  EXPECT_EQ(marker(catalogue.getProfile("Canon", "EOS 600D", "")), 6002);
  addProfile("Nikon D750", 750);  // in no group: only its own file
  EXPECT_EQ(marker(catalogue.getProfile("NIKON", "D750", "")), 750);
}

TEST_F(Catalogue, TuningValuesStayAbsent) {
  const auto r = catalogue.getProfile("Any", "Camera", "");
  for (const auto* v : {&r->sharpenLevel, &r->sharpenRadius, &r->sharpenMask, &r->structureLevel,
                        &r->structureRadius, &r->structureEps, &r->noiseLevel, &r->saturationLevel})
    EXPECT_FALSE(v->has_value());
}

TEST_F(Catalogue, NamesThatNormaliseAlikeShareOneRecord) {
  addProfile("Canon EOS 5D Mark II", 52);
  const auto a = catalogue.getProfile("Canon", "EOS 5D Mark II", "");
  const auto b = catalogue.getProfile("CANON", "EOS5D MarkII", "");
  const auto c = catalogue.getProfile("Canon EOS", "5D \"Mark/II\"", "");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(marker(a), 52);
}

TEST_F(Catalogue, EmptyNameLooksForTheEmptyHash) {
  EXPECT_EQ(fileNameFor(""), "81985529216486895.fpmcp");
  EXPECT_FALSE(catalogue.getProfile("", "", "")->dcpData);
  CamerasProfiles fresh;
  fresh.load(CameraProfilePaths{plist, "", profiles});
  writeBytes(profiles + "/81985529216486895.fpmcp", pack(profileData(81)));
  EXPECT_EQ(marker(fresh.getProfile("", "", "")), 81);
}

TEST_F(Catalogue, MissesAreCachedToo) {
  const auto first = catalogue.getProfile("Sony", "ILCE-7M3", "");
  EXPECT_FALSE(first->dcpData);
  addProfile("Sony ILCE-7M3", 73);  // too late: the miss is cached
  EXPECT_EQ(catalogue.getProfile("sony", "ilce-7m3", ""), first);
  // A DNG without a profile of its own gets the camera's record, the cached miss.
  const std::string mono = dir.file("mono.dng");
  dngtest::DngSpec noProfile;
  noProfile.withProfile = false;
  tifftest::writeFile(mono, dngtest::makeDng(noProfile));
  EXPECT_EQ(catalogue.getProfile("Sony", "ILCE-7M3", mono), first);
}

// A DNG's own profile is that file's: it is neither handed to other files of the camera nor
// kept from the DNG by what the camera's earlier files found.
TEST_F(Catalogue, ADngsOwnProfileIsThatFilesAlone) {
  const std::string dng = dir.file("IMG_0001.DNG");  // capitals count as DNG
  tifftest::writeFile(dng, dngtest::makeDng({}));
  addProfile("Pentax K-1", 11);
  addProfile("Ricoh GR", 12);

  // DNG first: later files of the camera get the profile file's data.
  const auto fromDng = catalogue.getProfile("Pentax", "K-1", dng);
  ASSERT_TRUE(fromDng->dcpData);
  EXPECT_TRUE(fromDng->dcpData->fromDng);
  EXPECT_EQ(marker(catalogue.getProfile("Pentax", "K-1", dir.file("x.pef"))), 11);

  // Another format first: a later DNG of the camera still gets its own.
  EXPECT_EQ(marker(catalogue.getProfile("Ricoh", "GR", dir.file("x.pef"))), 12);
  const auto later = catalogue.getProfile("Ricoh", "GR", dng);
  ASSERT_TRUE(later->dcpData);
  EXPECT_TRUE(later->dcpData->fromDng);
  EXPECT_EQ(later->dcpData->temperature1, fromDng->dcpData->temperature1);

  // A camera whose miss is cached: its DNG too.
  EXPECT_FALSE(catalogue.getProfile("Sigma", "fp", "")->dcpData);
  ASSERT_TRUE(catalogue.getProfile("Sigma", "fp", dng)->dcpData);
}

// A damaged DNG opened first leaves its repairs with itself: the sound file of the same camera
// after it gets its own tables, and the damaged one again gets its repaired ones.
TEST_F(Catalogue, ADamagedDngsRepairsStayWithIt) {
  dngtest::DngSpec damagedSpec;
  damagedSpec.mapHue1 = std::numeric_limits<float>::quiet_NaN();
  const std::string damaged = dir.file("damaged.dng"), sound = dir.file("sound.dng");
  tifftest::writeFile(damaged, dngtest::makeDng(damagedSpec));
  tifftest::writeFile(sound, dngtest::makeDng({}));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto first = catalogue.getProfile("Leica", "SL2", damaged);
    ASSERT_TRUE(first->dcpData);
    EXPECT_FALSE(first->dcpData->hueSatMap2) << "the map of NaN was not left out";  // illuminants exchanged
    const auto second = catalogue.getProfile("Leica", "SL2", sound);
    ASSERT_TRUE(second->dcpData);
    ASSERT_TRUE(second->dcpData->hueSatMap2) << "the sound file got the damaged file's repairs";
    EXPECT_EQ(second->dcpData->hueSatMap2->deltas[0].hueShift, 1.0f);
  }
}

// The same on a real camera's DNG with a two-byte or one-byte edit of its profile: the sound
// file read after the damaged one gets what it gets read alone.
TEST(CatalogueRealDng, ADamagedCopyLeavesTheSoundFileItsOwnProfile) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const std::string sound = testsupport::testDataPath("raw/photoprism_canon_eos_6d.dng");
  std::ifstream in(sound, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 13822u);
  CamerasProfiles alone;
  const auto reference = alone.getProfile("Canon", "EOS 6D", sound);
  ASSERT_TRUE(reference->dcpData && reference->dcpData->hueSatMap1);
  struct Edit {
    const char* what;
    std::vector<std::pair<size_t, uint8_t>> bytes;
  };
  const Edit edits[] = {
      {"a NaN in hue/saturation map 1", {{13820, 0xC0}, {13821, 0x7F}}},  // its first float
      {"colour matrix 1 out of range", {{13321, 0x7F}}},                  // its first numerator
  };
  testsupport::ScratchDir dir("catalogue6d");
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    std::vector<uint8_t> copy = bytes;
    for (const auto& [at, value] : e.bytes) copy[at] = value;
    const std::string damaged = dir.file("damaged.dng");
    tifftest::writeFile(damaged, copy);
    CamerasProfiles catalogue;
    const auto first = catalogue.getProfile("Canon", "EOS 6D", damaged);
    ASSERT_TRUE(first->dcpData) << "the damaged copy has no profile left";
    EXPECT_FALSE(first->dcpData->hueSatMap1 && first->dcpData->colorMatrix1 == reference->dcpData->colorMatrix1)
        << "the edit changed nothing";
    const auto second = catalogue.getProfile("Canon", "EOS 6D", sound);
    ASSERT_TRUE(second->dcpData);
    ASSERT_TRUE(second->dcpData->hueSatMap1);
    EXPECT_EQ(second->dcpData->colorMatrix1, reference->dcpData->colorMatrix1);
    EXPECT_EQ(second->dcpData->colorMatrix2, reference->dcpData->colorMatrix2);
    EXPECT_EQ(second->dcpData->hueSatMap1->deltas.size(), reference->dcpData->hueSatMap1->deltas.size());
    EXPECT_EQ(second->dcpData->hueSatMap1->deltas[0].hueShift, reference->dcpData->hueSatMap1->deltas[0].hueShift);
  }
}

TEST_F(Catalogue, OnlyDngSuffixesReadTheDng) {
  const std::string bak = dir.file("a.dng.bak");
  tifftest::writeFile(bak, dngtest::makeDng({}));
  addProfile("Leica Q2", 22);
  EXPECT_EQ(marker(catalogue.getProfile("Leica", "Q2", bak)), 22);
}

TEST_F(Catalogue, DngWithoutProfileFallsBackToTheFile) {
  const std::string mono = dir.file("mono.dng");
  dngtest::DngSpec noProfile;
  noProfile.withProfile = false;  // no colour matrix: not taken as a valid colour DNG
  tifftest::writeFile(mono, dngtest::makeDng(noProfile));
  const std::string plainTiff = dir.file("tiff.dng");
  dngtest::DngSpec notDng;
  notDng.dngVersion = false;
  tifftest::writeFile(plainTiff, dngtest::makeDng(notDng));
  addProfile("Fujifilm X-T3", 33);
  addProfile("Fujifilm X-T4", 34);
  EXPECT_EQ(marker(catalogue.getProfile("Fujifilm", "X-T3", mono)), 33);
  EXPECT_EQ(marker(catalogue.getProfile("Fujifilm", "X-T4", plainTiff)), 34);
}

TEST_F(Catalogue, ReadFailuresCacheNothing) {
  addProfile("Olympus E-M1", 41);
  // A DNG path that cannot be opened: the kit's open-file error, no cache entry.
  try {
    catalogue.getProfile("Olympus", "E-M1", dir.file("missing.dng"));
    FAIL();
  } catch (const xkral::dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), xkral::dng_error_open_file);
  }
  EXPECT_EQ(marker(catalogue.getProfile("Olympus", "E-M1", "")), 41);

  // A profile file the reader refuses with the kit's exception: tried again next time.
  writeBytes(profiles + "/" + fileNameFor("olympuse-m5"), pack(badMatrixData()));
  EXPECT_THROW(catalogue.getProfile("Olympus", "E-M5", ""), xkral::dng_exception);
  addProfile("Olympus E-M5", 45);
  EXPECT_EQ(marker(catalogue.getProfile("Olympus", "E-M5", "")), 45);
}

TEST_F(Catalogue, FolderTextIsJoinedAsItIs) {
  CamerasProfiles slash;
  slash.load(CameraProfilePaths{plist, "", profiles + "/"});
  addProfile("Canon EOS R", 1);
  EXPECT_EQ(slash.findProfileFile("canoneosr"), profiles + "//" + fileNameFor("canoneosr"));
  EXPECT_EQ(marker(slash.getProfile("Canon", "EOS R", "")), 1);
}

TEST_F(Catalogue, ASecondLoadKeepsTheCache) {
  addProfile("Canon EOS 90D", 90);
  const auto before = catalogue.getProfile("Canon", "EOS 90D", "");
  testsupport::ScratchDir other("catalogue2");
  writeBytes(other.file(fileNameFor("canoneos90d")), pack(profileData(91)));
  writeBytes(other.file(fileNameFor("canoneos80d")), pack(profileData(80)));
  catalogue.load(CameraProfilePaths{plist, "", other.path()});
  EXPECT_EQ(catalogue.getProfile("Canon", "EOS 90D", ""), before);
  EXPECT_EQ(marker(catalogue.getProfile("Canon", "EOS 80D", "")), 80);
}

TEST_F(Catalogue, LoadFailures) {
  EXPECT_EQ(plisttest::describe(xkral::Plist::Value(catalogue.rootDictionary())), "{version:i:1}");
  auto message = [&](const CameraProfilePaths& p) {
    try {
      catalogue.load(p);
    } catch (const xkral::Plist::Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message({dir.file("missing.plist"), "", dir.file("new")}), "Can't open file.");
  EXPECT_EQ(catalogue.profilesDir(), dir.file("new"));  // the folder is kept anyway
  std::ofstream(dir.file("empty.plist")).close();
  EXPECT_EQ(message({dir.file("empty.plist"), "", profiles}), "Can't read zero length data");
  std::ofstream(dir.file("bad.plist")) << "<plist><dict><key>a</key></dict></plist>";
  EXPECT_EQ(message({dir.file("bad.plist"), "", profiles}),
            "Plist: XML dictionary value expected for key abut not found");
  std::ofstream(dir.file("array.plist")) << "<plist><array/></plist>";
  EXPECT_THROW(catalogue.load({dir.file("array.plist"), "", profiles}), boost::bad_any_cast);
  EXPECT_EQ(plisttest::describe(xkral::Plist::Value(catalogue.rootDictionary())), "{version:i:1}");

  // A binary list is read as well.
  ASSERT_TRUE(plisttest::writeWithPlistlib(dir.file("bin.plist"), "{'cameras': ['Canon EOS 550D']}", "FMT_BINARY"));
  catalogue.load({dir.file("bin.plist"), "", profiles});
  EXPECT_EQ(plisttest::describe(xkral::Plist::Value(catalogue.rootDictionary())), "{cameras:[\"Canon EOS 550D\"]}");
}

TEST(CatalogueBeforeLoad, LookupIsSafe) {
  CamerasProfiles fresh;  // no load yet: the mutex exists, the folder is empty
  const auto r = fresh.getProfile("Canon", "EOS 550D", "");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->dcpData);
  EXPECT_EQ(&CamerasProfiles::instance(), &CamerasProfiles::instance());
}

TEST_F(Catalogue, ConcurrentFirstRequestsShareOneRecord) {
  addProfile("Nikon Z 6", 6);
  std::vector<std::shared_ptr<const CamerasProfiles::profile_t>> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = catalogue.getProfile(i % 2 ? "NIKON" : "Nikon", "Z 6", ""); });
  for (auto& t : threads) t.join();
  for (const auto& r : got) EXPECT_EQ(r, got[0]);
  EXPECT_EQ(marker(got[0]), 6);
}

}  // namespace
