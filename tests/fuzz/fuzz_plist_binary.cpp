// Binary property lists: any bytes after the header give a value or an error, never an
// over-read, an endless recursion or an exponential expansion.
#include "engine/camera/plist/PlistBinary.h"

#include <boost/locale/encoding_errors.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The header is the format's switch, not part of the fuzzing: always supply it.
  std::vector<uint8_t> doc(8 + (size >= 8 ? size - 8 : size));
  std::memcpy(doc.data(), "bplist00", 8);
  if (size >= 8) std::memcpy(doc.data() + 8, data + 8, size - 8);
  else if (size) std::memcpy(doc.data() + 8, data, size);
  try {
    (void)xkral::Plist::parseBinary(doc.data(), int64_t(doc.size()));
  } catch (const xkral::Plist::Error&) {
  } catch (const boost::locale::conv::conversion_error&) {
  }
  return 0;
}
