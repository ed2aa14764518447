#pragma once

// Minimal GIF89a encoder for the skin's animations: Qt reads GIF but cannot write it.
// Frames are full-size ARGB images; pixels with alpha below one half become transparent.

#include <QImage>
#include <QList>
#include <QString>

namespace skingen {

/** Writes an endlessly looping animation; delay is per frame, in hundredths of a second.
 *  Returns false (with *error set) when the file cannot be written or the frames differ
 *  in size. */
bool writeGif(const QString& path, const QList<QImage>& frames, int delayCs, QString* error);

}  // namespace skingen
