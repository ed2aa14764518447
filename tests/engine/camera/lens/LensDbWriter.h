#pragma once
// Writes lens-profile database files ("data.mlcdb") for the lens tests: little-endian, no
// header, entries back to back.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/camera/lens/LensProfile.h"
#include "engine/filters/ByteReader.h"
#include "engine/core/TextHelpers.h"

namespace lenstest {

/** A model with only the given radial coefficients (usable when one is not 0). */
inline xkral::LensModelParams radial(float k1, float k2 = 0.0f, float k3 = 0.0f) {
  xkral::LensModelParams m;
  m.fx = m.fy = 0.8f;
  m.k1 = k1;
  m.k2 = k2;
  m.k3 = k3;
  return m;
}

/** A record at focal length f, focus distance d, f-number a with every model set to m. */
inline xkral::LensPersModel record(float f, float d, float a, const xkral::LensModelParams& m) {
  xkral::LensPersModel r;
  r.focalLength = f;
  r.focusDistance = d;
  r.aperture = a;
  r.distortion = r.ca[0] = r.ca[1] = r.ca[2] = r.vignette = m;
  return r;
}

struct Entry {
  uint64_t entryKey = 1;
  uint64_t makerKey = 0;
  uint64_t lensKey = 0;
  uint8_t aux = 0;
  uint8_t fisheye = 0;
  float cropFactor = 1.0f;
  int32_t lensNumber = -1;
  std::vector<xkral::LensPersModel> records;
  int32_t recordCount = -999;  // -999: records.size()
};

/** The name hash, as the database stores maker and lens keys. */
inline uint64_t key(const std::string& normalisedName) { return xkral::profileNameHash(normalisedName); }

class Writer {
public:
  void u8(uint8_t v) { out_.push_back(v); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void f32(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    u32(b);
  }
  void model(const xkral::LensModelParams& m) {
    for (float v : {m.fx, m.fy, m.cx, m.cy, m.k1, m.k2, m.k3, m.p1, m.p2, m.scale, m.errorScore}) f32(v);
    u8(m.disabled ? 1 : 0);
  }
  void record(const xkral::LensPersModel& r) {
    f32(r.focalLength);
    f32(r.focusDistance);
    f32(r.aperture);
    model(r.distortion);
    for (const auto& c : r.ca) model(c);
    model(r.vignette);
  }
  void entry(const Entry& e) {
    u64(e.entryKey);
    u64(e.makerKey);
    u64(e.lensKey);
    u8(e.aux);
    u8(e.fisheye);
    f32(e.cropFactor);
    i32(e.lensNumber);
    i32(e.recordCount == -999 ? int32_t(e.records.size()) : e.recordCount);
    for (const auto& r : e.records) record(r);
  }
  const std::vector<uint8_t>& bytes() const { return out_; }

private:
  std::vector<uint8_t> out_;
};

inline std::vector<uint8_t> database(const std::vector<Entry>& entries) {
  Writer w;
  w.i32(int32_t(entries.size()));
  for (const auto& e : entries) w.entry(e);
  return w.bytes();
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/** A reader over a copy of bytes. */
inline void fill(xkral::ByteReader& reader, const std::vector<uint8_t>& bytes) {
  reader.reserve(bytes.size() + 10);
  if (!bytes.empty()) std::memcpy(reader.data, bytes.data(), bytes.size());
  reader.size = bytes.size();
  reader.position = 0;
}

}  // namespace lenstest
