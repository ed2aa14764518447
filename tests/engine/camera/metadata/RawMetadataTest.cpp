// RAW metadata extras: LibRaw's values, the Exif walk, the lens details with focus distance
// and crop factor, cancellation, and real RAW files of several makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include "engine/camera/dng/DngColor.h"
#include "engine/camera/metadata/ExifXmpReaders.h"
#include "engine/camera/metadata/RawMetadata.h"
#include "engine/core/EngineError.h"
#include "support/TestData.h"

using namespace xkral;

namespace {

constexpr float kTolerance = 1e-3f;

class Exiv2Quiet : public ::testing::Environment {
public:
  void SetUp() override { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); }
};
const auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new Exiv2Quiet);

// LibRaw's data of a 6000 x 4000 frame shot at f/4, 1/100 s, ISO 200, 50 mm.
std::unique_ptr<libraw_data_t> librawData() {
  auto raw = std::make_unique<libraw_data_t>();
  raw->other.aperture = 4.0f;
  raw->other.shutter = 0.01f;
  raw->other.iso_speed = 200.0f;
  raw->other.focal_len = 50.0f;
  raw->lens.MinFocal = 24.0f;
  raw->lens.MaxFocal = 70.0f;
  raw->sizes.raw_width = 6000;
  raw->sizes.raw_height = 4000;
  return raw;
}

RawMetadataSource canon80D() {
  RawMetadataSource source;
  source.make = "Canon";
  source.model = "EOS 80D";
  return source;
}

ImageMetadata read(const std::shared_ptr<Exiv2::ExifData>& exif, const RawMetadataSource& source = canon80D(),
                   const libraw_data_t* raw = nullptr, const std::string& path = "/photos/IMG_0001.CR2") {
  const auto fallback = librawData();
  ImageMetadata m;
  readRawMetadata(m, source, raw ? *raw : *fallback, path, exif);
  return m;
}

std::shared_ptr<Exiv2::ExifData> exifWith(const std::function<void(Exiv2::ExifData&)>& fill) {
  auto exif = std::make_shared<Exiv2::ExifData>();
  fill(*exif);
  return exif;
}

void addValue(Exiv2::ExifData& exif, const std::string& key, Exiv2::TypeId type, const std::string& text) {
  const auto value = Exiv2::Value::create(type);
  value->read(text);
  exif.add(Exiv2::ExifKey(key), value.get());
}

}  // namespace

TEST(RawMetadata, TakesLibRawValuesAndTheRawImageState) {
  auto raw = librawData();
  std::memcpy(raw->lens.LensMake, "Canon", 6);
  std::memset(raw->lens.Lens, 'L', sizeof raw->lens.Lens);  // no terminating zero
  RawMetadataSource source = canon80D();
  source.multipliers = {2.0f, 1.0f, 1.5f, 1.0f};
  source.whitePointX = 0.4476f;  // illuminant A
  source.whitePointY = 0.4074f;
  ImageMetadata m;
  m.cameraProfile = std::make_shared<CamerasProfiles::profile_t>();
  readRawMetadata(m, source, *raw, "/photos/IMG_0001.CR2", nullptr);

  EXPECT_EQ(m.make, "Canon");
  EXPECT_EQ(m.model, "EOS 80D");
  EXPECT_EQ(m.fNumber, 4.0f);
  EXPECT_EQ(m.aperture, 4.0f);
  EXPECT_EQ(m.exposureTime, 0.01f);
  EXPECT_EQ(m.iso, 200.0f);
  EXPECT_EQ(m.focalLength, 50.0f);
  EXPECT_TRUE(m.cameraRaw);
  EXPECT_EQ(m.extension, "cr2");
  EXPECT_EQ(m.lensSpec, (std::array<float, 4>{24.0f, 70.0f, -1.0f, -1.0f}));
  EXPECT_EQ(m.wbMultipliers, source.multipliers);
  EXPECT_EQ(m.imageWidth, 6000);
  EXPECT_EQ(m.imageHeight, 4000);
  EXPECT_EQ(m.lensMake, "Canon");
  EXPECT_EQ(m.lensModel, std::string(sizeof raw->lens.Lens, 'L'));
  const dng_temperature a(dng_xy_coord(source.whitePointX, source.whitePointY));
  EXPECT_FLOAT_EQ(m.temperature, static_cast<float>(a.Temperature()));
  EXPECT_FLOAT_EQ(m.tint, static_cast<float>(a.Tint()));
  EXPECT_NEAR(m.temperature, 2856.0f, 10.0f);

  // No Exif data: an empty one is kept, the focus distance of 0 becomes 0.01 m and the
  // Canon crop factor gives the 35 mm focal length.
  ASSERT_NE(m.exifData, nullptr);
  EXPECT_EQ(m.exifData->count(), 0);
  EXPECT_NEAR(m.focusDistance, 0.01f, 1e-6f);
  EXPECT_NEAR(m.focalLength35mm, 80.5f, kTolerance);
  EXPECT_TRUE(m.lensName.empty());
  EXPECT_EQ(m.lensNumber, -1);

  const ImageMetadata d65 = read(nullptr);  // the RAW image's starting white point
  EXPECT_FALSE(d65.cameraRaw);
  EXPECT_NEAR(d65.temperature, 6504.0f, 10.0f);
  EXPECT_FLOAT_EQ(d65.tint, static_cast<float>(dng_temperature(dng_xy_coord(0.3127f, 0.3290f)).Tint()));
}

