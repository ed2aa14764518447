// The lens-profile database file: fields, counts, key order, damaged files, and the
// process-wide instance (checked in fresh child processes, since it loads only once).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "LensDbWriter.h"
#include "engine/camera/lens/LensLookup.h"
#include "engine/camera/lens/LensProfileDatabase.h"
#include "engine/core/EngineSettings.h"
#include "support/TestData.h"

using namespace xkral;
using lenstest::Entry;

namespace {

LensProfileDatabase parsed(const std::vector<uint8_t>& bytes) {
  ByteReader reader;
  lenstest::fill(reader, bytes);
  LensProfileDatabase db;
  db.parse(reader);
  return db;
}

std::vector<std::string> keys(const LensProfileDatabase& db) {
  std::vector<std::string> out;
  for (const auto& [k, p] : db) out.push_back(k);
  return out;
}

Entry sampleEntry() {
  Entry e;
  e.entryKey = 18446744073709551615ull;
  e.makerKey = lenstest::key("canon");
  e.lensKey = lenstest::key("ef2470mmf2.8l");
  e.aux = 1;
  e.fisheye = 2;
  e.cropFactor = 1.6f;
  e.lensNumber = 137;
  LensModelParams m;
  m.fx = 1.1f; m.fy = 1.2f; m.cx = 0.49f; m.cy = 0.51f;
  m.k1 = -0.1f; m.k2 = 0.02f; m.k3 = -0.003f; m.p1 = 0.0004f; m.p2 = -0.0005f;
  m.scale = 0.97f; m.errorScore = 0.25f; m.disabled = true;
  LensPersModel r = lenstest::record(24.0f, 0.5f, 2.8f, m);
  r.ca[1].k1 = 7.0f;
  r.vignette.disabled = false;
  e.records = {r, lenstest::record(70.0f, 10.0f, 4.0f, lenstest::radial(0.3f))};
  return e;
}

}  // namespace

TEST(LensDatabaseFile, ReadsEveryFieldInFileOrder) {
  const LensProfileDatabase db = parsed(lenstest::database({sampleEntry()}));
  ASSERT_EQ(db.size(), 1u);
  const auto& [key, p] = *db.begin();
  EXPECT_EQ(key, "18446744073709551615");  // twenty digits, unsigned
  EXPECT_EQ(p->makerKey, hashToDecimal(lenstest::key("canon")));
  EXPECT_EQ(p->lensKey, hashToDecimal(lenstest::key("ef2470mmf2.8l")));
  EXPECT_TRUE(p->auxFlag);
  EXPECT_TRUE(p->fisheye);  // any nonzero byte
  EXPECT_FLOAT_EQ(p->cropFactor, 1.6f);
  EXPECT_EQ(p->lensNumber, 137);
  ASSERT_EQ(p->records.size(), 2u);
  const LensPersModel& r = *p->records[0];
  EXPECT_EQ(r.focalLength, 24.0f);
  EXPECT_EQ(r.focusDistance, 0.5f);
  EXPECT_EQ(r.aperture, 2.8f);
  const LensModelParams& d = r.distortion;
  EXPECT_EQ(d.fx, 1.1f); EXPECT_EQ(d.fy, 1.2f); EXPECT_EQ(d.cx, 0.49f); EXPECT_EQ(d.cy, 0.51f);
  EXPECT_EQ(d.k1, -0.1f); EXPECT_EQ(d.k2, 0.02f); EXPECT_EQ(d.k3, -0.003f);
  EXPECT_EQ(d.p1, 0.0004f); EXPECT_EQ(d.p2, -0.0005f);
  EXPECT_EQ(d.scale, 0.97f); EXPECT_EQ(d.errorScore, 0.25f);
  EXPECT_TRUE(d.disabled);
  EXPECT_EQ(r.ca[1].k1, 7.0f);   // the models stand in the order distortion, CA 0-2, vignette
  EXPECT_EQ(r.ca[2].k1, -0.1f);
  EXPECT_FALSE(r.vignette.disabled);
  EXPECT_EQ(p->records[1]->distortion.k1, 0.3f);
  EXPECT_EQ(p->records[1]->focalLength, 70.0f);
}

TEST(LensDatabaseFile, FlagsAndCounts) {
  Entry none;
  none.entryKey = 2;
  none.recordCount = -3;
  const LensProfileDatabase db = parsed(lenstest::database({none}));
  ASSERT_EQ(db.size(), 1u);
  EXPECT_TRUE(db.begin()->second->records.empty());
  EXPECT_FALSE(db.begin()->second->auxFlag);
  EXPECT_FALSE(db.begin()->second->fisheye);

  for (int32_t count : {0, -5, INT32_MIN}) {
    lenstest::Writer w;
    w.i32(count);
    w.u64(1);  // trailing bytes are ignored
    EXPECT_TRUE(parsed(w.bytes()).empty()) << count;
  }
}

