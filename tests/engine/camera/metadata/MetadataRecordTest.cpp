// The camera metadata record: defaults, shared members across copies, and its lens lookup.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "engine/camera/lens/LensDbWriter.h"
#include "engine/camera/lens/LensMapper.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/core/EngineSettings.h"
#include "support/TestData.h"

using namespace xkral;

namespace {

std::shared_ptr<const LensMapper> neutralMapper(bool vignette) {
  return std::make_shared<LensMapper>(nullptr, 50.0f, 50.0f, 1.0f, 4.0f, vignette, 600, 400, 0, 0);
}

}  // namespace

TEST(MetadataRecord, DefaultsMarkEveryShotParameterAsNotGiven) {
  const DorvaneExifData r;
  for (float v : {r.iso, r.exposureTime, r.fNumber, r.focalLength, r.focalLength35mm}) EXPECT_EQ(v, -1.0f);
  for (float v : r.lensSpec) EXPECT_EQ(v, -1.0f);
  for (float v : r.wbMultipliers) EXPECT_EQ(v, 1.0f);
  for (float v : r.clipLevels) EXPECT_EQ(v, 0.0f);
  for (int32_t v : r.cropRect) EXPECT_EQ(v, 0);
  EXPECT_EQ(r.temperature, 6500.0f);
  EXPECT_EQ(r.whiteLevel, 65535);
  EXPECT_EQ(r.lensNumber, -1);
  EXPECT_EQ(r.exposureBias, -999.0f);
  EXPECT_TRUE(r.passThrough);
  EXPECT_FALSE(r.cameraRaw);
  for (float v : {r.focalPlaneXResolution, r.focalPlaneYResolution, r.aperture, r.focusDistance, r.tint})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(r.bitsPerSample, 0);
  EXPECT_EQ(r.imageWidth, 0);
  EXPECT_EQ(r.imageHeight, 0);
  for (const std::string* s : {&r.extension, &r.make, &r.model, &r.lensMake, &r.lensModel, &r.lensName})
    EXPECT_TRUE(s->empty());
  EXPECT_FALSE(r.autoTone || r.autoDistortion || r.distortionMapper || r.vignetteMapper || r.cameraProfile ||
               r.foundCameraProfile);
}

TEST(MetadataRecord, CopiesShareMappersAndProfilesAndSelfAssignmentKeepsTexts) {
  DorvaneExifData first;
  first.make = "Canon";
  first.lensName = "EF 24-70mm f/2.8L";
  first.distortionMapper = neutralMapper(false);
  first.vignetteMapper = neutralMapper(true);
  first.cameraProfile = std::make_shared<CamerasProfiles::profile_t>();
  const std::weak_ptr<const LensMapper> distortion = first.distortionMapper;
  {
    const DorvaneExifData copy = first;
    EXPECT_EQ(copy.distortionMapper, first.distortionMapper);
    EXPECT_EQ(copy.vignetteMapper, first.vignetteMapper);
    EXPECT_EQ(copy.cameraProfile, first.cameraProfile);
    EXPECT_EQ(first.distortionMapper.use_count(), 2);
    EXPECT_EQ(copy.lensName, first.lensName);
  }
  EXPECT_FALSE(distortion.expired());
  EXPECT_EQ(first.distortionMapper.use_count(), 1);

  DorvaneExifData& alias = first;
  first = alias;
  EXPECT_EQ(first.make, "Canon");
  EXPECT_EQ(first.lensName, "EF 24-70mm f/2.8L");
  EXPECT_EQ(first.distortionMapper.use_count(), 1);
}

TEST(MetadataRecord, ImageMetadataCopiesTheRecordAndKeepsTheExifData) {
  EXPECT_EQ(ImageMetadata().exifData, nullptr);
  EXPECT_EQ(ImageMetadata().iso, -1.0f);

  DorvaneExifData record;
  record.iso = 400.0f;
  record.model = "EOS 80D";
  record.vignetteMapper = neutralMapper(true);
  auto exif = std::make_shared<Exiv2::ExifData>();
  const auto metadata = std::make_shared<ImageMetadata>(record, exif);
  EXPECT_EQ(metadata->iso, 400.0f);
  EXPECT_EQ(metadata->model, "EOS 80D");
  EXPECT_EQ(metadata->vignetteMapper, record.vignetteMapper);
  EXPECT_EQ(metadata->exifData, exif);
  EXPECT_EQ(metadata->exposureBias, -999.0f);
}

// The lens-profile database is process-wide and loads once, so every lookup of this binary
// runs in this one test, after the engine context names a folder with a generated database.
TEST(MetadataRecord, FindLensCorrectionStoresBothMappersOnlyWhenTheLensIsKnown) {
  testsupport::ScratchDir dir("lensdb");
  lenstest::Entry entry;
  entry.entryKey = 7;
  entry.lensKey = lenstest::key("ef2470mmf2.8l");
  entry.makerKey = lenstest::key("canon");
  entry.records = {lenstest::record(24.0f, 1.0f, 2.8f, lenstest::radial(0.05f)),
                   lenstest::record(70.0f, 1.0f, 2.8f, lenstest::radial(0.02f))};
  lenstest::writeFile(dir.file("data.mlcdb"), lenstest::database({entry}));
  SKralContext context;
  context.dataDir = dir.path();
  setEngineContext(makeEngineContext(context));

  DorvaneExifData known;
  known.make = "Canon";
  known.model = "EOS 5D";
  known.lensName = "EF 24-70mm f/2.8L";
  known.focalLength = 35.0f;
  known.focalLength35mm = 35.0f;
  known.focusDistance = 2.0f;
  known.aperture = 4.0f;
  known.imageWidth = 6000;
  known.imageHeight = 4000;
  const DorvaneExifData before = known;
  known.findLensCorrection();
  ASSERT_TRUE(known.distortionMapper && known.vignetteMapper);
  EXPECT_NE(known.distortionMapper, known.vignetteMapper);
  EXPECT_NE(known.distortionMapper->model.k1, 0.0f);  // interpolated between the two records
  EXPECT_EQ(known.make, before.make);
  EXPECT_EQ(known.focalLength, before.focalLength);

  DorvaneExifData unknown = before;
  unknown.lensName = "EF 50mm f/1.8";
  const auto held = neutralMapper(false);
  unknown.distortionMapper = held;
  unknown.findLensCorrection();
  EXPECT_EQ(unknown.distortionMapper, held);
  EXPECT_EQ(unknown.vignetteMapper, nullptr);

  setEngineContext(nullptr);
}