TEST(RawMetadata, FlipCodesFiveAndSixExchangeWidthAndHeight) {
  for (int flip : {0, 3, 5, 6}) {
    auto raw = librawData();
    raw->sizes.flip = flip;
    const ImageMetadata m = read(nullptr, canon80D(), raw.get());
    const bool turned = flip == 5 || flip == 6;
    EXPECT_EQ(m.imageWidth, turned ? 4000 : 6000) << flip;
    EXPECT_EQ(m.imageHeight, turned ? 6000 : 4000) << flip;
  }
}

TEST(RawMetadata, FocusDistanceEndsInMetres) {
  struct Case {
    const char* name;
    std::function<void(Exiv2::ExifData&)> fill;
    float metres;
  };
  const Case cases[] = {
      {"no focus information", [](Exiv2::ExifData&) {}, 0.01f},
      {"lens-data byte 90", [](Exiv2::ExifData& e) { addValue(e, "Exif.NikonLd3.FocusDistance", Exiv2::unsignedByte, "90"); }, 1.778f},
      {"lens-data byte 255 is limited",
       [](Exiv2::ExifData& e) { addValue(e, "Exif.NikonLd2.FocusDistance", Exiv2::unsignedByte, "255"); }, 10000.0f},
      {"whole number 118 goes through the byte scale",
       [](Exiv2::ExifData& e) { addValue(e, "Exif.MinoltaCsNew.FocusDistance", Exiv2::unsignedLong, "118"); },
       8.913f},
      {"fraction 3/2 is metres",
       [](Exiv2::ExifData& e) { e["Exif.Olympus.FocusDistance"] = Exiv2::URational(3, 2); }, 1.5f},
      {"fraction with denominator 0 is no distance",
       [](Exiv2::ExifData& e) { e["Exif.Olympus.FocusDistance"] = Exiv2::URational(3, 0); }, 0.01f},
      {"Exif subject distance is metres",
       [](Exiv2::ExifData& e) { e["Exif.Photo.SubjectDistance"] = Exiv2::URational(5, 2); }, 2.5f},
      {"infinite subject distance is limited",
       [](Exiv2::ExifData& e) { e["Exif.Photo.SubjectDistance"] = Exiv2::URational(0xFFFFFFFFu, 1); }, 10000.0f},
      {"subject distance 0/0 is unknown",
       [](Exiv2::ExifData& e) { e["Exif.Photo.SubjectDistance"] = Exiv2::URational(0, 0); }, 0.01f},
  };
  for (const Case& c : cases) {
    const ImageMetadata m = read(exifWith(c.fill));
    EXPECT_NEAR(m.focusDistance, c.metres, c.metres * 1e-3f) << c.name;
    EXPECT_TRUE(std::isfinite(m.focusDistance)) << c.name;
  }
}

