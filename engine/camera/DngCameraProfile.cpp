#include "engine/camera/DngCameraProfile.h"

#include "engine/camera/DngFileInfo.h"
#include "engine/camera/dng/DngColor.h"
#include "engine/camera/dng/DngException.h"
#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/camera/profile/ProfileChecks.h"
#include "engine/camera/tiff/TiffReader.h"

#include <utility>

namespace xkral {
namespace {

// The function sampled into a 4096-interval table, then into a profile curve.
std::shared_ptr<DCPData::curve_t> curveOf(const dng_1d_function& function) {
  dng_1d_table table;
  table.Initialize(function);
  return std::make_shared<DCPData::curve_t>(tableGenerator{&table});
}

// m becomes diag(D50 XYZ) x inverse(diag(m x (1, ..., 1))) x m; empty stays empty.
void normalizeForwardMatrix(dng_matrix& m) {
  if (m.IsEmpty()) return;
  dng_vector ones(m.Cols());
  for (uint32_t i = 0; i < m.Cols(); ++i) ones[i] = 1.0;
  const dng_vector xyz = m * ones;
  m = PCStoXYZ().AsDiagonal() * Invert(xyz.AsDiagonal()) * m;
}

std::shared_ptr<DCPData::hue_sat_map_t> copyMap(const DngHueSatMap& from) {
  auto map = std::make_shared<DCPData::hue_sat_map_t>();
  const uint32_t entries = from.entryCount();
  map->hueDivisions = from.hueDivisions;
  map->satDivisions = from.satDivisions;
  map->valDivisions = from.valDivisions;
  map->deltas.resize(entries);
  for (uint32_t i = 0; i < entries; ++i)
    map->deltas[i] = {from.data[3 * size_t(i)], from.data[3 * size_t(i) + 1], from.data[3 * size_t(i) + 2]};
  return map;
}

// --- reading the tags of IFD 0 ---

dng_matrix matrixTag(const tiff::Reader& r, const tiff::Directory& d, uint16_t tag, uint32_t rows, uint32_t cols) {
  const tiff::Entry* e = d.find(tag);
  if (!e || !tiff::Reader::isNumeric(e->type) || e->count != rows * cols) return dng_matrix();
  const std::vector<double> v = r.reals(*e);
  dng_matrix m(rows, cols);
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) m[i][j] = v[i * cols + j];
  return m;
}

uint32_t unsignedTag(const tiff::Reader& r, const tiff::Directory& d, uint16_t tag, uint32_t fallback) {
  const tiff::Entry* e = d.find(tag);
  if (!e || e->count < 1 || !tiff::Reader::isInteger(e->type)) return fallback;
  return r.unsignedAt(*e, 0);
}

// Divisions from a dims tag (hue, saturation[, value]) and the data tag when its count fits.
DngHueSatMap mapTags(const tiff::Reader& r, const tiff::Directory& d, uint16_t dimsTag, uint16_t dataTag) {
  DngHueSatMap map;
  const tiff::Entry* dims = d.find(dimsTag);
  const tiff::Entry* data = d.find(dataTag);
  if (!dims || !data || !tiff::Reader::isInteger(dims->type) || (dims->count != 2 && dims->count != 3))
    return map;
  map.hueDivisions = r.unsignedAt(*dims, 0);
  map.satDivisions = r.unsignedAt(*dims, 1);
  map.valDivisions = dims->count == 3 ? r.unsignedAt(*dims, 2) : 1;
  const uint32_t entries = map.entryCount();
  // Three floats an entry: a count that cannot fit a tag is data that cannot be there.
  if (entries > UINT32_MAX / 3 || data->type != tiff::FLOAT || data->count != entries * 3) return map;
  map.data = r.floats(*data);
  return map;
}

}  // namespace

bool DngHueSatMap::usable() const {
  return hueDivisions > 0 && satDivisions > 1 && valDivisions > 0 && !data.empty() &&
         data.size() / 3 >= uint64_t(hueDivisions) * satDivisions * valDivisions;
}

uint32_t DngHueSatMap::entryCount() const {
  const uint64_t hs = uint64_t(hueDivisions) * satDivisions;
  if (hs > UINT32_MAX) ThrowOverflow();
  const uint64_t hsv = hs * valDivisions;
  if (hsv > UINT32_MAX) ThrowOverflow();
  return uint32_t(hsv);
}

