// Binary property lists: big-endian objects addressed through an offset table, with a
// 32-byte trailer. Every range is checked against the bytes the document has; references
// are checked for range and cycles, and the number of objects and bytes decoded is bounded
// so that shared references cannot blow a small file up.
#include "engine/camera/plist/PlistBinary.h"

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xkral::Plist {
namespace {

constexpr double kSecondsFrom1970To2001 = 978307200.0;

// A view of part of the document; it never reaches past the bytes it was cut from.
struct Bytes {
  const unsigned char* data = nullptr;
  int64_t size = 0;
};

// Cuts [offset, offset + length) out of `from`; the one bound check of every read.
Bytes getRange(const Bytes& from, int64_t offset, int64_t length) {
  if (offset < 0 || length < 0 || offset > from.size || length > from.size - offset)
    throw Error("Out of bounds getRange");
  return Bytes{from.data + offset, length};
}

// A big-endian number of any width, cut to its low 64 bits.
uint64_t readBigEndian(const Bytes& bytes) {
  uint64_t value = 0;
  for (int64_t i = 0; i < bytes.size; ++i) value = value << 8 | bytes.data[i];
  return value;
}

int32_t low32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

double readDouble(const Bytes& b) {
  const uint64_t bits = readBigEndian(b);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

float readFloat(const Bytes& b) {
  const uint32_t bits = static_cast<uint32_t>(readBigEndian(b));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

struct BinaryContext {
  std::vector<int32_t> offsets;
  Bytes objectTable;
  int32_t offsetWidth = 0;
  int32_t referenceWidth = 0;
  int64_t offsetTablePosition = 0;

  // Guards against cycles and expansion.
  std::vector<bool> active;
  int64_t objectsLeft = 0;
  int64_t bytesLeft = 0;
};

void spend(BinaryContext& ctx, int64_t objects, int64_t bytes) {
  ctx.objectsLeft -= objects;
  ctx.bytesLeft -= bytes;
  if (ctx.objectsLeft < 0 || ctx.bytesLeft < 0) throw Error("Plist: document expands beyond its limits");
}

void parseTrailer(BinaryContext& ctx, const Bytes& doc) {
  const Bytes trailer = getRange(doc, doc.size - 32, 32);
  ctx.offsetWidth = trailer.data[6];
  ctx.referenceWidth = trailer.data[7];
  ctx.offsetTablePosition = static_cast<int64_t>(readBigEndian(getRange(trailer, 24, 8)));
}

void parseOffsetTable(BinaryContext& ctx, const Bytes& doc) {
  ctx.objectTable = getRange(doc, 0, ctx.offsetTablePosition);
  const Bytes table = getRange(doc, ctx.offsetTablePosition, doc.size - ctx.offsetTablePosition - 32);
  if (ctx.offsetWidth == 0) throw Error("Plist: offset width 0");
  if (table.size == 0) throw Error("Plist: empty offset table");
  for (int64_t pos = 0; pos < table.size; pos += ctx.offsetWidth)
    ctx.offsets.push_back(low32(readBigEndian(getRange(table, pos, ctx.offsetWidth))));
}

// The integer object at `p`: value and width in bytes.
int64_t parseBinaryInteger(const BinaryContext& ctx, int64_t p, int64_t& width) {
  const unsigned marker = getRange(ctx.objectTable, p, 1).data[0];
  width = int64_t(1) << (marker & 0xF);
  return static_cast<int64_t>(readBigEndian(getRange(ctx.objectTable, p + 1, width)));
}

// Count and content start of a data, string, array or dictionary object at `p`.
int32_t countAndStart(const BinaryContext& ctx, int64_t p, int64_t& start) {
  const unsigned n = ctx.objectTable.data[p] & 0xF;
  if (n != 15) {
    start = p + 1;
    return static_cast<int32_t>(n);
  }
  int64_t width = 0;
  const int64_t count = parseBinaryInteger(ctx, p + 1, width);
  start = p + 2 + width;
  return low32(static_cast<uint64_t>(count));
}

Value parseBinaryObject(BinaryContext& ctx, int64_t index, int depth);

bool parseBinaryBool(const BinaryContext& ctx, int64_t p) {
  const unsigned char marker = ctx.objectTable.data[p];
  switch (marker) {
    case 0x09: return true;
    case 0x08: return false;
    case 0x00: throw Error("Plist: null byte encountered, unsure how to parse");
    case 0x0F: throw Error("Plist: fill byte encountered, unsure how to parse");
    default: throw Error(std::string("Plist: unknown header ") + static_cast<char>(marker));
  }
}

double parseBinaryReal(const BinaryContext& ctx, int64_t p) {
  const unsigned n = ctx.objectTable.data[p] & 0xF;
  if (n == 3) return readDouble(getRange(ctx.objectTable, p + 1, 8));
  if (n == 2) return readFloat(getRange(ctx.objectTable, p + 1, 4));
  throw Error("Plist: real of unsupported width");
}

Date parseBinaryDate(const BinaryContext& ctx, int64_t p) {
  const double seconds = readDouble(getRange(ctx.objectTable, p + 1, 8)) + kSecondsFrom1970To2001;
  // Beyond +-2^63 (or not finite) the count cannot be held.
  if (!std::isfinite(seconds) || seconds >= 9.2233720368547758e18 || seconds < -9.2233720368547758e18)
    throw Error("Plist: date out of range");
  Date date;
  date.seconds = static_cast<int64_t>(seconds);  // truncated toward zero
  return date;
}

Data parseBinaryData(BinaryContext& ctx, int64_t p) {
  int64_t start = 0;
  const int32_t count = countAndStart(ctx, p, start);
  const Bytes b = getRange(ctx.objectTable, start, count);
  spend(ctx, 0, b.size);
  return Data(b.data, b.data + b.size);
}

std::string parseBinaryAsciiString(BinaryContext& ctx, int64_t p) {
  int64_t start = 0;
  const int32_t count = countAndStart(ctx, p, start);
  const Bytes b = getRange(ctx.objectTable, start, count);
  spend(ctx, 0, b.size);
  return std::string(reinterpret_cast<const char*>(b.data), static_cast<size_t>(b.size));
}

std::string parseBinaryUtf16String(BinaryContext& ctx, int64_t p) {
  int64_t start = 0;
  const int32_t count = countAndStart(ctx, p, start);
  const Bytes b = getRange(ctx.objectTable, start, 2 * int64_t(count));
  spend(ctx, 0, 2 * b.size);
  std::u16string units(static_cast<size_t>(count), u'\0');
  for (int32_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(b.data[2 * i] << 8 | b.data[2 * i + 1]);
  return boost::locale::conv::utf_to_utf<char>(units.data(), units.data() + units.size(),
                                               boost::locale::conv::stop);
}

std::vector<int32_t> readContainerRefs(BinaryContext& ctx, int64_t index) {
  const int64_t p = ctx.offsets[index];
  int64_t start = 0;
  const int32_t count = countAndStart(ctx, p, start);
  if (ctx.referenceWidth == 0) return {};
  const bool dict = (ctx.objectTable.data[p] >> 4) == 0xD;
  const int64_t refs = dict ? 2 * int64_t(count) : int64_t(count);
  const Bytes list = getRange(ctx.objectTable, start, refs * ctx.referenceWidth);
  std::vector<int32_t> out;
  out.reserve(static_cast<size_t>(refs));
  for (int64_t k = 0; k < refs; ++k)
    out.push_back(low32(readBigEndian(getRange(list, k * ctx.referenceWidth, ctx.referenceWidth))));
  return out;
}

Array parseBinaryArray(BinaryContext& ctx, int64_t index, int depth) {
  const std::vector<int32_t> refs = readContainerRefs(ctx, index);
  Array array;
  array.reserve(refs.size());
  for (int32_t ref : refs) array.push_back(parseBinaryObject(ctx, ref, depth + 1));
  return array;
}

Dictionary parseBinaryDict(BinaryContext& ctx, int64_t index, int depth) {
  const std::vector<int32_t> refs = readContainerRefs(ctx, index);
  const size_t k = refs.size() / 2;
  Dictionary dict;
  for (size_t j = 0; j < k; ++j) {
    Value key = parseBinaryObject(ctx, refs[j], depth + 1);
    const std::string* text = boost::any_cast<std::string>(&key);
    if (text == nullptr) throw Error("Error parsing dictionary.  Key can't be parsed as a string");
    dict[*text] = parseBinaryObject(ctx, refs[k + j], depth + 1);
  }
  return dict;
}

Value parseBinaryObject(BinaryContext& ctx, int64_t index, int depth) {
  if (index < 0 || index >= static_cast<int64_t>(ctx.offsets.size()))
    throw Error("Plist: object reference out of range");
  const int64_t p = ctx.offsets[index];
  if (p < 0 || p >= ctx.objectTable.size) throw Error("Plist: object offset outside the object table");
  if (depth > kMaxNesting) throw Error("Plist: nesting too deep");
  spend(ctx, 1, 0);

  const unsigned kind = ctx.objectTable.data[p] >> 4;
  switch (kind) {
    case 0x0: return parseBinaryBool(ctx, p);
    case 0x1: { int64_t width = 0; return parseBinaryInteger(ctx, p, width); }
    case 0x2: return parseBinaryReal(ctx, p);
    case 0x3: return parseBinaryDate(ctx, p);
    case 0x4: return parseBinaryData(ctx, p);
    case 0x5: return parseBinaryAsciiString(ctx, p);
    case 0x6: return parseBinaryUtf16String(ctx, p);
    case 0xA:
    case 0xD: {
      if (ctx.active[index]) throw Error("Plist: object reference cycle");
      ctx.active[index] = true;
      Value v = kind == 0xA ? Value(parseBinaryArray(ctx, index, depth))
                            : Value(parseBinaryDict(ctx, index, depth));
      ctx.active[index] = false;
      return v;
    }
    default: throw Error("This type is not supported");
  }
}

}  // namespace

Value parseBinary(const unsigned char* data, int64_t size) {
  const Bytes doc{data, size};
  BinaryContext ctx;
  parseTrailer(ctx, doc);
  parseOffsetTable(ctx, doc);
  ctx.active.assign(ctx.offsets.size(), false);
  // A sound document decodes about one object per reference byte; shared references may
  // repeat objects, but only within these bounds.
  ctx.objectsLeft = 16 * size + 4096;
  ctx.bytesLeft = std::min<int64_t>(std::max<int64_t>(64 * size, int64_t(1) << 20), int64_t(1) << 30);
  return parseBinaryObject(ctx, 0, 0);
}

}  // namespace xkral::Plist
