#include "engine/camera/DngFileInfo.h"

#include "engine/camera/dng/DngException.h"

#include <set>

namespace xkral {
namespace {

constexpr size_t kMaxDirectories = 64;
// The newest DNG version this reader understands (1.5.0.0).
constexpr uint32_t kNewestBackwardVersion = 0x01050000;

uint32_t unsignedOr(const tiff::Reader& r, const tiff::Directory& d, uint16_t tag, uint32_t fallback) {
  const tiff::Entry* e = d.find(tag);
  if (!e || e->count < 1 || !tiff::Reader::isInteger(e->type)) return fallback;
  return r.unsignedAt(*e, 0);
}

uint32_t versionOf(const tiff::Reader& r, const tiff::Entry& e) {
  if (e.count < 4 || e.type != tiff::BYTE) return 0;
  const std::vector<uint8_t> v = r.bytes(e);
  return uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3];
}

// A directory after IFD 0 that does not fit in the data is left out, as if it were absent.
bool readDirectory(const tiff::Reader& r, uint64_t offset, std::vector<tiff::Directory>& into) {
  try {
    into.push_back(r.directory(offset));
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

// Directories in reading order: IFD 0, its sub-directories, then the chain after IFD 0.
std::vector<tiff::Directory> readDirectories(const tiff::Reader& r, tiff::Directory ifd0) {
  std::vector<tiff::Directory> all;
  std::set<uint64_t> seen{ifd0.offset};
  std::vector<uint64_t> pending;
  if (const tiff::Entry* sub = ifd0.find(dngtag::SubIFDs); sub && tiff::Reader::isInteger(sub->type))
    for (uint32_t i = 0; i < sub->count && i < kMaxDirectories; ++i) pending.push_back(r.unsignedAt(*sub, i));
  uint64_t next = ifd0.next;
  all.push_back(std::move(ifd0));
  for (size_t i = 0; i < pending.size() && all.size() < kMaxDirectories; ++i)
    if (seen.insert(pending[i]).second) readDirectory(r, pending[i], all);
  while (next != 0 && all.size() < kMaxDirectories && seen.insert(next).second && readDirectory(r, next, all))
    next = all.back().next;
  return all;
}

}  // namespace

DngFileInfo parseDngFileInfo(const tiff::Reader& reader) {
  DngFileInfo info;
  tiff::Directory ifd0;
  try {
    ifd0 = reader.directory(reader.firstDirectory());
  } catch (const dng_exception&) {
    throw dng_exception(tiff::kErrorBadFormat);
  }
  std::vector<tiff::Directory> dirs = readDirectories(reader, std::move(ifd0));
  info.ifd0 = dirs.front();

  const tiff::Entry* version = info.ifd0.find(dngtag::DNGVersion);
  const uint32_t dngVersion = version ? versionOf(reader, *version) : 0;
  if (dngVersion < 0x01000000) return info;
  uint32_t backward = dngVersion & 0xFFFF0000;
  if (const tiff::Entry* b = info.ifd0.find(dngtag::DNGBackwardVersion)) backward = versionOf(reader, *b);
  if (backward > kNewestBackwardVersion) return info;

  for (const tiff::Directory& d : dirs)
    if (unsignedOr(reader, d, dngtag::NewSubFileType, 0) == 0) {
      info.main = d;
      break;
    }
  if (!info.main) return info;

  const uint32_t photometric = unsignedOr(reader, *info.main, dngtag::PhotometricInterpretation, 0);
  if (photometric == dngtag::PhotometricCFA) {
    const tiff::Entry* planes = info.main->find(dngtag::CFAPlaneColor);
    info.colorChannels = planes ? planes->count : 3;
  } else if (photometric == dngtag::PhotometricLinearRaw || photometric == dngtag::PhotometricBlackIsZero) {
    info.colorChannels = unsignedOr(reader, *info.main, dngtag::SamplesPerPixel, 1);
  } else {
    return info;
  }
  if (info.colorChannels < 1 || info.colorChannels > 4) return info;
  // A colour image needs its colour matrix for the first illuminant.
  if (info.colorChannels > 1) {
    const tiff::Entry* cm = info.ifd0.find(dngtag::ColorMatrix1);
    if (!cm || cm->count != info.colorChannels * 3 || !tiff::Reader::isNumeric(cm->type)) return info;
  }
  info.validDng = true;
  return info;
}

bool isDngFile(const std::string& path) {
  if (path.empty()) return false;
  const size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == "dng";
}

}  // namespace xkral