bool DngCameraProfile::toneCurveValid() const {
  if (toneCurve.size() < 2) return false;
  for (size_t i = 0; i < toneCurve.size(); ++i) {
    const auto& [x, y] = toneCurve[i];
    if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) return false;
    if (i > 0 && !(x > toneCurve[i - 1].first)) return false;
  }
  return true;
}

double illuminantTemperature(uint32_t code) {
  switch (code) {
    case 1: case 4: case 9: case 18: case 20: return 5500.0;
    case 2: case 14: return 4150.0;
    case 3: case 17: return 2850.0;
    case 10: case 19: case 21: return 6500.0;
    case 11: case 22: return 7500.0;
    case 12: return 6400.0;
    case 13: return 5050.0;
    case 15: return 3525.0;
    case 16: return 2925.0;
    case 23: return 5000.0;
    case 24: return 3200.0;
    default: return 0.0;
  }
}

void fillProfileFromDng(DCPData::profile_t& p, const DngCameraProfile& k, const std::string& source) {
  p.temperature1 = illuminantTemperature(k.calibrationIlluminant1);
  p.temperature2 = illuminantTemperature(k.calibrationIlluminant2);
  p.colorMatrix1 = k.colorMatrix1;
  p.colorMatrix2 = k.colorMatrix2;
  p.forwardMatrix1 = k.forwardMatrix1;
  p.forwardMatrix2 = k.forwardMatrix2;
  p.reductionMatrix1 = k.reductionMatrix1;
  p.reductionMatrix2 = k.reductionMatrix2;
  p.hasColorMatrix2 = k.colorMatrix2.Rows() == k.colorMatrix1.Rows() && k.colorMatrix2.Cols() == 3;
  // Checked here, before the tone curve is built from it.
  p.baselineExposureOffset = soundExposureOffset(
      k.baselineExposureOffsetDen == 0
          ? 0.f
          : float(double(k.baselineExposureOffsetNum) / double(k.baselineExposureOffsetDen)),
      source);
  const bool curveValid = k.toneCurveValid();

  normalizeForwardMatrix(p.forwardMatrix1);
  bool exchanged = false;
  if (p.hasColorMatrix2 && p.temperature1 > 0 && p.temperature2 > 0 && p.temperature1 != p.temperature2) {
    normalizeForwardMatrix(p.forwardMatrix2);
    if (p.temperature1 > p.temperature2) {
      std::swap(p.temperature1, p.temperature2);
      std::swap(p.colorMatrix1, p.colorMatrix2);
      std::swap(p.forwardMatrix1, p.forwardMatrix2);
      std::swap(p.reductionMatrix1, p.reductionMatrix2);
      exchanged = true;
    }
  } else {
    p.temperature1 = p.temperature2 = 5000.0;
    p.colorMatrix2 = p.colorMatrix1;
    p.forwardMatrix2 = p.forwardMatrix1;
    p.reductionMatrix2 = p.reductionMatrix1;
  }

  // Tone curve: the exposure offset first, then the profile's curve (or the default one).
  const dng_function_exposure_tone exposure(double(p.baselineExposureOffset));
  dng_spline_solver spline = sharedEmptySplineSolver();
  const dng_1d_function* curve = &sharedAcr3DefaultCurve();
  if (curveValid) {
    for (const auto& [x, y] : k.toneCurve) spline.Add(x, y);
    spline.Solve();
    curve = &spline;
  }
  p.toneCurve = curveOf(dng_1d_concatenate(exposure, *curve));
  p.gammaCurve = makeGammaCurve();

  // Each map stays with its illuminant when the illuminants were exchanged.
  if (k.hueSatDeltas1.usable()) {
    (exchanged ? p.hueSatMap2 : p.hueSatMap1) = copyMap(k.hueSatDeltas1);
    if (k.hueSatDeltas2.usable()) (exchanged ? p.hueSatMap1 : p.hueSatMap2) = copyMap(k.hueSatDeltas2);
    if (k.hueSatMapEncoding == 1) {
      p.hueSatEncodeCurve = curveOf(sharedSrgbGammaEncode());
      p.hueSatDecodeCurve = curveOf(dng_1d_inverse(sharedSrgbGammaEncode()));
    }
  }
  if (k.lookTable.usable()) {
    p.lookTable = copyMap(k.lookTable);
    if (k.lookTableEncoding != 0) {
      p.lookEncodeCurve = curveOf(sharedSrgbGammaEncode());
      p.lookDecodeCurve = curveOf(dng_1d_inverse(sharedSrgbGammaEncode()));
    }
  }
  p.fromDng = true;
}

