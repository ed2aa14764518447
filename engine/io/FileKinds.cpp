// File kind tests: RAW suffixes, TIFF-based RAW cameras, DNG, and the serialised Exif read.
#include "engine/io/FileKinds.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

#include <exiv2/exiv2.hpp>
#ifdef EXV_ENABLE_VIDEO
#include <exiv2/matroskavideo.hpp>
#include <exiv2/quicktimevideo.hpp>
#include <exiv2/riffvideo.hpp>
#endif

#include "engine/core/TextHelpers.h"

namespace xkral {

namespace {

std::string asciiLower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes of 0x80 and above, as in UTF-8 names.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const std::set<std::string>& rawExtensionSet() {
  static const std::set<std::string> extensions = {
      "raw", "dxo", "dng", "cr2", "crw", "erf", "raf", "3fr", "dcr", "kdc", "mef", "mrw", "nef", "nrw",
      "orf", "rw2", "pef", "srw", "x3f", "arw", "srf", "sr2", "iiq", "fff", "ptx", "rwl", "mos",
      "qtk"};  // QuickTake pictures are camera RAW files LibRaw decodes too
  return extensions;
}

}  // namespace

std::mutex& exiv2Mutex() {
  // Built on the first call, so code running during static initialisation can lock it too. It is
  // not recursive: a thread that already holds it must not call readExifData, isRawTiff or, for a
  // TIFF path, isRawFile.
  static std::mutex mutex;
  return mutex;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::set<std::string> rawExtensions() { return rawExtensionSet(); }

bool isRawFile(const std::string& path) {
  const std::string ext = asciiLower(fileExtensionLower(path));
  // The suffix alone can't settle a TIFF, so this branch costs a file read; the other suffixes are
  // decided without touching the disk.
  if (ext == "tiff" || ext == "tif") return isRawTiff(path);
  return rawExtensionSet().count(ext) != 0;
}

bool isRawTiff(const std::string& path) {
  const auto exif = readExifData(path);
  if (exif->empty()) return false;
  const auto it = exif->findKey(Exiv2::ExifKey("Exif.Image.Model"));
  if (it == exif->end()) return false;
  const std::string model = asciiLower(it->toString());
  // Whole names are compared, so "Canon EOS-1D Mark II" lowers to "canon eos-1d mark ii" and does
  // not match.
  if (model == "canon eos-1d" || model == "canon eos-1ds" || model == "eos d2000c") return true;
  // The searched text is itself 8 characters long, so a model of exactly "eosdcs1b" is refused,
  // while the same text with anything before or after it passes.
  return model.size() > 8 && model.find("eosdcs1b") != std::string::npos;
}

namespace {

// Exiv2's number for ASF; its header needs one Exiv2 does not install.
constexpr int kExiv2AsfType = 24;

bool isVideoType(int type) {
#ifdef EXV_ENABLE_VIDEO
  return type == Exiv2::ImageType::qtime || type == Exiv2::ImageType::riff || type == Exiv2::ImageType::mkv ||
         type == kExiv2AsfType;
#else
  (void)type;
  return false;
#endif
}

}  // namespace

bool readsAsVideo(const std::string& path) {
  try {
    // The type comes from the file's content, not its suffix, and exiv2Mutex() is not taken here.
    return isVideoType(Exiv2::ImageFactory::getType(path));
  } catch (const std::exception&) {
    return false;
  }
}

bool bytesReadAsVideo(const std::string& bytes) {
  try {
    return isVideoType(Exiv2::ImageFactory::getType(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                                    long(bytes.size())));
  } catch (const std::exception&) {
    return false;
  }
}

std::shared_ptr<Exiv2::ExifData> readExifData(const std::string& path) {
  auto result = std::make_shared<Exiv2::ExifData>();
  // The order matters: readsAsVideo opens the path, so a pipe or device has to be turned away
  // first. Both tests finish before the lock is taken.
  if (!isRegularFile(path) || readsAsVideo(path)) return result;
  std::lock_guard<std::mutex> lock(exiv2Mutex());
  try {
    auto image = Exiv2::ImageFactory::open(path);
    if (image.get()) {
      image->readMetadata();
      // A copy is needed because image owns its Exif data and is destroyed at the end of the try
      // block. A throw before this point leaves result empty but not null.
      if (image->exifData().count() > 0) result = std::make_shared<Exiv2::ExifData>(image->exifData());
    }
  } catch (const std::exception&) {
    // Unreadable or unparsable: a record without entries.
  }
  return result;
}

}  // namespace xkral
