// Application-wide base font size and link colours.
#include "gui/skin/SkinLook.h"

#include "gui/skin/SkinManager.h"

#include <QApplication>
#include <QPalette>

#include <cmath>

namespace {
constexpr int kBaseFontPixels = 12;
// Used when the skin names no accent colour.
const QColor kDefaultLink(0x1f, 0xb5, 0xa3);
}  // namespace

void applySkinLook(QApplication* app, double scale)
{
    if (!app)
        return;
    // A style-sheet rule on every widget would override each size set in code; the base
    // size belongs to the application font instead, which widgets' own fonts refine.
    QFont font = QApplication::font();
    font.setPixelSize(int(std::lround(kBaseFontPixels * scale)));
    QApplication::setFont(font);

    QMap<QString, QColor> colours;
    SkinManager::instance()->colorValues(colours, QStringLiteral("Common"));
    const QColor accent = colours.value(QStringLiteral("Accent"), kDefaultLink);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::All, QPalette::Link, accent);
    palette.setColor(QPalette::All, QPalette::LinkVisited, accent);
    QApplication::setPalette(palette);
}
