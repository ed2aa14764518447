// Camera-profile files: a packed file (u32 unpacked length, then the packed stream) or the
// unpacked data itself: "PCDM", four bytes not interpreted, then a chain of tagged records,
// each u32 offset of the next record (from the start of the data), u8 tag, payload.
#include "engine/camera/profile/ProfileFile.h"

#include <algorithm>

#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/camera/profile/ProfileChecks.h"
#include "engine/camera/profile/ProfileUnpacker.h"

namespace xkral {

void readProfileMatrix(ByteReader& reader, dng_matrix& matrix) {
  const uint32_t cols = reader.readU32();
  const uint32_t rows = reader.readU32();
  if (cols == 0 || rows == 0) return;
  dng_matrix m(rows, cols);
  if (!reader.canRead(uint64_t(rows) * cols * 8)) throw ByteReaderError("Unexpected end of data.");
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) m[r][c] = reader.readF64();
  matrix = m;
}

std::shared_ptr<DCPData::curve_t> readProfileCurve(ByteReader& reader) {
  auto curve = std::make_shared<DCPData::curve_t>(grfx::curve_ext_t::readDeltaCoded(reader));
  curve->knee = grfx::curve_ext_t::kDefaultKnee;
  curve->updateKnee();
  return curve;
}

std::shared_ptr<DCPData::hue_sat_map_t> readProfileHueSatMap(ByteReader& reader) {
  const HueSatMap read = readHueSatMap(reader);
  auto map = std::make_shared<DCPData::hue_sat_map_t>();
  map->hueDivisions = static_cast<uint32_t>(read.dims[0]);
  map->satDivisions = static_cast<uint32_t>(read.dims[1]);
  map->valDivisions = static_cast<uint32_t>(read.dims[2]);
  map->deltas.reserve(read.entries.size());
  for (const auto& e : read.entries) map->deltas.push_back({e.v[0], e.v[1], e.v[2]});
  return map;
}

bool unpackProfileFile(const uint8_t* file, uint64_t fileSize, ByteReader& data) {
  // A file shorter than the length field reads zero bytes after it, as N = 0.
  uint32_t n = 0;
  for (uint64_t i = 0; i < 4 && i < fileSize; ++i) n |= uint32_t(file[i]) << (8 * i);
  const uint64_t streamLength = fileSize > 4 ? fileSize - 4 : 0;
  if (n > kMaxProfileDataSize || n > unpackedSizeLimit(streamLength)) return false;
  data.reserve(uint64_t(n) + 16);
  if (n != 0 && !unpackProfileData(file + 4, streamLength, data.data, n)) return false;
  data.size = n;
  data.position = 0;
  return true;
}

namespace {

template <class Member, class Reader>
void readIfPresent(ByteReader& r, Member& member, Reader readPayload) {
  if (r.readU8() != 0) member = readPayload(r);
}

bool readChain(ByteReader& r, DCPData::profile_t& p) {
  while (r.position < r.size) {
    const uint64_t recordStart = r.position;
    const uint32_t next = r.readU32();
    const uint8_t tag = r.readU8();
    switch (tag) {
      case kTagToneCurve: readIfPresent(r, p.toneCurve, readProfileCurve); break;
      case kTagGammaCurve: readIfPresent(r, p.gammaCurve, readProfileCurve); break;
      case kTagHueSatMap1: readIfPresent(r, p.hueSatMap1, readProfileHueSatMap); break;
      case kTagHueSatMap2: readIfPresent(r, p.hueSatMap2, readProfileHueSatMap); break;
      case kTagLookTable: readIfPresent(r, p.lookTable, readProfileHueSatMap); break;
      case kTagHueSatEncodeCurve: readIfPresent(r, p.hueSatEncodeCurve, readProfileCurve); break;
      case kTagHueSatDecodeCurve: readIfPresent(r, p.hueSatDecodeCurve, readProfileCurve); break;
      case kTagLookEncodeCurve: readIfPresent(r, p.lookEncodeCurve, readProfileCurve); break;
      case kTagLookDecodeCurve: readIfPresent(r, p.lookDecodeCurve, readProfileCurve); break;
      case kTagTemperature1: p.temperature1 = r.readF64(); break;
      case kTagTemperature2: p.temperature2 = r.readF64(); break;
      case kTagColorMatrix1: readProfileMatrix(r, p.colorMatrix1); break;
      case kTagColorMatrix2: readProfileMatrix(r, p.colorMatrix2); break;
      case kTagForwardMatrix1: readProfileMatrix(r, p.forwardMatrix1); break;
      case kTagForwardMatrix2: readProfileMatrix(r, p.forwardMatrix2); break;
      case kTagReductionMatrix1: readProfileMatrix(r, p.reductionMatrix1); break;
      case kTagReductionMatrix2: readProfileMatrix(r, p.reductionMatrix2); break;
      case kTagHasColorMatrix2: p.hasColorMatrix2 = r.readU8() != 0; break;
      case kTagBaselineExposureOffset: p.baselineExposureOffset = r.readF32(); break;
      default: break;  // unknown tags are skipped whole
    }
    // Files in the field close their last record with 0 instead of the data's length: that is
    // the end of the chain, and what was read stays.
    if (next == 0) return true;
    if (next <= recordStart) return false;  // a chain that does not move forward never ends
    r.position = std::min<uint64_t>(next, r.size);
  }
  return true;
}

}  // namespace

bool readProfileRecords(ByteReader& data, DCPData::profile_t& profile) {
  if (data.size < 8) return false;
  data.position = 0;
  if (data.readU32() != kProfileDataMagic) return false;
  data.seek(8);  // four bytes after the magic are not interpreted
  try {
    return readChain(data, profile);
  } catch (const EngineError&) {
    return false;  // ByteReaderError (a payload past the data) or an impossible map
  }
}

void completeProfile(DCPData::profile_t& profile) {
  if (!profile.toneCurve) profile.toneCurve = makeProfileToneCurve(profile.baselineExposureOffset);
  profile.gammaCurve = makeGammaCurve();
  profile.fromDng = false;
}

bool DCPData::read(profile_t& profile, const std::string& path) {
  if (path.find(".dcp") != std::string::npos) return false;
  ByteReader data;
  if (path.find(".fpmcp") != std::string::npos) {
    ByteReader file;
    if (!file.readFile(path)) return false;
    const bool unpacked = unpackProfileFile(file.data, file.size, data);
    file.clear();
    if (!unpacked) return false;
  } else if (!data.readFile(path)) {
    return false;
  }
  if (!readProfileRecords(data, profile)) return false;
  // Checked before a missing tone curve is built from it.
  profile.baselineExposureOffset = soundExposureOffset(profile.baselineExposureOffset, path);
  completeProfile(profile);
  return keepSoundProfileData(profile, path);
}

}  // namespace xkral
