// Exif and XMP readers: tag lookups under both prefixes, value conversions, damaged values,
// a JPEG written through Exiv2 and real photos.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <exiv2/exiv2.hpp>

#include "engine/camera/metadata/ExifXmpReaders.h"
#include "engine/core/EngineError.h"
#include "support/TestData.h"

using namespace xkral;

namespace {

constexpr float kTolerance = 1e-3f;  // printed values of the cases are rounded to 3 places

class Exiv2Quiet : public ::testing::Environment {
public:
  void SetUp() override { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); }
};
const auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new Exiv2Quiet);

void addRationals(Exiv2::ExifData& exif, const std::string& key, const std::string& text) {
  Exiv2::URationalValue value;
  value.read(text);
  exif.add(Exiv2::ExifKey(key), &value);
}

void addXmpSeq(Exiv2::XmpData& xmp, const std::string& key, const std::vector<std::string>& items) {
  Exiv2::XmpArrayValue value(Exiv2::xmpSeq);
  for (const auto& item : items) value.read(item);
  xmp.add(Exiv2::XmpKey(key), &value);
}

DorvaneExifData fromExif(const Exiv2::ExifData& exif) {
  DorvaneExifData r;
  readExifMetadata(r, exif);
  return r;
}

DorvaneExifData fromXmp(const Exiv2::XmpData& xmp) {
  DorvaneExifData r;
  readXmpMetadata(r, xmp);
  return r;
}

}  // namespace

TEST(ExifReader, ReadsShotParametersUnderEitherPrefix) {
  Exiv2::ExifData exif;
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(185, 10);
  exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
  exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 3);
  exif["Exif.Photo.ApertureValue"] = Exiv2::URational(497, 100);
  exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);  // never read: fNumber comes from Av
  exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(28);
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Model"] = "Canon EOS 80D";
  exif["Exif.Image.BitsPerSample"] = uint16_t(14);
  const DorvaneExifData r = fromExif(exif);
  EXPECT_NEAR(r.exposureTime, 0.004f, 1e-7f);
  EXPECT_NEAR(r.focalLength, 18.5f, 1e-6f);
  EXPECT_EQ(r.iso, 400.0f);
  EXPECT_NEAR(r.exposureBias, -0.667f, kTolerance);
  EXPECT_NEAR(r.fNumber, 5.598f, kTolerance);
  EXPECT_EQ(r.focalLength35mm, 28.0f);
  EXPECT_EQ(r.make, "Canon");
  EXPECT_EQ(r.model, "");  // only UniqueCameraModel names the model
  EXPECT_EQ(r.bitsPerSample, 14);
  // Without LensSpecification the shortest focal length and its f-number become 0.
  EXPECT_EQ(r.lensSpec, (std::array<float, 4>{0.0f, -1.0f, 0.0f, -1.0f}));
  // The Exif reader never sets lens texts.
  EXPECT_TRUE(r.lensMake.empty() && r.lensModel.empty());

  Exiv2::ExifData tiffEp;  // TIFF/EP keeps its tags in the first directory
  tiffEp["Exif.Image.ISOSpeedRatings"] = uint16_t(800);
  tiffEp["Exif.Image.ExposureTime"] = Exiv2::URational(1, 60);
  tiffEp["Exif.Image.ApertureValue"] = Exiv2::URational(5, 1);
  tiffEp["Exif.Image.UniqueCameraModel"] = "Canon EOS 5D";
  const DorvaneExifData t = fromExif(tiffEp);
  EXPECT_EQ(t.iso, 800.0f);
  EXPECT_NEAR(t.exposureTime, 1.0f / 60.0f, 1e-7f);
  EXPECT_NEAR(t.fNumber, 5.657f, kTolerance);
  EXPECT_EQ(t.model, "Canon EOS 5D");
  EXPECT_EQ(t.exposureBias, -999.0f);

  Exiv2::ExifData large;  // numerators beyond the signed range stay positive
  large["Exif.Photo.ExposureTime"] = Exiv2::URational(3000000000u, 1000000000u);
  EXPECT_NEAR(fromExif(large).exposureTime, 3.0f, 1e-6f);
}

