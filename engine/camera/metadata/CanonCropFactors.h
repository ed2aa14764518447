#pragma once
// Crop factors of Canon cameras, for files that give a focal length but no 35 mm equivalent.
#include <cstddef>
#include <string>

namespace xkral {

/** One row of the built-in list: the camera's full name and its crop factor. */
struct CanonCropFactorRow {
  const char* name;
  float factor;
};

/** The built-in rows (generated), in the order they were listed. */
extern const CanonCropFactorRow CanonCropFactorRows[];
extern const std::size_t CanonCropFactorRowCount;

/** The crop factor of the camera whose make followed directly by its model, normalised with
 *  normalizeNameNoDashes, equals a table name normalised alike ("Canon" + "EOS 5D Mark III"
 *  finds "Canon EOS-5D Mark III"); 1.0 for any other camera. The table is built on the first
 *  call (thread-safe) and only read afterwards. */
float canonCropFactor(const std::string& make, const std::string& model);

}  // namespace xkral
