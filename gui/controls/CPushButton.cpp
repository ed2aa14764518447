// Skinned push button: state image from the atlas, then the text in the state's colour.
#include "gui/controls/CPushButton.h"

#include "gui/skin/SkinManager.h"

#include <QCursor>
#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

CPushButton::CPushButton(QWidget* parent)
    : QPushButton(parent),
      m_iconMargin(int(15 * SkinManager::instance()->scale())),
      m_textMargin(int(15 * SkinManager::instance()->scale()))
{
    setMouseTracking(true);
    // Repaint on enter and leave so the hover image shows without a hover style rule.
    setAttribute(Qt::WA_Hover, true);
}

void CPushButton::setNormalColor(const QColor& c)
{
    m_normalColor = c;
    m_normalColorSet = c.isValid();
}

void CPushButton::changeIcon(const QString& str)
{
    const QString name = str.isEmpty() ? objectName() : str;
    SkinManager* skin = SkinManager::instance();
    skin->getStatePixmaps(m_stateImages, name, skin->isDoubleSizeAtlas());
}

void CPushButton::setButtonType(BUTTON_TYPE type)
{
    m_buttonType = type;
    if (type == IconBesideText)
        m_textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
}

void CPushButton::setTextAlignment(Qt::Alignment Align) { m_textAlignment = Align; }
void CPushButton::setIconMargin(int num) { m_iconMargin = num; }
void CPushButton::setTextMargin(int num) { m_textMargin = num; }

bool CPushButton::event(QEvent* event)
{
    // A button hidden or moved under a still pointer (maximise, restore) never hears the
    // pointer go, and Qt skips the hover repaint while a popup is up: at each of these the
    // button looks again where the pointer is.
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        update();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

bool CPushButton::pointerOver() const
{
    return underMouse() && rect().contains(mapFromGlobal(QCursor::pos()));
}

void CPushButton::watchPointer(bool lit)
{
    // While lit, the button looks now and then whether the pointer is still there: after a
    // popup or a window that took the pointer, Qt may never tell it that the pointer went.
    if (!lit) {
        if (m_pointerWatch)
            m_pointerWatch->stop();
        return;
    }
    if (!m_pointerWatch) {
        m_pointerWatch = new QTimer(this);
        m_pointerWatch->setInterval(150);
        connect(m_pointerWatch, &QTimer::timeout, this, [this] {
            if (!pointerOver()) {
                m_pointerWatch->stop();
                update();
            }
        });
    }
    if (!m_pointerWatch->isActive())
        m_pointerWatch->start();
}

void CPushButton::paintEvent(QPaintEvent*)
{
    // The style draws the standard button (frame, background, any icon) without its text,
    // with images or without: the text is drawn once, below, where this button puts it.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if ((option.state & QStyle::State_MouseOver) && !pointerOver())
        option.state &= ~QStyle::State_MouseOver;
    watchPointer(option.state & QStyle::State_MouseOver);
    QString text = option.text;
    option.text.clear();
    // A state image is the button's glyph: an icon drawn as well would show two.
    if (!m_stateImages.isEmpty())
        option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    // Unset colours follow the palette; the fields keep what was used.
    const QColor windowText = option.palette.color(QPalette::WindowText);
    if (!m_normalColorSet)
        m_normalColor = windowText;
    if (!m_selectColor.isValid())
        m_selectColor = windowText;
    if (!m_hoverColor.isValid())
        m_hoverColor = windowText;
    if (!m_disableColor.isValid())
        m_disableColor = option.palette.color(QPalette::Disabled, QPalette::WindowText);

    const QPixmap normal = m_stateImages.value(SkinManager::Normal);
    QPixmap image;
    QColor color;
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        image = m_stateImages.value(SkinManager::Down, normal);
        color = m_selectColor;
    } else if (option.state & QStyle::State_MouseOver) {
        image = m_stateImages.value(SkinManager::On, normal);
        color = m_hoverColor;
    } else {
        image = normal;
        color = m_normalColor;
    }
    if (!isEnabled()) {
        image = m_stateImages.value(SkinManager::Disable, image);
        color = m_disableColor;
    }
    QPalette palette = option.palette;
    palette.setColor(QPalette::All, QPalette::WindowText, color);

    const int w = width();
    const int h = height();
    if (!image.isNull() && (w < image.width() || h < image.height()))
        image = image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);

    const int pw = image.width();
    const int im = m_iconMargin;
    const int tm = m_textMargin;
    QRect imageRect;
    QRect textRect;
    if (m_buttonType == IconBesideText) {
        imageRect = QRect(0, 0, im + tm + pw, h);
        textRect = m_textAlignment == Qt::AlignCenter ? QRect(pw + im, 0, w - im - pw, h)
                                                      : QRect(pw + im + tm, 0, w - tm - im - pw, h);
        const QFontMetrics metrics(option.fontMetrics);
        if (metrics.horizontalAdvance(text) > textRect.width()) {
            setToolTip(text);
            text = metrics.elidedText(text, Qt::ElideRight, textRect.width());
        } else {
            setToolTip(QString());
        }
    } else {
        imageRect = rect();
        textRect = m_textAlignment == Qt::AlignCenter ? rect() : QRect(im, 0, w - im, h);
    }

    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    style()->drawItemPixmap(&painter, imageRect, Qt::AlignCenter, image);
    style()->drawItemText(&painter, textRect, int(m_textAlignment), palette, isEnabled(), text,
                          QPalette::WindowText);

    if (m_badge)
        painter.drawPixmap(QRect(textRect.left() - tm, textRect.bottom() - 20, 11, 14), *m_badge);
}
