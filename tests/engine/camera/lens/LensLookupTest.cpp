// Finding a photo's lens in a database: names and name hashes, lens numbers, makers.
#include <gtest/gtest.h>

#include "LensDbWriter.h"
#include "engine/camera/lens/LensProfileDatabase.h"

using namespace xkral;
using lenstest::Entry;
using lenstest::key;

namespace {

Entry lens(uint64_t entryKey, const std::string& normalisedLens, const std::string& normalisedMaker = "x",
           int32_t lensNumber = -1) {
  Entry e;
  e.entryKey = entryKey;
  e.lensKey = key(normalisedLens);
  e.makerKey = key(normalisedMaker);
  e.lensNumber = lensNumber;
  return e;
}

LensProfileDatabase db(const std::vector<Entry>& entries) {
  ByteReader reader;
  lenstest::fill(reader, lenstest::database(entries));
  LensProfileDatabase out;
  out.parse(reader);
  return out;
}

/** The entry key of the profile found, or "none". */
std::string found(const LensProfileDatabase& d, const std::string& make, const std::string& model,
                  const std::string& lensMake, const std::string& lensModel, const std::string& lensName,
                  int32_t lensNumber = -1) {
  const auto p = d.findProfile(make, model, lensMake, lensModel, lensName, lensNumber);
  if (!p) return "none";
  for (const auto& [k, v] : d)
    if (v == p) return k;
  return "?";
}

}  // namespace

TEST(LensLookup, MatchesNormalisedNamesAndTheirHashes) {
  const LensProfileDatabase d = db({
      lens(1, "ef2470mmf2.8l"),
      lens(2, "sonydsc-rx100m3"),  // not normalised without hyphens: never met
      lens(3, "sonydscrx100m3"),   // fixed lens: camera make and model joined by a blank
      lens(4, "canonef50mmf1.8"),  // camera make followed by the lens name
      lens(5, ""),                 // the hash of the empty text
  });
  struct Case {
    const char* make;
    const char* model;
    const char* lensMake;
    const char* lensModel;
    const char* lensName;
    const char* want;
  };
  const Case cases[] = {
      {"Canon", "EOS 5D", "", "", "EF 24-70mm f/2.8L", "1"},
      {"Canon", "EOS 5D", "", "", "ef-24-70MM F2.8L", "1"},
      {"Canon", "EOS 5D", "", "", "\"EF 24-70\"mm f/2.8 L", "1"},
      {"Canon", "EOS 5D", "", "", "EF 24-70mm f2.8", "none"},
      {"Sony", "DSC-RX100M3", "", "", "", "3"},
      {"SONY", "DSC RX100 M3", "", "", "", "3"},
      {"Sony", "Other", "Sony", "DSC-RX100M3", "", "3"},  // lens make and model as given
      {"Canon", "EOS 5D", "", "", "EF 50mm f/1.8", "4"},
      {"", "", "", "", "", "none"},  // a lone blank normalises to nothing
      {"", "", "", "", "\" /-\"", "none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(found(d, c.make, c.model, c.lensMake, c.lensModel, c.lensName), c.want)
        << c.make << "|" << c.model << "|" << c.lensName;
}

TEST(LensLookup, LensNumberNarrowsOnlyWhenOneCandidateCarriesIt) {
  // Both candidates share the lens name; maker keys decide among what remains.
  const LensProfileDatabase d = db({
      lens(1, "ef50mm", "x", 137),
      lens(2, "ef50mm", "canon", -1),
      lens(3, "ef50mm", "canon", 138),
  });
  EXPECT_EQ(found(d, "Canon", "EOS", "", "", "EF 50mm", 137), "1");   // only 1 carries 137
  EXPECT_EQ(found(d, "Canon", "EOS", "", "", "EF 50mm", -1), "2");    // all remain: maker picks 2
  EXPECT_EQ(found(d, "Canon", "EOS", "", "", "EF 50mm", 999), "2");   // nobody carries 999
  EXPECT_EQ(found(d, "Canon", "EOS", "", "", "EF 50mm", 138), "3");
}

TEST(LensLookup, MakerPicksAmongSeveralCandidatesElseKeyOrder) {
  const LensProfileDatabase byMaker = db({
      lens(10, "lens", "canon"),
      lens(9, "lens", "nikoncorporation"),  // "9" sorts after "10"
  });
  EXPECT_EQ(found(byMaker, "NIKON", "D850", "", "", "Lens"), "9");
  EXPECT_EQ(found(byMaker, "Canon", "EOS", "", "", "Lens"), "10");
  EXPECT_EQ(found(byMaker, "Sony", "A7", "", "", "Lens"), "10");  // neither: first in key order

  const LensProfileDatabase plainMaker = db({lens(10, "lens", "x"), lens(9, "lens", "nikon")});
  EXPECT_EQ(found(plainMaker, "Nikon", "D850", "", "", "Lens"), "9");
  // One candidate needs no maker.
  const LensProfileDatabase single = db({lens(4, "lens", "canon")});
  EXPECT_EQ(found(single, "Nikon", "D850", "", "", "Lens"), "4");
}

TEST(LensLookup, EmptyDatabaseFindsNothing) {
  EXPECT_FALSE(LensProfileDatabase().findProfile("Canon", "EOS 5D", "Canon", "EF 50mm", "EF 50mm", 1));
}
