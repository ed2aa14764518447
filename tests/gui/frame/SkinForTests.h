#pragma once
// The generated skin, loaded once per test program, plus helpers the frame and control
// tests share: a scoped display scale and the screenshot folder.
#include "common/SystemUtils.h"
#include "config/AppServices.h"
#include "gui/skin/SkinLook.h"
#include "gui/skin/SkinManager.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace guitest {

inline QString skinRoot() { return QStringLiteral(LUMARIS_PROGRAM_DIR "/Skin"); }

/** Loads the skin the build drew, the way start-up does, at scale 1.0; true on success. */
inline bool loadSkin()
{
    static int result = -1;
    if (result < 0) {
        SkinManager* skin = SkinManager::instance();
        const EditionKey key{QStringLiteral("Win"), QStringLiteral("Norvale"), QStringLiteral("ml"),
                             QStringLiteral("KQ")};
        result = skin->init(0, g_styleNames, key, skinRoot());
        double scale = 1.0, points = 1.0;
        skin->initScaleFor(1920, 1080, 96.0, &scale, &points);
        skin->setDoubleSizeLogo(false);
        skin->setDoubleSizeAtlas(true);
        skin->loadStyleSheet();
        applyUiFont(skin->styleSheet(), QStringLiteral("en"));
        applySkinLook(qApp, skin->scale());
    }
    return result == 3;
}

/** Sets the skin's display scale for one scope (from a display width at 16:9). */
class ScopedScale {
public:
    explicit ScopedScale(int displayWidth)
    {
        double scale = 1.0, points = 1.0;
        SkinManager::instance()->initScaleFor(displayWidth, displayWidth * 9 / 16, 96.0, &scale, &points);
    }
    ~ScopedScale()
    {
        double scale = 1.0, points = 1.0;
        SkinManager::instance()->initScaleFor(1920, 1080, 96.0, &scale, &points);
    }
};

inline QString screenshotDir()
{
    const QString dir = QStringLiteral(VEXEL_BINARY_DIR "/screenshots/");
    QDir().mkpath(dir);
    return dir;
}

/** Saves what the widget paints as "<name>.png" in the screenshot folder. */
inline bool saveShot(QWidget* widget, const QString& name)
{
    return widget->grab().save(screenshotDir() + name + QStringLiteral(".png"), "PNG");
}

}  // namespace guitest