TEST(ExifReader, ApertureValueAloneGivesTheFNumber) {
  struct Case {
    const char* name;
    std::function<void(Exiv2::ExifData&)> fill;
    float fNumber;
  };
  const Case cases[] = {
      {"no ApertureValue", [](Exiv2::ExifData& e) { e["Exif.Photo.FNumber"] = Exiv2::URational(4, 1); }, -1.0f},
      {"ApertureValue 0", [](Exiv2::ExifData& e) { e["Exif.Photo.ApertureValue"] = Exiv2::URational(0, 1); },
       -1.0f},
      {"ApertureValue 0/0", [](Exiv2::ExifData& e) { e["Exif.Photo.ApertureValue"] = Exiv2::URational(0, 0); },
       -1.0f},
      {"ApertureValue 6", [](Exiv2::ExifData& e) { e["Exif.Photo.ApertureValue"] = Exiv2::URational(6, 1); },
       8.0f},
      {"ApertureValue 1e9", [](Exiv2::ExifData& e) { e["Exif.Photo.ApertureValue"] = Exiv2::URational(1000000000u, 1u); },
       -1.0f},
  };
  for (const Case& c : cases) {
    Exiv2::ExifData exif;
    c.fill(exif);
    DorvaneExifData r;
    r.fNumber = 99.0f;  // always replaced
    readExifMetadata(r, exif);
    EXPECT_NEAR(r.fNumber, c.fNumber, kTolerance) << c.name;
  }
}

TEST(ExifReader, DamagedValuesLeaveTheirFieldsAlone) {
  Exiv2::ExifData exif;
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 0);
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(0, 0);
  exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 0);
  exif["Exif.Photo.ISOSpeedRatings"] = "";  // a value without components
  addRationals(exif, "Exif.Photo.LensSpecification", "24/1 70/1");  // two of four components
  exif["Exif.Photo.FocalLengthIn35mmFilm"] = "x";
  const DorvaneExifData r = fromExif(exif);
  EXPECT_EQ(r.exposureTime, -1.0f);
  EXPECT_EQ(r.focalLength, -1.0f);
  EXPECT_EQ(r.exposureBias, -999.0f);
  EXPECT_EQ(r.iso, -1.0f);
  EXPECT_EQ(r.focalLength35mm, -1.0f);
  EXPECT_EQ(r.lensSpec, (std::array<float, 4>{24.0f, 70.0f, -1.0f, -1.0f}));
  for (float v : {r.exposureTime, r.focalLength, r.exposureBias, r.fNumber}) EXPECT_TRUE(std::isfinite(v));

  Exiv2::ExifData unknown;  // 0/0 marks an unknown f-number in a LensSpecification tag
  addRationals(unknown, "Exif.Photo.LensSpecification", "24/1 105/1 0/0 4/1");
  EXPECT_EQ(fromExif(unknown).lensSpec, (std::array<float, 4>{24.0f, 105.0f, -1.0f, 4.0f}));
}

TEST(ExifReader, OnlyNamedFieldsChange) {
  DorvaneExifData r;
  r.lensMake = "Sigma";
  r.temperature = 5000.0f;
  r.focalLength = 35.0f;
  r.bitsPerSample = 12;
  readExifMetadata(r, Exiv2::ExifData());
  EXPECT_EQ(r.lensMake, "Sigma");
  EXPECT_EQ(r.temperature, 5000.0f);
  EXPECT_EQ(r.focalLength, 35.0f);
  EXPECT_EQ(r.bitsPerSample, 12);
  EXPECT_EQ(r.fNumber, -1.0f);
}

