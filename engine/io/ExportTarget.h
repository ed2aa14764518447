#pragma once
// What an export may write: a JPEG, PNG or TIFF file, its format named by the target's suffix,
// in a folder that takes new files, where nothing or a regular file stands. Checked before a
// photo is developed for it, so that a target the writer would refuse costs nothing, and by
// the writer itself.
#include <string>

namespace xkral {

/** The image library's coder of path's suffix, compared without regard to case: "JPEG" for
 *  .jpg, .jpeg, .jpe, .jif, .jfif and .jfi, "PNG" for .png, "TIFF" for .tif and .tiff. Throws
 *  EngineError naming the suffix (or its absence) for any other: the image library would take
 *  it for one of its many other coders, some of which write no picture, or crash. */
std::string exportFormatOfPath(const std::string& path);

/** Throws EngineError, naming the cause, unless an export can be written to path: its suffix
 *  is one of exportFormatOfPath's, its folder exists and takes new files, and path names
 *  nothing or a regular file that is not read-only (checkReplaceable). */
void checkExportTarget(const std::string& path);

}  // namespace xkral
