// Entry points of the property-list readers: file, stream, buffer, and the choice of format.
#include "engine/camera/plist/Plist.h"

#include "engine/camera/plist/PlistBinary.h"
#include "engine/camera/plist/PlistXml.h"

#include <cstring>
#include <fstream>
#include <limits>

namespace xkral::Plist {

void readFile(const std::string& path, Dictionary& out) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) throw Error("Can't open file.");
  readStream(in, out);
}

void readStream(std::istream& in, Dictionary& out) {
  Value root;
  readData(in, root);
  out = boost::any_cast<Dictionary&>(root);
}

void readData(std::istream& in, Value& out) {
  const std::streampos start = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  const std::streamoff length = (start < 0 || end < 0) ? 0 : std::streamoff(end - start);
  if (length <= 0) throw Error("Can't read zero length data");
  // Documents are limited to signed 32-bit lengths.
  if (length > std::numeric_limits<int32_t>::max()) throw Error("Plist: document too large");
  in.seekg(0, std::ios::beg);
  std::vector<char> buffer(static_cast<size_t>(length));
  in.read(buffer.data(), length);
  if (in.gcount() != length) throw Error("Can't read zero length data");
  Value value;
  parse(buffer.data(), length, value);
  out.swap(value);
}

void parse(const char* data, int64_t size, Value& out) {
  if (data == nullptr || size <= 0) throw Error("Plist: Empty plist data");
  if (size > std::numeric_limits<int32_t>::max()) throw Error("Plist: document too large");
  Value value;
  if (size >= 8 && std::memcmp(data, "bplist00", 8) == 0)
    value = parseBinary(reinterpret_cast<const unsigned char*>(data), size);
  else
    value = parseXml(data, size);
  out.swap(value);
}

}  // namespace xkral::Plist