TEST(XmpReader, ReadsShotParametersAndLensTexts) {
  Exiv2::XmpData xmp;
  xmp["Xmp.exif.ExposureTime"] = "1/250";
  xmp["Xmp.exif.FocalLength"] = "185/10";
  addXmpSeq(xmp, "Xmp.exif.ISOSpeedRatings", {"400"});
  xmp["Xmp.exif.ExposureBiasValue"] = "-2/3";
  xmp["Xmp.exif.ApertureValue"] = "497/100";
  xmp["Xmp.exif.FocalLengthIn35mmFilm"] = "28";
  addXmpSeq(xmp, "Xmp.exifEX.LensSpecification", {"24/1", "70/1", "28/10", "4/1"});
  xmp["Xmp.exifEX.LensMake"] = "Sigma";
  xmp["Xmp.exifEX.LensModel"] = "24-70mm F2.8 DG OS HSM | A";
  xmp["Xmp.tiff.Make"] = "Canon";  // the XMP reader sets no camera names
  const DorvaneExifData r = fromXmp(xmp);
  EXPECT_NEAR(r.exposureTime, 0.004f, 1e-7f);
  EXPECT_NEAR(r.focalLength, 18.5f, 1e-6f);
  EXPECT_EQ(r.iso, 400.0f);
  EXPECT_NEAR(r.exposureBias, -0.667f, kTolerance);
  EXPECT_NEAR(r.fNumber, 5.598f, kTolerance);
  EXPECT_EQ(r.focalLength35mm, 28.0f);
  EXPECT_EQ(r.lensSpec, (std::array<float, 4>{24.0f, 70.0f, 2.8f, 4.0f}));
  EXPECT_EQ(r.lensMake, "Sigma");
  EXPECT_EQ(r.lensModel, "24-70mm F2.8 DG OS HSM | A");
  EXPECT_TRUE(r.make.empty() && r.model.empty());
  EXPECT_EQ(r.bitsPerSample, 0);

  Exiv2::XmpData second;  // the second prefix
  second["Xmp.exifEX.ExposureTime"] = "1/8";
  const DorvaneExifData s = fromXmp(second);
  EXPECT_EQ(s.exposureTime, 0.125f);
  EXPECT_EQ(s.lensSpec, (std::array<float, 4>{0.0f, -1.0f, 0.0f, -1.0f}));
}

TEST(XmpReader, AnEmptyValueThrowsAfterTheFieldsBeforeIt) {
  Exiv2::XmpData xmp;
  addXmpSeq(xmp, "Xmp.exif.ISOSpeedRatings", {"200"});
  xmp["Xmp.exif.ExposureTime"] = "";
  xmp["Xmp.exifEX.LensMake"] = "Sigma";
  DorvaneExifData r;
  try {
    readXmpMetadata(r, xmp);
    FAIL() << "no exception";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.message(), "Cannot parse Exiv2::XmpData:");
  }
  EXPECT_EQ(r.iso, 200.0f);
  EXPECT_TRUE(r.lensMake.empty());

  Exiv2::XmpData odd;  // texts that are no number, or a zero denominator, change nothing
  odd["Xmp.exif.ExposureTime"] = "fast";
  odd["Xmp.exif.FocalLength"] = "50/0";
  odd["Xmp.exif.ApertureValue"] = "nan";
  const DorvaneExifData o = fromXmp(odd);
  EXPECT_EQ(o.exposureTime, -1.0f);
  EXPECT_EQ(o.focalLength, -1.0f);
  EXPECT_EQ(o.fNumber, -1.0f);
}

TEST(MetadataReaders, ExifWinsOverXmpAndXmpServesFilesWithoutExif) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  Exiv2::XmpData xmp;
  xmp["Xmp.exifEX.LensModel"] = "EF 50mm f/1.8";
  xmp["Xmp.exif.ExposureTime"] = "";  // would throw if the XMP were read

  DorvaneExifData both;
  readExifOrXmpMetadata(both, exif, xmp);
  EXPECT_EQ(both.make, "Canon");
  EXPECT_TRUE(both.lensModel.empty());

  Exiv2::XmpData lensOnly;
  lensOnly["Xmp.exifEX.LensMake"] = "Canon";
  lensOnly["Xmp.exifEX.LensModel"] = "EF 50mm f/1.8";
  DorvaneExifData xmpOnly;
  readExifOrXmpMetadata(xmpOnly, Exiv2::ExifData(), lensOnly);
  EXPECT_EQ(xmpOnly.lensMake, "Canon");
  EXPECT_EQ(xmpOnly.lensModel, "EF 50mm f/1.8");
  EXPECT_TRUE(xmpOnly.make.empty() && xmpOnly.model.empty());
}

namespace {

struct ReadBack {
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
};

// Creates a small JPEG through Exiv2, writes the metadata into it and reads the file again.
ReadBack writeAndReadJpeg(const std::string& path, const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
  {
    auto image = Exiv2::ImageFactory::create(Exiv2::ImageType::jpeg, path);
    image->setExifData(exif);
    image->setXmpData(xmp);
    image->writeMetadata();
  }
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  return {image->exifData(), image->xmpData()};
}

}  // namespace

