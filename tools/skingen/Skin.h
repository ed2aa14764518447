#pragma once

// The skin folder ("Skin" beside the program) and the built-in resources of the program.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include "Theme.h"

namespace skingen {

// One rectangle of the atlas: its tag (a state name, or a frame name), its picture at twice
// the design size, or the index of an earlier rectangle of the same image it repeats.
struct AtlasRect {
    QString tag;
    QImage image;
    int sameAs = -1;
    QRect placed;
};

// One image element of "AllImage.xml": part, name and rectangles in document order.
struct AtlasEntry {
    QString part;
    QString name;
    QList<AtlasRect> rects;
};

QList<AtlasEntry> atlasEntries(const Theme& theme);
/** Places every rectangle on a sheet `width` wide and draws the sheet. */
QImage packAtlas(QList<AtlasEntry>& entries, int width);
QByteArray atlasXml(const QList<AtlasEntry>& entries);

/** Writes the whole skin folder: shared files in root, one folder per skin. */
bool writeSkin(const QString& root, QString* error);
/** Writes the built-in pictures, "Logo.xml" and the resource list "builtin.qrc". */
bool writeBuiltin(const QString& dir, QString* error);

}  // namespace skingen
