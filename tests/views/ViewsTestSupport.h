#pragma once
// Shared by the view tests: the drawn skin, a pinned display scale and small pictures.
#include "config/AppServices.h"
#include "gui/frame/SkinForTests.h"
#include "views/PhotoActions.h"
#include "views/main/PhotoInfoWidget.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace viewtest {

/** Sets the scale the views are built for, and back to 1.0 at the end of the scope. */
class PinnedScale {
public:
    explicit PinnedScale(double scale)
    {
        PhotoInfoWidget::pinScale(scale);
        g_scaleFactor = scale;
    }
    ~PinnedScale()
    {
        PhotoInfoWidget::pinScale(1.0);
        g_scaleFactor = 1.0;
    }
};

/** Writes a w × h picture of one colour with a darker border; its path. */
inline QString writePicture(const QTemporaryDir& dir, const QString& name, int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    for (int x = 0; x < w; ++x) {
        image.setPixelColor(x, 0, colour.darker());
        image.setPixelColor(x, h - 1, colour.darker());
    }
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

inline QString scaleName(double scale) { return scale > 1.0 ? QStringLiteral("1.5") : QStringLiteral("1.0"); }

}  // namespace viewtest