TEST(MetadataReaders, JpegWrittenThroughExiv2YieldsTheShotParameters) {
  testsupport::ScratchDir dir("exifjpeg");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Model"] = "Canon EOS 80D";
  exif["Exif.Image.UniqueCameraModel"] = "Canon EOS 80D";
  exif["Exif.Image.Orientation"] = uint16_t(6);
  exif["Exif.Photo.DateTimeOriginal"] = "2019:05:04 10:11:12";
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(185, 10);
  exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
  exif["Exif.Photo.ApertureValue"] = Exiv2::URational(497, 100);
  exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 3);
  exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(29);
  addRationals(exif, "Exif.Photo.LensSpecification", "18/1 135/1 35/10 56/10");
  exif["Exif.Photo.LensModel"] = "EF-S18-135mm f/3.5-5.6 IS USM";
  Exiv2::XmpData xmp;
  xmp["Xmp.exifEX.LensMake"] = "Canon";  // ignored: the file has Exif

  const ReadBack back = writeAndReadJpeg(dir.file("shot.jpg"), exif, xmp);
  ASSERT_GT(back.exif.count(), 0);
  ASSERT_GT(back.xmp.count(), 0);
  DorvaneExifData r;
  readExifOrXmpMetadata(r, back.exif, back.xmp);
  EXPECT_EQ(r.make, "Canon");
  EXPECT_EQ(r.model, "Canon EOS 80D");
  EXPECT_NEAR(r.exposureTime, 0.004f, 1e-7f);
  EXPECT_NEAR(r.focalLength, 18.5f, 1e-6f);
  EXPECT_EQ(r.iso, 400.0f);
  EXPECT_NEAR(r.fNumber, 5.598f, kTolerance);
  EXPECT_NEAR(r.exposureBias, -0.667f, kTolerance);
  EXPECT_EQ(r.focalLength35mm, 29.0f);
  EXPECT_EQ(r.lensSpec, (std::array<float, 4>{18.0f, 135.0f, 3.5f, 5.6f}));
  EXPECT_TRUE(r.lensMake.empty());

  Exiv2::XmpData lensXmp;
  lensXmp["Xmp.exif.ExposureTime"] = "1/30";
  lensXmp["Xmp.exifEX.LensMake"] = "Sigma";
  lensXmp["Xmp.exifEX.LensModel"] = "30mm F1.4 DC HSM";
  const ReadBack xmpOnly = writeAndReadJpeg(dir.file("xmp.jpg"), Exiv2::ExifData(), lensXmp);
  ASSERT_EQ(xmpOnly.exif.count(), 0);
  DorvaneExifData x;
  readExifOrXmpMetadata(x, xmpOnly.exif, xmpOnly.xmp);
  EXPECT_EQ(x.lensMake, "Sigma");
  EXPECT_EQ(x.lensModel, "30mm F1.4 DC HSM");
  EXPECT_NEAR(x.exposureTime, 1.0f / 30.0f, 1e-7f);
  EXPECT_TRUE(x.make.empty() && x.model.empty());
}

TEST(MetadataReaders, RealPhotos) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  auto read = [](const std::string& relative) {
    auto image = Exiv2::ImageFactory::open(testsupport::testDataPath(relative));
    image->readMetadata();
    DorvaneExifData r;
    readExifOrXmpMetadata(r, image->exifData(), image->xmpData());
    return r;
  };

  const DorvaneExifData canon = read("faces/fr_obama.jpg");  // Canon EOS 5D Mark III
  EXPECT_EQ(canon.make, "Canon");
  EXPECT_EQ(canon.model, "");  // no UniqueCameraModel in a camera JPEG
  EXPECT_EQ(canon.iso, 200.0f);
  EXPECT_NEAR(canon.exposureTime, 0.008f, 1e-7f);
  EXPECT_EQ(canon.focalLength, 85.0f);
  EXPECT_NEAR(canon.fNumber, 7.1f, 0.01f);  // from ApertureValue 5.655638
  EXPECT_EQ(canon.exposureBias, 0.0f);
  EXPECT_EQ(canon.bitsPerSample, 8);
  EXPECT_EQ(canon.lensSpec, (std::array<float, 4>{85.0f, 85.0f, -1.0f, -1.0f}));  // 0/0: unknown

  const DorvaneExifData sony = read("faces/exiv2_test.tiff");  // SONY DSC-S600
  EXPECT_EQ(sony.make, "SONY");
  EXPECT_EQ(sony.model, "");
  EXPECT_EQ(sony.iso, -1.0f);
  EXPECT_EQ(sony.fNumber, -1.0f);
  EXPECT_EQ(sony.bitsPerSample, 8);
}
