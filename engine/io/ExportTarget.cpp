// The targets an export may write to.
#include "engine/io/ExportTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/io/MagickFiles.h"

namespace xkral {

namespace {

constexpr const char* kDomain = "raw/export";

struct SuffixFormat {
  const char* suffix;
  const char* format;
};

// The formats the engine exports, under their usual suffixes.
constexpr SuffixFormat kExportSuffixes[] = {{"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"jpe", "JPEG"}, {"jif", "JPEG"},
                                            {"jfif", "JPEG"}, {"jfi", "JPEG"}, {"png", "PNG"},  {"tif", "TIFF"},
                                            {"tiff", "TIFF"}};

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

std::string exportFormatOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size())
    throw EngineError(kDomain, "cannot export to " + path + ": the name has no file type suffix (.jpg, .png or .tif)");
  const std::string suffix = lowerAscii(name.substr(dot + 1));
  for (const SuffixFormat& known : kExportSuffixes)
    if (suffix == known.suffix) return known.format;
  throw EngineError(kDomain, "cannot export to " + path + ": ." + name.substr(dot + 1) +
                                 " is no format the engine writes (JPEG: .jpg, .jpeg, .jpe; PNG: .png; TIFF: .tif, .tiff)");
}

void checkExportTarget(const std::string& path) {
  if (path.empty()) throw EngineError(kDomain, "no target path");
  (void)exportFormatOfPath(path);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                         : path.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    const int code = errno;
    throw EngineError(kDomain, "cannot export to " + path + ": the folder " + folder +
                                   (code == ENOENT ? std::string(" does not exist") : ": " + std::string(std::strerror(code))));
  }
  if (!S_ISDIR(st.st_mode)) throw EngineError(kDomain, "cannot export to " + path + ": " + folder + " is no folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int code = errno;
    throw EngineError(kDomain, "cannot export to " + path + ": the folder " + folder + " takes no new files: " +
                                   std::strerror(code));
  }
  checkReplaceable(path);
}

}  // namespace xkral
