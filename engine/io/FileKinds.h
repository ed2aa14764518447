#pragma once
// What kind of file a path names: the tests that choose between the RAW path and the ordinary
// path, and the Exif read they rely on for TIFF-based camera files. None of them throws.
#include "engine/camera/DngFileInfo.h"
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Exiv2 {
class ExifData;
}

namespace xkral {

/** True when path names a regular file (links followed). Asked before any reader opens a
 *  path: opening a named pipe or a device can block for ever or read without end. */
bool isRegularFile(const std::string& path);

/** The 28 lower-case suffixes of camera RAW files (27 camera kinds and QuickTake's qtk) (a copy of a set built once). */
std::set<std::string> rawExtensions();

/** True for a RAW suffix (compared in lower case), or for a TIFF whose camera model is one of
 *  the TIFF-based RAW cameras (isRawTiff). A path without "." is tested as a whole. */
bool isRawFile(const std::string& path);

/** What an open takes a file for. It is decided once per open (a TIFF's costs an Exif read)
 *  and handed down to every step of it. */
enum class FileKind { Ordinary, Raw };

/** isRawFile(path) as a kind. */
inline FileKind fileKindOf(const std::string& path) { return isRawFile(path) ? FileKind::Raw : FileKind::Ordinary; }

/** A TIFF whose Exif model, lower-cased, is "canon eos-1d", "canon eos-1ds" or "eos d2000c",
 *  or is longer than 8 characters and contains "eosdcs1b". Unreadable files: false. */
bool isRawTiff(const std::string& path);

// isDngFile (the lower-case suffix is "dng") comes from engine/camera/DngFileInfo.h.

/** The one lock of every Exiv2 file read of the engine's readers: Exiv2's process-wide state
 *  (its XMP toolkit among it) is not safe to use from two threads at once. */
std::mutex& exiv2Mutex();

/** True when Exiv2 takes the file at path (or the whole file in bytes) for a video: QuickTime
 *  and other ISO media files, RIFF, Matroska, ASF. Its readers of those can loop without end on
 *  a few damaged bytes and hold exiv2Mutex() while they do; no photo's fields come from them,
 *  so every metadata read of the engine passes such a file by. False when Exiv2 cannot tell. */
bool readsAsVideo(const std::string& path);
bool bytesReadAsVideo(const std::string& bytes);

/** The file's Exif data read through Exiv2 (all reads serialised under one mutex). Never
 *  null; without entries when the file has none or Exiv2 cannot open or parse it. */
std::shared_ptr<Exiv2::ExifData> readExifData(const std::string& path);

}  // namespace xkral
