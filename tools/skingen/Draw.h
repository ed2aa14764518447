#pragma once

// Drawing of every picture of the skin and of the built-in resources, with QPainter.
// Sizes are pixel sizes of the picture itself (atlas pictures are drawn at twice their
// design size).

#include <QImage>
#include <QList>
#include <QSize>

#include <functional>

#include "Theme.h"

class QPainter;
class QRectF;

namespace skingen {

enum class ButtonState { Normal, Hover, Down, Disable };

// A glyph paints itself into box with the ink colour and the stroke width.
using Glyph = std::function<void(QPainter&, const QRectF& box, const QColor& ink, double stroke)>;

QImage blankImage(QSize size);

// Glyphs of the title bar and the toolbars.
Glyph minimizeGlyph();
Glyph maximizeGlyph();
Glyph restoreGlyph();
Glyph closeGlyph();
Glyph menuGlyph();
Glyph gearGlyph();
Glyph helpGlyph();
Glyph feedbackGlyph();
Glyph paperclipGlyph();

enum class ButtonFlavor { Plain, Close };
/** A title-bar style button: background by state, glyph centred (glyphSide pixels). */
QImage stateButton(const Theme& t, QSize size, ButtonState st, const Glyph& glyph,
                   double glyphSide, ButtonFlavor flavor = ButtonFlavor::Plain);
/** A GPU badge: a chip in the maker colour with its initial. */
QImage gpuBadge(const Theme& t, QSize size, ButtonState st, const QColor& brand, QChar letter);
/** The attachment button's image (paperclip in a rounded square). */
QImage attachmentButton(const Theme& t, QSize size, ButtonState st);

QImage separatorLine(const Theme& t, QSize size);
QImage checkMark(const Theme& t, QSize size);
QImage addFilesIcon(const Theme& t, QSize size);
QImage outputIcon(const Theme& t, QSize size);
QImage exampleIcon(const Theme& t, QSize size);
QImage addIcon(const Theme& t, QSize size);
QImage cleanUpPicture(const Theme& t, QSize size);
QImage thumbnailIcon(const Theme& t, QSize size);
/** Frame `frame` of `count` of a folder with an arrow that rises (open) or falls. */
QImage folderFrame(const Theme& t, QSize size, int frame, int count, bool highlighted);
QImage dragFilePlaceholder(const Theme& t, QSize size);
QImage windowShadow(const Theme& t, QSize size);
/** Frames of the pulsing ring shown over the help button. */
QList<QImage> helpPulseFrames(const Theme& t, QSize size, int count);
/** Frames of a spinning arc, pre-blended over `under` (GIF keeps no partial alpha). */
QList<QImage> spinnerFrames(QSize size, int count, const QColor& ink, const QColor& under);

// Built-in pictures of the program.
QImage appMark(const Theme& t, QSize size);
QImage wordmark(const Theme& t, QSize size, const QColor& ink);
/** Bold text filling the height of size, centred, shrunk to fit the width. */
QImage textImage(QSize size, const QString& text, const QColor& ink);
QImage brandMark(const Theme& t, QSize size);
QImage zoomIcon(const Theme& t, QSize size, bool zoomIn);
enum class Feature { AIEnhance, LensCorrection, FaceEnhance, EnlargeEyes, Output };
QImage featureIcon(const Theme& t, QSize size, Feature f, bool active);
QImage loadingBand(const Theme& t, QSize size);
QImage sliderHandle(const Theme& t, QSize size);
QImage ruler(const Theme& t, QSize size);
QImage chevron(QSize size, bool down, const QColor& ink);

}  // namespace skingen
