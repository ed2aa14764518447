#pragma once
// File access for the Magick++ readers and writers. ImageMagick reads a file name as a
// command ("format:name", "name[2]", "@list"), so the engine never hands it a path: files are
// read into memory and written from memory here.
#include <cstddef>
#include <string>

namespace Magick {
class Blob;
class Image;
}  // namespace Magick

namespace xkral {

/** The whole content of the regular file at path. False, with why set, when it cannot be
 *  opened or read, or is no regular file (a folder, a device, a pipe). */
bool readFileBytes(const std::string& path, std::string& bytes, std::string& why);

/** Throws EngineError naming the cause unless writeFileAtomically may put a file at path:
 *  nothing is there, or a regular file that is not read-only. A pipe, a device, a socket or a
 *  folder is never replaced by a file. */
void checkReplaceable(const std::string& path);

/** Writes size bytes to path through a new hidden temporary file in the same folder (its name
 *  within the file system's name limit, however long path's name), flushed to the disk and
 *  renamed over path once complete: after a power cut path holds the old file or the new one,
 *  never an empty or partial one. A file that is replaced keeps its permissions (and its owner
 *  where the system allows); a read-only one, or anything at path that is no regular file, is
 *  refused (checkReplaceable). A failure removes the temporary file, leaves path as it was and
 *  throws EngineError naming the cause. */
void writeFileAtomically(const std::string& path, const void* data, std::size_t size);

/** Reads the image file at path into image (Magick++ decodes the bytes by their content).
 *  Exceptions as Magick::Image::read of a Blob; a file that cannot be read throws EngineError. */
void readMagickFile(const std::string& path, Magick::Image& image);
/** The same with Magick++'s ping: attributes and profiles without the pixels. */
void pingMagickFile(const std::string& path, Magick::Image& image);

}  // namespace xkral
