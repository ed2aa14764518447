// Readers of one lens entry, one calibration record and one correction model.
#include "engine/camera/lens/LensProfile.h"

#include "engine/filters/ByteReader.h"
#include "engine/core/TextHelpers.h"

namespace xkral {

void LensModelParams::read(ByteReader& reader) {
  fx = reader.readF32();
  fy = reader.readF32();
  cx = reader.readF32();
  cy = reader.readF32();
  k1 = reader.readF32();
  k2 = reader.readF32();
  k3 = reader.readF32();
  p1 = reader.readF32();
  p2 = reader.readF32();
  scale = reader.readF32();
  errorScore = reader.readF32();
  disabled = reader.readU8() != 0;
}

void LensPersModel::read(ByteReader& reader) {
  focalLength = reader.readF32();
  focusDistance = reader.readF32();
  aperture = reader.readF32();
  distortion.read(reader);
  for (LensModelParams& m : ca) m.read(reader);
  vignette.read(reader);
}

void LensProfile::read(ByteReader& reader) {
  makerKey = hashToDecimal(reader.readU64());
  lensKey = hashToDecimal(reader.readU64());
  auxFlag = reader.readU8() != 0;
  fisheye = reader.readU8() != 0;
  cropFactor = reader.readF32();
  lensNumber = reader.readI32();
  const int32_t count = reader.readI32();
  if (count <= 0) return;
  // The format has no length field: a count the bytes cannot hold is damage, found before
  // any record is allocated.
  if (uint64_t(count) > reader.remaining() / LensPersModel::kFileSize)
    throw ByteReaderError("Lens record count exceeds the data.");
  records.reserve(records.size() + size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    auto record = std::make_shared<LensPersModel>();
    record->read(reader);
    records.push_back(std::move(record));
  }
}

}  // namespace xkral
