#pragma once
// A small TIFF directory reader for the tags of DNG files: header, image file directories
// and typed tag values, read on demand from a file or a memory block. Image data is never
// read. Every offset and count is checked against the source's size before anything is
// read or allocated.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace xkral::tiff {

/** Error codes of the readers (the colour kit's numbering). */
constexpr int kErrorBadFormat = 100006;  // not a TIFF header, a directory that cannot be read
constexpr int kErrorEndOfFile = 100011;  // a tag value or directory past the end of the data

enum Type : uint16_t {
  BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SBYTE = 6, UNDEFINED = 7,
  SSHORT = 8, SLONG = 9, SRATIONAL = 10, FLOAT = 11, DOUBLE = 12, IFD = 13,
};

/** Bytes of one value of a type; 0 for unknown types. */
uint32_t typeSize(uint16_t type);

/** Where the bytes come from. */
class Source {
public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  /** Copies n bytes at offset; the caller has checked that they lie inside size(). */
  virtual void read(uint64_t offset, void* out, size_t n) const = 0;
};

class MemorySource : public Source {
public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t size() const override { return size_; }
  void read(uint64_t offset, void* out, size_t n) const override;

private:
  const uint8_t* data_;
  size_t size_;
};

/** A file opened "rb"; throws the kit's open-file error (100008) when it cannot be opened
 *  or is no regular file. */
class FileSource : public Source {
public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  uint64_t size() const override { return size_; }
  void read(uint64_t offset, void* out, size_t n) const override;

private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint64_t valueOffset = 0;  // where the values start (the entry's own field when they fit in 4 bytes)
};

struct Directory {
  uint64_t offset = 0;
  std::vector<Entry> entries;
  uint64_t next = 0;  // offset of the next directory in the chain, 0 at the end
  const Entry* find(uint16_t tag) const;
};

struct URational { uint32_t num = 0, den = 0; double value() const { return den ? double(num) / den : 0.0; } };
struct SRational { int32_t num = 0, den = 0; double value() const { return den ? double(num) / den : 0.0; } };

class Reader {
public:
  /** Reads the 8-byte header ("II" or "MM", 42, first directory offset); anything else
   *  throws the bad-format error. */
  explicit Reader(const Source& source);

  uint64_t firstDirectory() const { return first_; }
  /** The directory at offset; one that does not fit in the data throws. */
  Directory directory(uint64_t offset) const;

  /** Value i of an integer-typed entry (BYTE, SHORT, LONG, SBYTE, SSHORT, SLONG, IFD). */
  uint32_t unsignedAt(const Entry& e, uint32_t i) const;
  /** Value i of any numeric entry as a double (rationals divided, 0 for a 0 denominator). */
  double realAt(const Entry& e, uint32_t i) const;
  URational urationalAt(const Entry& e, uint32_t i) const;
  SRational srationalAt(const Entry& e, uint32_t i) const;
  /** All values of a numeric entry, checked against the data before allocation. */
  std::vector<double> reals(const Entry& e) const;
  std::vector<float> floats(const Entry& e) const;
  std::vector<uint8_t> bytes(const Entry& e) const;

  static bool isInteger(uint16_t type);
  static bool isNumeric(uint16_t type);

private:
  void readAt(uint64_t offset, void* out, size_t n) const;
  uint16_t u16(const uint8_t* p) const;
  uint32_t u32(const uint8_t* p) const;
  /** Bytes of value i of e, after checking i < count and the range. */
  void valueBytes(const Entry& e, uint32_t i, uint8_t* out) const;

  const Source& source_;
  bool bigEndian_ = false;
  uint64_t first_ = 0;
};

}  // namespace xkral::tiff