std::shared_ptr<DngCameraProfile> readDngProfileTags(const tiff::Reader& reader) {
  const DngFileInfo info = parseDngFileInfo(reader);
  // A monochrome image has no colour matrix and so no camera profile.
  if (!info.validDng || info.colorChannels < 2) return nullptr;
  const tiff::Directory& d = info.ifd0;
  const uint32_t n = info.colorChannels;
  auto k = std::make_shared<DngCameraProfile>();
  k->calibrationIlluminant1 = unsignedTag(reader, d, dngtag::CalibrationIlluminant1, 0);
  k->calibrationIlluminant2 = unsignedTag(reader, d, dngtag::CalibrationIlluminant2, 0);
  k->colorMatrix1 = matrixTag(reader, d, dngtag::ColorMatrix1, n, 3);
  k->colorMatrix2 = matrixTag(reader, d, dngtag::ColorMatrix2, n, 3);
  k->forwardMatrix1 = matrixTag(reader, d, dngtag::ForwardMatrix1, 3, n);
  k->forwardMatrix2 = matrixTag(reader, d, dngtag::ForwardMatrix2, 3, n);
  k->reductionMatrix1 = matrixTag(reader, d, dngtag::ReductionMatrix1, 3, n);
  k->reductionMatrix2 = matrixTag(reader, d, dngtag::ReductionMatrix2, 3, n);
  if (const tiff::Entry* e = d.find(dngtag::BaselineExposureOffset); e && e->count >= 1 &&
      (e->type == tiff::SRATIONAL || e->type == tiff::RATIONAL)) {
    const tiff::SRational r = reader.srationalAt(*e, 0);
    k->baselineExposureOffsetNum = r.num;
    k->baselineExposureOffsetDen = r.den;
  }
  if (const tiff::Entry* e = d.find(dngtag::ProfileToneCurve); e && e->type == tiff::FLOAT && e->count % 2 == 0) {
    const std::vector<float> v = reader.floats(*e);
    for (size_t i = 0; i + 1 < v.size(); i += 2) k->toneCurve.emplace_back(v[i], v[i + 1]);
  }
  k->hueSatDeltas1 = mapTags(reader, d, dngtag::ProfileHueSatMapDims, dngtag::ProfileHueSatMapData1);
  k->hueSatDeltas2 = mapTags(reader, d, dngtag::ProfileHueSatMapDims, dngtag::ProfileHueSatMapData2);
  k->lookTable = mapTags(reader, d, dngtag::ProfileLookTableDims, dngtag::ProfileLookTableData);
  k->hueSatMapEncoding = unsignedTag(reader, d, dngtag::ProfileHueSatMapEncoding, 0);
  k->lookTableEncoding = unsignedTag(reader, d, dngtag::ProfileLookTableEncoding, 0);
  return k;
}

namespace {
std::shared_ptr<DCPData::profile_t> profileOf(const tiff::Source& source, const std::string& name) {
  const tiff::Reader reader(source);
  const std::shared_ptr<DngCameraProfile> tags = readDngProfileTags(reader);
  if (!tags) return nullptr;
  auto record = std::make_shared<DCPData::profile_t>();
  fillProfileFromDng(*record, *tags, name);
  if (!keepSoundProfileData(*record, name)) return nullptr;
  return record;
}
}  // namespace

std::shared_ptr<DCPData::profile_t> readDngCameraProfile(std::string path) {
  const tiff::FileSource source(path);
  return profileOf(source, path);
}

std::shared_ptr<DCPData::profile_t> readDngCameraProfileFromMemory(const uint8_t* data, size_t size) {
  const tiff::MemorySource source(data, size);
  return profileOf(source, "a DNG in memory");
}

}  // namespace xkral
