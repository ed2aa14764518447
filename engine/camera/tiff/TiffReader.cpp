#include "engine/camera/tiff/TiffReader.h"

#include "engine/camera/dng/DngException.h"

#include <cstring>

#include <sys/stat.h>

namespace xkral::tiff {
namespace {

[[noreturn]] void badFormat() { throw dng_exception(kErrorBadFormat); }
[[noreturn]] void endOfFile() { throw dng_exception(kErrorEndOfFile); }

}  // namespace

uint32_t typeSize(uint16_t type) {
  switch (type) {
    case BYTE: case ASCII: case SBYTE: case UNDEFINED: return 1;
    case SHORT: case SSHORT: return 2;
    case LONG: case SLONG: case FLOAT: case IFD: return 4;
    case RATIONAL: case SRATIONAL: case DOUBLE: return 8;
    default: return 0;
  }
}

void MemorySource::read(uint64_t offset, void* out, size_t n) const {
  if (n) std::memcpy(out, data_ + offset, n);
}

FileSource::FileSource(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  struct stat st;
  if (!file_ || fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    ThrowOpenFile();
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

void FileSource::read(uint64_t offset, void* out, size_t n) const {
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(out, 1, n, file_) != n)
    endOfFile();  // the file shrank under us
}

const Entry* Directory::find(uint16_t tag) const {
  for (const Entry& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

Reader::Reader(const Source& source) : source_(source) {
  if (source.size() < 8) badFormat();
  uint8_t header[8];
  source.read(0, header, 8);
  if (header[0] == 'I' && header[1] == 'I') bigEndian_ = false;
  else if (header[0] == 'M' && header[1] == 'M') bigEndian_ = true;
  else badFormat();
  if (u16(header + 2) != 42) badFormat();
  first_ = u32(header + 4);
}

uint16_t Reader::u16(const uint8_t* p) const {
  return bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t Reader::u32(const uint8_t* p) const {
  return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                    : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void Reader::readAt(uint64_t offset, void* out, size_t n) const {
  if (offset > source_.size() || n > source_.size() - offset) endOfFile();
  source_.read(offset, out, n);
}

Directory Reader::directory(uint64_t offset) const {
  Directory dir;
  dir.offset = offset;
  uint8_t countBytes[2];
  readAt(offset, countBytes, 2);
  const uint32_t count = u16(countBytes);
  std::vector<uint8_t> raw(size_t(count) * 12);
  readAt(offset + 2, raw.data(), raw.size());
  dir.entries.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* p = raw.data() + 12 * k;
    Entry e;
    e.tag = u16(p);
    e.type = u16(p + 2);
    e.count = u32(p + 4);
    const uint64_t bytes = uint64_t(e.count) * typeSize(e.type);
    e.valueOffset = bytes <= 4 ? offset + 2 + 12 * k + 8 : u32(p + 8);
    dir.entries.push_back(e);
  }
  // A chain that ends without its next-directory field just ends.
  const uint64_t nextField = offset + 2 + raw.size();
  if (nextField + 4 <= source_.size()) {
    uint8_t next[4];
    source_.read(nextField, next, 4);
    dir.next = u32(next);
  }
  return dir;
}

bool Reader::isInteger(uint16_t type) {
  return type == BYTE || type == SHORT || type == LONG || type == SBYTE || type == SSHORT ||
         type == SLONG || type == IFD;
}

bool Reader::isNumeric(uint16_t type) {
  return isInteger(type) || type == RATIONAL || type == SRATIONAL || type == FLOAT || type == DOUBLE;
}

void Reader::valueBytes(const Entry& e, uint32_t i, uint8_t* out) const {
  const uint32_t size = typeSize(e.type);
  if (size == 0 || i >= e.count) badFormat();
  readAt(e.valueOffset + uint64_t(i) * size, out, size);
}

uint32_t Reader::unsignedAt(const Entry& e, uint32_t i) const {
  uint8_t b[8];
  valueBytes(e, i, b);
  switch (e.type) {
    case BYTE: case UNDEFINED: return b[0];
    case SBYTE: return uint32_t(int32_t(int8_t(b[0])));
    case SHORT: return u16(b);
    case SSHORT: return uint32_t(int32_t(int16_t(u16(b))));
    case LONG: case SLONG: case IFD: return u32(b);
    default: badFormat();
  }
}

URational Reader::urationalAt(const Entry& e, uint32_t i) const {
  if (e.type == RATIONAL || e.type == SRATIONAL) {
    uint8_t b[8];
    valueBytes(e, i, b);
    return URational{u32(b), u32(b + 4)};
  }
  if (isInteger(e.type)) return URational{unsignedAt(e, i), 1};
  badFormat();
}

SRational Reader::srationalAt(const Entry& e, uint32_t i) const {
  if (e.type == RATIONAL || e.type == SRATIONAL) {
    uint8_t b[8];
    valueBytes(e, i, b);
    return SRational{int32_t(u32(b)), int32_t(u32(b + 4))};
  }
  if (isInteger(e.type)) {
    const uint32_t v = unsignedAt(e, i);
    return SRational{int32_t(v), 1};
  }
  badFormat();
}

double Reader::realAt(const Entry& e, uint32_t i) const {
  uint8_t b[8];
  switch (e.type) {
    case BYTE: case SHORT: case LONG: case IFD: return double(unsignedAt(e, i));
    case SBYTE: case SSHORT: case SLONG: return double(int32_t(unsignedAt(e, i)));
    case RATIONAL: return urationalAt(e, i).value();
    case SRATIONAL: return srationalAt(e, i).value();
    case FLOAT: {
      valueBytes(e, i, b);
      const uint32_t bits = u32(b);
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case DOUBLE: {
      valueBytes(e, i, b);
      const uint64_t bits = bigEndian_ ? uint64_t(u32(b)) << 32 | u32(b + 4) : uint64_t(u32(b + 4)) << 32 | u32(b);
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    default: badFormat();
  }
}

std::vector<double> Reader::reals(const Entry& e) const {
  if (!isNumeric(e.type)) badFormat();
  // The whole value block must be there before anything is allocated for it.
  const uint64_t bytes = uint64_t(e.count) * typeSize(e.type);
  if (e.valueOffset > source_.size() || bytes > source_.size() - e.valueOffset) endOfFile();
  std::vector<double> out(e.count);
  for (uint32_t i = 0; i < e.count; ++i) out[i] = realAt(e, i);
  return out;
}

std::vector<float> Reader::floats(const Entry& e) const {
  if (!isNumeric(e.type)) badFormat();
  const uint64_t bytes = uint64_t(e.count) * typeSize(e.type);
  if (e.valueOffset > source_.size() || bytes > source_.size() - e.valueOffset) endOfFile();
  std::vector<float> out(e.count);
  if (e.type == FLOAT) {
    // One block read: hue/saturation maps hold thousands of values.
    std::vector<uint8_t> raw(bytes);
    readAt(e.valueOffset, raw.data(), raw.size());
    for (uint32_t i = 0; i < e.count; ++i) {
      const uint32_t bits = u32(raw.data() + 4 * size_t(i));
      std::memcpy(&out[i], &bits, 4);
    }
  } else {
    for (uint32_t i = 0; i < e.count; ++i) out[i] = float(realAt(e, i));
  }
  return out;
}

std::vector<uint8_t> Reader::bytes(const Entry& e) const {
  const uint64_t n = uint64_t(e.count) * typeSize(e.type);
  if (typeSize(e.type) == 0) badFormat();
  if (e.valueOffset > source_.size() || n > source_.size() - e.valueOffset) endOfFile();
  std::vector<uint8_t> out(n);
  readAt(e.valueOffset, out.data(), out.size());
  return out;
}

}  // namespace xkral::tiff