TEST(LensDatabaseFile, KeysInByteOrderAndLaterDuplicateWins) {
  Entry a, b, c, first7, second7;
  a.entryKey = 9; b.entryKey = 10; c.entryKey = 100;
  first7.entryKey = 7; first7.lensNumber = 1;
  second7.entryKey = 7; second7.lensNumber = 2;
  const LensProfileDatabase db = parsed(lenstest::database({a, first7, b, c, second7}));
  EXPECT_EQ(keys(db), (std::vector<std::string>{"10", "100", "7", "9"}));
  for (const auto& [k, p] : db)
    if (k == "7") {
      EXPECT_EQ(p->lensNumber, 2);
    }
}

TEST(LensDatabaseFile, ParseReplacesContents) {
  Entry a, b;
  a.entryKey = 1;
  b.entryKey = 2;
  ByteReader r1, r2;
  lenstest::fill(r1, lenstest::database({a}));
  lenstest::fill(r2, lenstest::database({b}));
  LensProfileDatabase db;
  db.parse(r1);
  db.parse(r2);
  EXPECT_EQ(keys(db), std::vector<std::string>{"2"});
}

// Damage: every cut of a valid file and counts the bytes cannot hold end in the reader's
// error with nothing kept and nothing large allocated.
TEST(LensDatabaseFile, DamagedFilesGiveTheReadersErrorAndNoEntries) {
  Entry second = sampleEntry();
  second.entryKey = 5;
  const std::vector<uint8_t> whole = lenstest::database({sampleEntry(), second});
  ASSERT_EQ(whole.size(), 4 + 2 * (38 + 2 * 237));
  for (size_t n = 0; n < whole.size(); ++n) {
    ByteReader reader;
    lenstest::fill(reader, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
    LensProfileDatabase db;
    EXPECT_THROW(db.parse(reader), ByteReaderError) << n;
    EXPECT_TRUE(db.empty()) << n;
  }

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  lenstest::Writer hugeEntries;
  hugeEntries.i32(INT32_MAX);
  hugeEntries.entry(Entry());
  Entry hugeRecords;
  hugeRecords.recordCount = INT32_MAX;
  Entry twoRecordsOneGiven;
  twoRecordsOneGiven.records = {lenstest::record(50, 1, 2, lenstest::radial(0.1f))};
  twoRecordsOneGiven.recordCount = 2;
  const Case cases[] = {
      {"entry count", hugeEntries.bytes(), "Lens entry count exceeds the data."},
      {"record count", lenstest::database({hugeRecords}), "Lens record count exceeds the data."},
      {"one record short", lenstest::database({twoRecordsOneGiven}), "Lens record count exceeds the data."},
      {"empty file", {}, "Unexpected end of data."},
      {"cut count", {1, 0}, "Unexpected end of data."},
  };
  for (const Case& c : cases) {
    ByteReader reader;
    lenstest::fill(reader, c.bytes);
    LensProfileDatabase db;
    try {
      db.parse(reader);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ByteReaderError& e) {
      EXPECT_EQ(e.message(), c.message) << c.name;
    }
    EXPECT_TRUE(db.empty()) << c.name;
  }
}

TEST(LensDatabaseFile, LoadFile) {
  testsupport::ScratchDir dir("lensdb");
  LensProfileDatabase db;
  EXPECT_FALSE(db.loadFile(dir.file("missing.mlcdb")));
  EXPECT_FALSE(db.loadFile(dir.path()));  // a folder
  lenstest::writeFile(dir.file("ok.mlcdb"), lenstest::database({sampleEntry()}));
  EXPECT_TRUE(db.loadFile(dir.file("ok.mlcdb")));
  EXPECT_EQ(db.size(), 1u);
  std::vector<uint8_t> cut = lenstest::database({sampleEntry()});
  cut.pop_back();
  lenstest::writeFile(dir.file("cut.mlcdb"), cut);
  EXPECT_FALSE(db.loadFile(dir.file("cut.mlcdb")));
  EXPECT_TRUE(db.empty());
}

// ---- The process-wide instance, each case in a fresh process. ----

namespace {

void useDataFolder(const std::string& folder) {
  SKralContext context;
  context.dataDir = folder;
  setEngineContext(makeEngineContext(context));
}

// A child's verdict as its exit code (0: every check held); it removes its own scratch
// folder, since a child's stack is never unwound.
[[noreturn]] void childExit(int code, const std::string& folder) {
  if (!folder.empty()) std::filesystem::remove_all(folder);
  std::_Exit(code);
}
#define CHILD_CHECK(cond) \
  if (!(cond)) childExit(__LINE__ % 200 + 1, dir.path())

}  // namespace

class LensDatabaseInstance : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LensDatabaseInstance, WithoutAFileStaysEmptyAndDoesNotRetry) {
  testsupport::ScratchDir dir("lensinst");
  EXPECT_EXIT(
      {
        useDataFolder(dir.path());
        CHILD_CHECK(LensProfileDatabase::instance().empty());
        lenstest::writeFile(dir.file("data.mlcdb"), lenstest::database({sampleEntry()}));
        CHILD_CHECK(LensProfileDatabase::instance().empty());
        CHILD_CHECK(&LensProfileDatabase::instance() == &LensProfileDatabase::instance());
        childExit(0, dir.path());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LensDatabaseInstance, BeforeVexelInitIsEmpty) {
  testsupport::ScratchDir dir("lensinst");
  EXPECT_EXIT(
      {
        setEngineContext(nullptr);
        CHILD_CHECK(LensProfileDatabase::instance().empty());
        CHILD_CHECK(!LensProfileDatabase::find("Canon", "EOS 5D", "", "", "", -1));
        childExit(0, dir.path());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LensDatabaseInstance, DamagedFileLeavesItEmpty) {
  testsupport::ScratchDir dir("lensinst");
  std::vector<uint8_t> bytes = lenstest::database({sampleEntry()});
  bytes.resize(bytes.size() - 100);
  lenstest::writeFile(dir.file("data.mlcdb"), bytes);
  EXPECT_EXIT(
      {
        useDataFolder(dir.path());
        CHILD_CHECK(LensProfileDatabase::instance().empty());
        childExit(0, dir.path());
      },
      ::testing::ExitedWithCode(0), "");
}

// Loaded once, by many threads at once; all of them see the whole file, and a later change of
// the file changes nothing.
TEST_F(LensDatabaseInstance, LoadsOnceForConcurrentCallers) {
  testsupport::ScratchDir dir("lensinst");
  Entry other;
  other.entryKey = 3;
  lenstest::writeFile(dir.file("data.mlcdb"), lenstest::database({sampleEntry(), other}));
  EXPECT_EXIT(
      {
        useDataFolder(dir.path());
        std::atomic<int> bad{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
          threads.emplace_back([&] {
            const LensProfileDatabase& db = LensProfileDatabase::instance();
            if (db.size() != 2 || db.begin()->first != "18446744073709551615") ++bad;
          });
        for (auto& t : threads) t.join();
        CHILD_CHECK(bad == 0);
        lenstest::writeFile(dir.file("data.mlcdb"), lenstest::database({}));
        CHILD_CHECK(LensProfileDatabase::instance().size() == 2);
        childExit(0, dir.path());
      },
      ::testing::ExitedWithCode(0), "");
}

// The road of a RAW photo: a generated database in the data folder, the lookup by the
// record's names, and mappers with the interpolated models: records at 24 and 70 mm, a photo
// at 35 mm, so the 24 mm models weigh (ln 70 - ln 35) / (ln 70 - ln 24).
TEST_F(LensDatabaseInstance, GeneratedDatabaseGivesInterpolatedMappers) {
  testsupport::ScratchDir dir("lensinst");
  Entry lens;
  lens.makerKey = lenstest::key("canon");
  lens.lensKey = lenstest::key("ef2470mmf2.8l");
  lens.cropFactor = 1.0f;
  LensPersModel wide = lenstest::record(24, 1, 2.8f, lenstest::radial(0.1f, 0.01f));
  LensPersModel tele = lenstest::record(70, 1, 2.8f, lenstest::radial(-0.2f, 0.01f));
  wide.vignette = lenstest::radial(-0.5f);
  tele.vignette = lenstest::radial(-0.1f);
  lens.records = {wide, tele};
  lenstest::writeFile(dir.file("data.mlcdb"), lenstest::database({lens}));
  EXPECT_EXIT(
      {
        useDataFolder(dir.path());
        const LensMappers none = findLensMappers("Canon", "EOS 5D", "", "", "EF 85mm f/1.8", -1, 35, 35, 2, 4,
                                                 6000, 4000);
        CHILD_CHECK(!none.distortion && !none.vignette);
        const LensMappers m = findLensMappers("Canon", "EOS 5D Mark III", "Canon", "EF24-70mm f/2.8L USM",
                                              "EF 24-70mm f/2.8L", -1, 35, 35, 2, 4, 6000, 4000);
        CHILD_CHECK(m.distortion && m.vignette);
        const double t = (std::log(70.0) - std::log(35.0)) / (std::log(70.0) - std::log(24.0));
        CHILD_CHECK(std::fabs(t - 0.6475) < 5e-5);
        CHILD_CHECK(std::fabs(m.distortion->model.k1 - (t * 0.1 + (1 - t) * -0.2)) < 1e-6);
        CHILD_CHECK(std::fabs(m.vignette->model.k1 - (t * -0.5 + (1 - t) * -0.1)) < 1e-6);
        CHILD_CHECK(m.distortion->hasChromaticAberration());  // CA models built, distance 2
        CHILD_CHECK(std::fabs(m.distortion->model.centreX - 3000.0f) < 1e-3);
        CHILD_CHECK(std::fabs(m.distortion->model.focalX - 0.8f * 6000.0f) < 1e-2);
        CHILD_CHECK(m.vignette->vignetteGain(3000.0f, 2000.0f) == 1.0f);
        CHILD_CHECK(m.vignette->vignetteGain(0.0f, 0.0f) > 1.0f);
        childExit(0, dir.path());
      },
      ::testing::ExitedWithCode(0), "");
}
