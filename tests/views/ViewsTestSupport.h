#pragma once
// Shared by the view tests: the drawn skin, a pinned display scale and small pictures.
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "gui/frame/SkinForTests.h"
#include "views/PhotoActions.h"
#include "views/main/PhotoInfoWidget.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <memory>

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

/** Settings of the test's own in a temporary user folder, as g_config for the scope. At its
 *  end g_config, the run log and APPDATA are as they were, however the test ends (a failed
 *  ASSERT leaves early): the first main widget made with settings opens the run log in their
 *  folder, which goes with the scope, and the widgets of later tests must not write there. */
class OwnSettings {
public:
    OwnSettings() : m_config(configIn(m_home)) { g_config = m_config.get(); }
    ~OwnSettings()
    {
        g_config = m_configBefore;
        if (g_runLog != m_logBefore) {
            delete g_runLog;
            g_runLog = m_logBefore;
        }
        if (m_appDataBefore.isNull())
            qunsetenv("APPDATA");
        else
            qputenv("APPDATA", m_appDataBefore);
    }
    OwnSettings(const OwnSettings&) = delete;
    OwnSettings& operator=(const OwnSettings&) = delete;

    MyConfig& config() { return *m_config; }

private:
    static std::unique_ptr<MyConfig> configIn(const QTemporaryDir& home)
    {
        qputenv("APPDATA", home.path().toUtf8());
        return std::make_unique<MyConfig>();
    }

    MyConfig* const m_configBefore = g_config;
    CTextLog* const m_logBefore = g_runLog;
    const QByteArray m_appDataBefore = qgetenv("APPDATA");
    QTemporaryDir m_home;
    std::unique_ptr<MyConfig> m_config;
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
