#pragma once
// Engine pictures to files: float RGB pixels as a 24-bit BMP file, and the engine's own
// in-memory BMP files as they are. Both may run on any thread.
#include <QByteArray>
#include <QString>
#include <cstdint>

/** Writes w x h RGB float triples (top row first, 0 to 1) as a 24-bit bottom-up BMP file at
 *  `path` (UTF-8), replacing any file there. Each value becomes value x 255 truncated;
 *  values outside 0 to 1 are clamped. The file is written under a temporary name and
 *  renamed, so a reader never sees half a picture and a failure leaves the old file.
 *  Returns: true when the whole file is in place; false for a null path, missing pixels
 *  (with w and h not 0), a size too large or a file that cannot be written. */
bool writeBmpFile(const float* pixels, uint32_t width, uint32_t height, const char* path);

/** Writes the in-memory BMP file `block` unchanged at `path` (UTF-8): as many bytes as its
 *  file-size field at offset 2 says. Returns: false for a null block, a block that is not
 *  a BMP file ("BM", size at least 54) or a file that cannot be written. */
bool writeBmpBlock(const unsigned char* block, const char* path);
/** The bytes of the in-memory BMP file `block`, as writeBmpBlock would write them; empty
 *  for a null block or one that is not a BMP file. */
QByteArray bmpBlockCopy(const unsigned char* block);

/** The two pictures of one preview job, each job with its own pair, so a late result never
 *  shows another photo's picture. */
struct PreviewFiles
{
    QString before;   // the unprocessed picture ("left")
    QString after;    // the enhanced picture, or the engine's picture for a strength ("right")
    QString thumbnail;   // the list thumbnail made from the enhanced picture, until it is kept
};

/** The files of the preview job `serial` of the photo at `sourcePath`, in picFolder(). */
PreviewFiles previewFiles(const QString& sourcePath, int serial);

/** Removes the files of one preview job, when the job ends. */
void removePreviewFiles(const PreviewFiles& files);

/** The photo's own copy of its latest before picture, in picFolder(): it outlives the job
 *  that wrote it, as the record's before-image path. */
QString beforeCopyPath(const QString& sourcePath);
/** Moves a job's before picture onto the photo's own copy (replacing it); the copy's path,
 *  or empty text when the move failed. */
QString keepAsBeforeCopy(const QString& jobBefore, const QString& sourcePath);
