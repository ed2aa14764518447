#pragma once
// Payload readers of camera-profile data: the tagged records that DCPData::read walks.
#include <cstdint>
#include <memory>

#include "engine/camera/dng/DngMatrix.h"
#include "engine/filters/ByteReader.h"
#include "engine/camera/profile/DCPData.h"

namespace xkral {

/** "PCDM": the first four bytes of unpacked profile data. */
constexpr uint32_t kProfileDataMagic = 0x4D444350;
/** Largest unpacked profile data accepted (nine curves and three large 3-D maps fit many
 *  times over). */
constexpr uint64_t kMaxProfileDataSize = 64ull << 20;

/** Record tags: one per member of DCPData::profile_t. */
enum ProfileTag : uint8_t {
  kTagToneCurve = 1,
  kTagGammaCurve,
  kTagHueSatMap1,
  kTagHueSatMap2,
  kTagLookTable,
  kTagHueSatEncodeCurve,
  kTagHueSatDecodeCurve,
  kTagLookEncodeCurve,
  kTagLookDecodeCurve,
  kTagTemperature1,
  kTagTemperature2,
  kTagColorMatrix1,
  kTagColorMatrix2,
  kTagForwardMatrix1,
  kTagForwardMatrix2,
  kTagReductionMatrix1,
  kTagReductionMatrix2,
  kTagHasColorMatrix2,
  kTagBaselineExposureOffset,
};

/** u32 columns, u32 rows, then rows x columns f64 row by row. Either count 0: nothing more is
 *  read and matrix stays. A count above 4 throws dng_exception (dng_error_matrix_size); too few
 *  bytes throw ByteReaderError. */
void readProfileMatrix(ByteReader& reader, dng_matrix& matrix);

/** Decodes the bytes of a packed profile file (u32 unpacked length N, then the packed stream)
 *  into data (a block of N + 16 zero-filled bytes, size N). False for a length above
 *  kMaxProfileDataSize or above what the stream can yield, and for a malformed stream. */
bool unpackProfileFile(const uint8_t* file, uint64_t fileSize, ByteReader& data);

/** Checks the magic of unpacked profile data and walks its record chain into profile. False
 *  for data shorter than its 8-byte header, a wrong magic, a payload that runs past the data,
 *  a map with an impossible division count, or a next-record offset that does not lie beyond
 *  its own record. A matrix count above 4 throws dng_exception (dng_error_matrix_size). */
bool readProfileRecords(ByteReader& data, DCPData::profile_t& profile);

/** The last steps of a read: the default tone curve (after the baseline exposure offset) when
 *  the data carried none, the sRGB gamma curve in any case, fromDng false. */
void completeProfile(DCPData::profile_t& profile);

/** The samples of a curve payload after its present flag (16384 delta-coded f32). */
std::shared_ptr<DCPData::curve_t> readProfileCurve(ByteReader& reader);
/** The divisions and entries of a map payload after its present flag. */
std::shared_ptr<DCPData::hue_sat_map_t> readProfileHueSatMap(ByteReader& reader);

}  // namespace xkral
