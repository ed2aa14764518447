// Application-wide base font size and link colours.
#include "gui/skin/SkinLook.h"

#include "gui/skin/SkinManager.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <cmath>

namespace {
constexpr int kBaseFontPixels = 12;
// Used when the skin names no accent colour.
const QColor kDefaultLink(0x1f, 0xb5, 0xa3);
const QColor kDefaultPlaceholder(0x6b, 0x74, 0x80);
// The style sheet gives an input's placeholder the input's own text colour, so a hint looked
// like typed text: after every palette change an input takes the skin's placeholder colour
// back.
class PlaceholderTint : public QObject {
public:
    explicit PlaceholderTint(QObject* parent) : QObject(parent) {}
    void setColour(const QColor& colour) { m_colour = colour; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish) && takesPlaceholder(watched))
            tint(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static bool takesPlaceholder(QObject* o)
    {
        return qobject_cast<QLineEdit*>(o) || qobject_cast<QTextEdit*>(o) || qobject_cast<QPlainTextEdit*>(o) ||
               qobject_cast<QComboBox*>(o);
    }
    void tint(QWidget* w) const
    {
        QPalette p = w->palette();
        bool changed = false;
        for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (p.color(g, QPalette::PlaceholderText) != m_colour) {
                p.setColor(g, QPalette::PlaceholderText, m_colour);
                changed = true;
            }
        }
        if (changed)
            w->setPalette(p);   // its own change event then finds the colour in place
    }

    QColor m_colour;
};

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
    const QColor placeholder = colours.value(QStringLiteral("Placeholder"), kDefaultPlaceholder);
    palette.setColor(QPalette::All, QPalette::PlaceholderText, placeholder);
    QApplication::setPalette(palette);
    static QPointer<PlaceholderTint> tint;
    if (!tint) {
        tint = new PlaceholderTint(app);
        app->installEventFilter(tint);
    }
    tint->setColour(placeholder);
}
