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

/** The atlas pictures at twice their design size, or at `factor` times that. */
QList<AtlasEntry> atlasEntries(const Theme& theme, double factor = 1.0);
/** Places every rectangle on a sheet `width` wide and draws the sheet. */
QImage packAtlas(QList<AtlasEntry>& entries, int width);
/** Draws pictures made at `factor` on a sheet where each lies where the rectangle of its
 *  double-size twin in `layout` lands at that factor, x, y, width and height truncated:
 *  the cut a reader at that scale makes from "AllImage.xml". */
QImage placeScaled(QList<AtlasEntry>& entries, const QList<AtlasEntry>& layout, double factor);
/** The interface scales, in thousandths, that each skin carries an atlas for
 *  ("AllImage_1500.png"): those of 1920, 2400, 2560, 2880, 3200 and 3360 pixel wide
 *  displays. At 2.0 the double-size atlas is the one. */
QList<int> drawnScales();
QByteArray atlasXml(const QList<AtlasEntry>& entries);

/** Writes the whole skin folder: shared files in root, one folder per skin. */
bool writeSkin(const QString& root, QString* error);
/** Writes the built-in pictures, "Logo.xml" and the resource list "builtin.qrc". */
bool writeBuiltin(const QString& dir, QString* error);

}  // namespace skingen
