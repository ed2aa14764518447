// The lens database that ships with the engine, made from lensfun's calibrations: a real
// RAW file finds its lens from its own metadata.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include "engine/camera/lens/LensLookup.h"
#include "engine/camera/lens/LensProfileDatabase.h"
#include "engine/camera/metadata/RawMetadata.h"
#include "engine/core/TextHelpers.h"
#include "support/TestData.h"

using namespace xkral;

namespace {

const std::string kShippedFile = std::string(LUMARIS_PROGRAM_DIR) + "/data/data.mlcdb";

ImageMetadata readRawFile(const std::string& path) {
  auto raw = std::make_unique<LibRaw>();
  EXPECT_EQ(raw->open_file(path.c_str()), LIBRAW_SUCCESS) << path;
  RawMetadataSource source;
  source.make = raw->imgdata.idata.make;
  source.model = raw->imgdata.idata.model;
  auto exif = std::make_shared<Exiv2::ExifData>();
  try {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    *exif = image->exifData();
  } catch (const std::exception&) {
  }
  ImageMetadata m;
  readRawMetadata(m, source, raw->imgdata, path, exif);
  return m;
}

}  // namespace

TEST(ShippedLensDatabase, HoldsLensfunsLensesAndCameras) {
  LensProfileDatabase db;
  ASSERT_TRUE(db.loadFile(kShippedFile));
  EXPECT_GT(db.size(), 1000u);
  std::size_t fisheyes = 0, withCa = 0, withVignette = 0;
  for (const auto& [key, p] : db) {
    ASSERT_FALSE(p->records.empty()) << key;
    EXPECT_GT(p->cropFactor, 0.0f);
    fisheyes += p->fisheye;
    bool ca = false, vig = false;
    for (const auto& r : p->records) {
      ca = ca || r->ca[0].k1 != 0.0f;
      vig = vig || r->vignette.k1 != 0.0f;
    }
    withCa += ca;
    withVignette += vig;
  }
  EXPECT_GT(fisheyes, 10u);
  EXPECT_GT(withCa, 100u);
  EXPECT_GT(withVignette, 100u);
}

TEST(ShippedLensDatabase, FindsTheLensOfACanonEos6dDng) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const ImageMetadata m = readRawFile(testsupport::testDataPath("raw/photoprism_canon_eos_6d.dng"));
  ASSERT_EQ(m.model, "EOS 6D");

  LensProfileDatabase db;
  ASSERT_TRUE(db.loadFile(kShippedFile));
  const auto profile = db.findProfile(m.make, m.model, m.lensMake, m.lensModel, m.lensName, m.lensNumber);
  ASSERT_TRUE(profile) << "lens make '" << m.lensMake << "' model '" << m.lensModel << "' name '" << m.lensName << "'";
  EXPECT_EQ(profile->lensKey, hashToDecimal(profileNameHash("canonef24105mmf4lisusm")));
  EXPECT_FLOAT_EQ(profile->cropFactor, 1.0f);

  // The photo's distortion mapper moves the corners of its frame; its vignette mapper
  // brightens them.
  LensMapper distortion(profile, m.focalLength, m.focalLength35mm, m.focusDistance, m.aperture, false,
                        m.imageWidth, m.imageHeight, 0, 0);
  LensMapper vignette(profile, m.focalLength, m.focalLength35mm, m.focusDistance, m.aperture, true, m.imageWidth,
                      m.imageHeight, 0, 0);
  float x = 0.0f, y = 0.0f;
  distortion.mapPoint(x, y, 1.0f);
  EXPECT_GT(std::hypot(x, y), 1.0f) << "focal " << m.focalLength;
  EXPECT_GT(vignette.vignetteGain(0.0f, 0.0f), 1.2f);
  EXPECT_NEAR(vignette.vignetteGain(m.imageWidth / 2.0f, m.imageHeight / 2.0f), 1.0f, 1e-6f);
}
