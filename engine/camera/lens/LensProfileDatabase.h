#pragma once
// The lens-profile database "data.mlcdb": read once, on first use, from the engine's data
// folder, then only read, by any thread, without a lock.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/camera/lens/LensProfile.h"

namespace xkral {

class LensProfileDatabase {
public:
  /** Entry-key text to profile; std::string's byte order ("10" < "100" < "9") is the order
   *  in which the lookup meets the profiles. */
  using Map = std::map<std::string, std::shared_ptr<const LensProfile>>;

  /** The process-wide database. The first call loads dataFilePath("data.mlcdb") under the
   *  run time's guard for statics; a missing, unreadable or damaged file, or no engine
   *  context yet, leaves it empty for good. Later calls return it unchanged. */
  static const LensProfileDatabase& instance();

  /** An empty database (the engine uses instance(); tests make their own). */
  LensProfileDatabase() = default;

  /** Replaces the contents with the entries read from the reader's position. Of two entries
   *  with one key the later stays. A count that the remaining bytes cannot hold or data
   *  that ends inside an entry throws ByteReaderError and leaves the database empty. */
  void parse(ByteReader& reader);
  /** Reads the whole file at path and parses it. False, with the database empty, when the
   *  file is missing, cannot be read or is damaged. */
  bool loadFile(const std::string& path);

  Map::const_iterator begin() const { return entries_.begin(); }
  Map::const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  /** The profile of a lens, looked up in instance() (which it may load). Empty lens make,
   *  lens model and lens name are filled from the camera's make and model; names are
   *  compared normalised (normalizeNameNoDashes) and as decimal name hashes with the lens
   *  keys; several candidates are narrowed by lens number (not -1), then by maker. Null when
   *  nothing matches. */
  static std::shared_ptr<const LensProfile> find(std::string make, std::string model, std::string lensMake,
                                                 std::string lensModel, std::string lensName, int32_t lensNumber);
  /** find, on this database. */
  std::shared_ptr<const LensProfile> findProfile(std::string make, std::string model, std::string lensMake,
                                                 std::string lensModel, std::string lensName,
                                                 int32_t lensNumber) const;

private:
  Map entries_;
};

}  // namespace xkral
