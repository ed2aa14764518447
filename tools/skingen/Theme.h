#pragma once

// Colours of one skin. Both skins share the dark window look; they differ in the accent.

#include <QColor>
#include <QString>

namespace skingen {

struct Theme {
    QString folder;       // skin folder name: "Style1", "Style2"
    QColor window;        // window and dialog background
    QColor panel;         // raised panels, inputs
    QColor titleBar;      // title strip
    QColor border;        // outlines and separators
    QColor text;          // main text and glyphs on hover
    QColor textDim;       // glyphs at rest, secondary text
    QColor accent;        // buttons, active icons
    QColor accentHover;
    QColor accentDown;
    QColor danger;        // close button, error text
    QColor dangerDown;
    QColor success;       // done marks, success text
    QColor placeholder;   // hints in empty inputs: dimmer than any text
};

inline Theme styleOneTheme()
{
    return {QStringLiteral("Style1"), QColor("#1e2228"), QColor("#272c34"), QColor("#171a1f"),
            QColor("#3a414c"), QColor("#eef1f5"), QColor("#9aa4b1"), QColor("#1fb5a3"),
            QColor("#3cc9b8"), QColor("#178a7d"), QColor("#e5484d"), QColor("#b7373b"),
            QColor("#00ad50"), QColor("#6b7480")};
}

inline Theme styleTwoTheme()
{
    return {QStringLiteral("Style2"), QColor("#1d2130"), QColor("#272c3d"), QColor("#161925"),
            QColor("#3a4157"), QColor("#eef1f8"), QColor("#9ba3bd"), QColor("#5b7cf5"),
            QColor("#7a95ff"), QColor("#4561d0"), QColor("#e5484d"), QColor("#b7373b"),
            QColor("#00ad50"), QColor("#6b7290")};
}

}  // namespace skingen
