#pragma once
// Scale factors and screenshots for the update and bug-report views.
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "config/AppServices.h"

/** Sets the interface scale for one test and puts it back. */
struct ScaleScope
{
    explicit ScaleScope(double s) : old(g_scaleFactor) { g_scaleFactor = s; }
    ~ScaleScope() { g_scaleFactor = old; }
    double old;
};

inline int atScale(int design) { return static_cast<int>(design * g_scaleFactor); }

/** Saves the widget as build/screenshots/<name>.png; true when written. */
inline bool saveScreenshot(QWidget* w, const QString& name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    return w->grab().save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png")));
}

/** True when a one-line label shows its whole text. */
inline bool textFits(const QLabel* label)
{
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}
