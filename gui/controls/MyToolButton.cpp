// Skinned tool button: the icon is the state image, drawn by the style.
#include "gui/controls/MyToolButton.h"

#include "gui/skin/SkinManager.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

MyToolButton::MyToolButton(QWidget* parent) : QToolButton(parent) {}

void MyToolButton::changeIcon(const QString& str)
{
    const QString name = str.isEmpty() ? objectName() : str;
    SkinManager* skin = SkinManager::instance();
    skin->getStatePixmaps(m_stateImages, name, skin->isDoubleSizeAtlas());
}

void MyToolButton::setToolButtonStyle(Qt::ToolButtonStyle style)
{
    QToolButton::setToolButtonStyle(style);
    m_toolButtonStyle = style;
}

void MyToolButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);

    const QFontMetrics metrics(option.fontMetrics);
    if (metrics.horizontalAdvance(option.text) > option.rect.width()) {
        setToolTip(option.text);
        option.text = metrics.elidedText(option.text, Qt::ElideRight, option.rect.width());
    } else {
        setToolTip(QString());
    }

    const QPixmap normal = m_stateImages.value(SkinManager::Normal);
    QPixmap shown = normal;
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        shown = m_stateImages.value(SkinManager::Down, normal);
    else if (option.state & QStyle::State_MouseOver)
        shown = m_stateImages.value(SkinManager::On, normal);
    QIcon icon(shown);
    icon.addPixmap(m_stateImages.value(SkinManager::Disable, normal), QIcon::Disabled, QIcon::Off);

    option.icon = icon;
    option.iconSize = normal.size();
    option.toolButtonStyle = Qt::ToolButtonStyle(m_toolButtonStyle);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    if (m_limit) {
        const QRect r = option.rect;
        painter.drawPixmap(QRect(r.left() + r.width() - 50, r.top() + (r.height() - 20) / 2, 19, 22),
                           *m_limit);
    }
}
