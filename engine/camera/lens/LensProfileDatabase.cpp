// Loading and parsing of the lens-profile database.
#include "engine/camera/lens/LensProfileDatabase.h"

#include <exception>

#include "engine/filters/ByteReader.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/TextHelpers.h"

namespace xkral {
namespace {

constexpr uint64_t kEntryMinSize = 8 + LensProfile::kFileSizeAfterKey;  // an entry without records

LensProfileDatabase loadDefault() {
  LensProfileDatabase db;
  try {
    const std::string path = dataFilePath("data.mlcdb");
    if (fileExists(path)) db.loadFile(path);
  } catch (const std::exception&) {
    // No engine context yet, or no memory for the file: no lens correction for anyone.
  }
  return db;
}

}  // namespace

const LensProfileDatabase& LensProfileDatabase::instance() {
  static const LensProfileDatabase db = loadDefault();
  return db;
}

void LensProfileDatabase::parse(ByteReader& reader) {
  entries_.clear();
  const int32_t count = reader.readI32();
  if (count <= 0) return;
  if (uint64_t(count) > reader.remaining() / kEntryMinSize)
    throw ByteReaderError("Lens entry count exceeds the data.");
  Map entries;
  for (int32_t i = 0; i < count; ++i) {
    const std::string key = hashToDecimal(reader.readU64());
    auto profile = std::make_shared<LensProfile>();
    profile->read(reader);
    entries.insert_or_assign(key, std::move(profile));
  }
  entries_ = std::move(entries);
}

bool LensProfileDatabase::loadFile(const std::string& path) {
  entries_.clear();
  ByteReader reader;
  try {
    if (!reader.readFile(path)) return false;
    parse(reader);
  } catch (const std::exception&) {
    entries_.clear();
    return false;
  }
  return true;
}

}  // namespace xkral
