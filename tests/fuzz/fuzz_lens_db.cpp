// Lens-profile databases: any bytes give entries or the reader's error; every profile read
// gives mappers whose positions and gains are finite, and lookups on it end.
#include "engine/camera/lens/LensMapper.h"
#include "engine/camera/lens/LensProfileDatabase.h"
#include "engine/filters/ByteReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xkral;
  ByteReader reader;
  reader.reserve(size + 10);
  if (size) std::memcpy(reader.data, data, size);
  reader.size = size;
  LensProfileDatabase db;
  try {
    db.parse(reader);
  } catch (const ByteReaderError&) {
    if (!db.empty()) std::abort();
    return 0;
  }
  // The first bytes after the database steer the photo, so that the fuzzer reaches the
  // bracketing and weighting branches.
  float photo[4] = {35.0f, 52.5f, 2.0f, 4.0f};  // focal length, 35 mm, distance, f-number
  for (int i = 0; i < 4 && reader.remaining() >= 4; ++i) photo[i] = reader.readF32();
  for (const auto& [key, profile] : db) {
    for (bool vignette : {false, true})
      for (int rotation : {0, 90}) {
        const LensMapper m(profile, photo[0], photo[1], photo[2], photo[3], vignette, 600, 400, rotation, 0);
        for (auto [x0, y0] : {std::pair{0.0f, 0.0f}, {300.0f, 200.0f}, {599.0f, 17.0f}}) {
          float x = x0, y = y0;
          m.mapPoint(x, y, 1.0f);
          if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(m.vignetteGain(x0, y0))) std::abort();
        }
      }
    (void)db.findProfile("Canon", "EOS 5D", "", "", profile->lensKey, profile->lensNumber);
  }
  (void)db.findProfile("Nikon", "D850", "", "", "", -1);
  return 0;
}