TEST(RawMetadata, ExifWalkAndLensDetails) {
  struct Case {
    const char* name;
    std::function<void(Exiv2::ExifData&)> fill;
    std::function<void(const ImageMetadata&)> check;
  };
  const Case cases[] = {
      {"35 mm focal length of 0 stays, no crop factor",
       [](Exiv2::ExifData& e) { e["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(0); },
       [](const ImageMetadata& m) { EXPECT_EQ(m.focalLength35mm, 0.0f); }},
      {"35 mm focal length given",
       [](Exiv2::ExifData& e) { e["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(105); },
       [](const ImageMetadata& m) { EXPECT_EQ(m.focalLength35mm, 105.0f); }},
      {"Canon maker-note focal length keeps LibRaw's",
       [](Exiv2::ExifData& e) { addValue(e, "Exif.Canon.FocalLength", Exiv2::unsignedShort, "0 100 914 610"); },
       [](const ImageMetadata& m) {
         EXPECT_EQ(m.focalLength, 50.0f);
         EXPECT_NEAR(m.focalLength35mm, 80.5f, kTolerance);
       }},
      {"Exif focal length and f-number replace LibRaw's",
       [](Exiv2::ExifData& e) {
         e["Exif.Photo.FocalLength"] = Exiv2::URational(55, 1);
         e["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
       },
       [](const ImageMetadata& m) {
         EXPECT_EQ(m.focalLength, 55.0f);
         EXPECT_NEAR(m.fNumber, 2.8f, 1e-6f);
         EXPECT_EQ(m.aperture, 4.0f);  // the decoder's value stays apart
         EXPECT_NEAR(m.focalLength35mm, 88.55f, kTolerance);
       }},
      {"numeric lens tag gives name and number",
       [](Exiv2::ExifData& e) { e["Exif.CanonCs.LensType"] = int16_t(26); },
       [](const ImageMetadata& m) {
         EXPECT_EQ(m.lensNumber, 26);
         EXPECT_FALSE(m.lensName.empty());
       }},
      {"text lens tag gives the name only",
       [](Exiv2::ExifData& e) { e["Exif.Photo.LensModel"] = "EF24-105mm f/4L IS USM"; },
       [](const ImageMetadata& m) {
         EXPECT_EQ(m.lensName, "EF24-105mm f/4L IS USM");
         EXPECT_EQ(m.lensNumber, -1);
       }},
      {"bits per sample and focal-plane resolutions",
       [](Exiv2::ExifData& e) {
         addValue(e, "Exif.Image.BitsPerSample", Exiv2::unsignedShort, "14 14 14");
         e["Exif.Photo.FocalPlaneXResolution"] = Exiv2::URational(3456000, 874);
         e["Exif.Photo.FocalPlaneYResolution"] = Exiv2::URational(1, 0);
       },
       [](const ImageMetadata& m) {
         EXPECT_EQ(m.bitsPerSample, 14);
         EXPECT_NEAR(m.focalPlaneXResolution, 3954.23f, 0.01f);
         EXPECT_EQ(m.focalPlaneYResolution, 0.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(read(exifWith(c.fill)));
  }

  RawMetadataSource other;  // a camera outside the crop-factor table
  other.make = "Nikon";
  other.model = "D850";
  EXPECT_EQ(read(nullptr, other).focalLength35mm, 50.0f);
}

TEST(RawMetadata, CancellationStopsAtTheFirstExifDatum) {
  RawMetadataSource source = canon80D();
  source.cancel = std::make_shared<bool>(true);
  const auto raw = librawData();
  ImageMetadata m;
  const auto exif = exifWith([](Exiv2::ExifData& e) { e["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(80); });
  try {
    readRawMetadata(m, source, *raw, "/photos/a.cr2", exif);
    FAIL() << "no exception";
  } catch (const EngineError& e) {
    EXPECT_TRUE(isRawStop(e));
    EXPECT_EQ(e.message(), "cancel");
  }
  EXPECT_EQ(m.make, "Canon");  // filled before the walk
  EXPECT_EQ(m.focalLength35mm, -1.0f);

  ImageMetadata empty;  // nothing to walk: not cancelled here
  EXPECT_NO_THROW(readRawMetadata(empty, source, *raw, "/photos/a.cr2", std::make_shared<Exiv2::ExifData>()));
  EXPECT_NEAR(empty.focusDistance, 0.01f, 1e-6f);
}

TEST(RawMetadata, ExifLensDetailsWithoutExifDataWriteNothing) {
  std::string lensName = "keep";
  float focal = 1.0f, focal35 = -1.0f, distance = 90.0f, fNumber = 2.0f;
  int32_t lensNumber = 5;
  EXPECT_FALSE(readExifLensDetails(nullptr, "Canon", "EOS 80D", lensName, focal, focal35, distance, fNumber,
                                   lensNumber));
  EXPECT_EQ(lensName, "keep");
  EXPECT_EQ(focal35, -1.0f);
  EXPECT_EQ(distance, 90.0f);
  EXPECT_EQ(lensNumber, 5);

  const Exiv2::ExifData none;
  EXPECT_TRUE(readExifLensDetails(&none, "Canon", "EOS 80D", lensName, focal, focal35, distance, fNumber,
                                  lensNumber));
  EXPECT_NEAR(distance, 1.778f, kTolerance);
  EXPECT_NEAR(focal35, 1.61f, 1e-6f);
}

namespace {

// A RAW file opened the way the RAW path opens it: LibRaw for the data, Exiv2 for the Exif.
ImageMetadata readRealFile(const std::string& relative) {
  const std::string path = testsupport::testDataPath(relative);
  auto raw = std::make_unique<LibRaw>();
  EXPECT_EQ(raw->open_file(path.c_str()), LIBRAW_SUCCESS) << relative;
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

TEST(RawMetadata, RealRawFilesOfSeveralMakes) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";

  const ImageMetadata nikon = readRealFile("raw_metadata_only/exiftool_Nikon.nef");  // Nikon D70
  EXPECT_EQ(nikon.make, "Nikon");
  EXPECT_EQ(nikon.model, "D70");
  EXPECT_EQ(nikon.extension, "nef");
  EXPECT_EQ(nikon.lensName, "Nikon AF-S DX Zoom-Nikkor 18-70mm f/3.5-4.5G IF-ED");
  EXPECT_EQ(nikon.lensNumber, 127);
  EXPECT_NEAR(nikon.focusDistance, 2.371f, kTolerance);  // lens-data byte 95
  EXPECT_EQ(nikon.focalLength, 18.0f);
  EXPECT_EQ(nikon.focalLength35mm, 18.0f);  // not a Canon: factor 1
  EXPECT_NEAR(nikon.fNumber, 3.5f, 1e-6f);
  EXPECT_EQ(nikon.iso, 200.0f);
  EXPECT_EQ(nikon.bitsPerSample, 8);
  EXPECT_EQ(nikon.imageWidth, 3040);
  EXPECT_EQ(nikon.imageHeight, 2014);

  const ImageMetadata dng = readRealFile("raw_metadata_only/exiftool_DNG.dng");  // Canon EOS 350D
  EXPECT_EQ(dng.model, "EOS 350D");
  EXPECT_EQ(dng.focalLength, 55.0f);
  EXPECT_NEAR(dng.focalLength35mm, 88.55f, kTolerance);  // crop factor 1.61
  EXPECT_NEAR(dng.focusDistance, 0.01f, 1e-6f);
  EXPECT_EQ(dng.lensSpec[0], 18.0f);
  EXPECT_EQ(dng.lensSpec[1], 55.0f);
  EXPECT_NEAR(dng.focalPlaneXResolution, 3954.23f, 0.01f);
  EXPECT_NEAR(dng.exposureTime, 1.0f / 15.0f, 1e-6f);

  const ImageMetadata crw = readRealFile("raw/boostgil_RAW_CANON_D30_SRGB.CRW");  // Canon EOS D30
  EXPECT_EQ(crw.model, "EOS D30");
  EXPECT_EQ(crw.focalLength, 100.0f);  // Exif.Canon.FocalLength is not taken
  EXPECT_NEAR(crw.focalLength35mm, 161.0f, kTolerance);
  EXPECT_EQ(crw.lensNumber, 26);
  EXPECT_NEAR(crw.focusDistance, 0.01f, 1e-6f);  // subject distance 0

  const ImageMetadata fuji = readRealFile("raw_metadata_only/exiftool_FujiFilm.raf");
  EXPECT_EQ(fuji.make, "Fujifilm");
  EXPECT_EQ(fuji.focalLength35mm, 105.0f);
  EXPECT_EQ(fuji.focalLength, 70.0f);

  const ImageMetadata panasonic = readRealFile("raw_metadata_only/exiftool_Panasonic.rw2");
  EXPECT_EQ(panasonic.model, "DMC-LX3");
  EXPECT_EQ(panasonic.focalLength35mm, 24.0f);
  EXPECT_NEAR(panasonic.focalLength, 5.1f, 1e-5f);

  const ImageMetadata iphone = readRealFile("raw_metadata_only/exiv2_IMG_1361.dng");  // flip 6
  EXPECT_EQ(iphone.imageWidth, 3024);
  EXPECT_EQ(iphone.imageHeight, 4032);
  EXPECT_EQ(iphone.lensMake, "Apple");
  EXPECT_EQ(iphone.lensName, "iPhone 12 Pro back triple camera 4.2mm f/1.6");
  EXPECT_EQ(iphone.lensNumber, -1);
  EXPECT_EQ(iphone.focalLength35mm, 26.0f);
  EXPECT_NEAR(iphone.fNumber, 1.6f, 1e-6f);

  const ImageMetadata blackmagic = readRealFile("raw/imageio_Blackmagic.dng");  // no shot data
  EXPECT_EQ(blackmagic.make, "Blackmagic");
  EXPECT_EQ(blackmagic.bitsPerSample, 12);
  EXPECT_EQ(blackmagic.focalLength35mm, 0.0f);
  EXPECT_NEAR(blackmagic.focusDistance, 0.01f, 1e-6f);
}

TEST(RawMetadata, TruncatedFilesGiveAFiniteRecord) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  for (const char* relative : {"raw_truncated/filetype_fixture-Leica-M10.dng",
                               "raw_truncated/filetype_fixture-sony-zv-e10.arw", "raw_truncated/filetype_fixture.cr3",
                               "raw_metadata_only/exiv2_Canon-R6-pruned.CR3"}) {
    SCOPED_TRACE(relative);
    const std::string path = testsupport::testDataPath(relative);
    auto exif = std::make_shared<Exiv2::ExifData>();
    Exiv2::XmpData xmp;
    try {
      auto image = Exiv2::ImageFactory::open(path);
      image->readMetadata();
      *exif = image->exifData();
      xmp = image->xmpData();
    } catch (const std::exception&) {
      // Unreadable: the readers see no entries.
    }
    DorvaneExifData ordinary;  // the ordinary path's readers on the same data
    try {
      readExifOrXmpMetadata(ordinary, *exif, xmp);
    } catch (const EngineError& e) {
      EXPECT_EQ(e.message(), "Cannot parse Exiv2::XmpData:");
    }
    for (float v : {ordinary.iso, ordinary.exposureTime, ordinary.fNumber, ordinary.focalLength})
      EXPECT_TRUE(std::isfinite(v));

    auto raw = std::make_unique<LibRaw>();
    raw->open_file(path.c_str());  // may fail: its data stay as far as it got
    RawMetadataSource source;
    source.make = raw->imgdata.idata.make;
    source.model = raw->imgdata.idata.model;
    ImageMetadata m;
    readRawMetadata(m, source, raw->imgdata, path, exif);
    for (float v : {m.iso, m.exposureTime, m.fNumber, m.focalLength, m.focalLength35mm, m.focusDistance,
                    m.temperature, m.tint, m.focalPlaneXResolution, m.focalPlaneYResolution})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(m.focusDistance, 0.0f);
    EXPECT_LE(m.focusDistance, 10000.0f);
  }
}
