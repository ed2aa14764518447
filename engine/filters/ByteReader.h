#pragma once
// Whole-file byte buffer with a read position, through which the engine's own data files
// (packed camera profiles, the lens-profile database) are loaded and parsed in place.
// It lives with the filters because the tone-curve reader, its lowest user, is one of them;
// header-only, so no reader of it takes on a link dependency.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <sys/stat.h>

#include "engine/core/EngineError.h"

namespace xkral {

/** Thrown by the typed reads when fewer bytes remain than asked for, or when a seek leaves
 *  the data. Files come from outside: a short or damaged file ends here, never in an
 *  over-read. */
class ByteReaderError : public EngineError {
public:
  explicit ByteReaderError(const std::string& message) : EngineError("camera/bytes", message) {}
};

struct ByteReader {
  uint8_t* data = nullptr;  // heap block; null while the reader holds nothing
  uint64_t position = 0;    // index of the next byte to read
  uint64_t size = 0;        // number of valid bytes
  uint64_t capacity = 0;    // size of the block in bytes

  ByteReader() = default;
  ~ByteReader() { clear(); }
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  /** Loads the whole file at path (opened "rb"); the block holds the bytes followed by 10
   *  zero bytes. False when the file cannot be opened or read; the reader is then unchanged. */
  bool readFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Only a regular file has a length to seek to (a folder opens "rb" here too).
    struct stat st;
    long length = -1;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && std::fseek(f, 0, SEEK_END) == 0)
      length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
      std::fclose(f);
      return false;
    }
    const uint64_t n = static_cast<uint64_t>(length);
    try {
      reserve(n + 10);
    } catch (...) {
      std::fclose(f);
      throw;
    }
    const size_t got = n ? std::fread(data, 1, static_cast<size_t>(n), f) : 0;
    std::fclose(f);
    if (got != n) {  // a file that shrank (or a device that fails) under us
      std::memset(data, 0, static_cast<size_t>(capacity));
      size = 0;
      position = 0;
      return false;
    }
    size = n;
    position = 0;
    return true;
  }

  /** Makes the block hold at least n bytes. A large enough block stays, bytes included;
   *  otherwise a fresh zero-filled block of exactly n bytes replaces it. Throws
   *  std::bad_alloc when it cannot be had (the reader then holds nothing). */
  void reserve(uint64_t n) {
    if (data && capacity >= n) return;
    clear();
    if (n == 0) return;
    if (n > SIZE_MAX) throw std::bad_alloc();
    void* block = std::calloc(static_cast<size_t>(n), 1);
    if (!block) throw std::bad_alloc();
    data = static_cast<uint8_t*>(block);
    capacity = n;
  }

  /** Frees the block; every member becomes 0 / null. */
  void clear() {
    std::free(data);
    data = nullptr;
    position = 0;
    size = 0;
    capacity = 0;
  }

  /** Bytes left between the position and the end of the valid data. */
  uint64_t remaining() const { return position < size ? size - position : 0; }
  bool canRead(uint64_t n) const { return n <= remaining(); }

  /** Moves the position to pos, which may be the end of the data but not beyond it. */
  void seek(uint64_t pos) {
    if (pos > size) throw ByteReaderError("Offset beyond the end of the data.");
    position = pos;
  }
  void skip(uint64_t n) {
    need(n);
    position += n;
  }

  void readBytes(void* out, uint64_t n) {
    need(n);
    if (n) std::memcpy(out, data + position, static_cast<size_t>(n));
    position += n;
  }
  /** Pointer to the next n bytes, which the position then passes; valid while the block is. */
  const uint8_t* take(uint64_t n) {
    need(n);
    const uint8_t* p = data + position;
    position += n;
    return p;
  }

  uint8_t readU8() { return *take(1); }
  uint32_t readU32() {
    const uint8_t* p = take(4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint64_t readU64() {
    const uint64_t lo = readU32();
    return lo | uint64_t(readU32()) << 32;
  }
  int32_t readI32() { return static_cast<int32_t>(readU32()); }
  float readF32() {
    const uint32_t bits = readU32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double readF64() {
    const uint64_t bits = readU64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

private:
  void need(uint64_t n) const {
    if (!canRead(n)) throw ByteReaderError("Unexpected end of data.");
  }
};

}  // namespace xkral
