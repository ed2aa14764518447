#include "gui/views/CustomFrame.h"

#include "gui/skin/SkinManager.h"

#include <QVariant>

CustomFrame::CustomFrame(QWidget* content, QWidget* parent, FrameTypes types,
                         const QPixmap& titleIcon, int titleLayoutMode)
    : CCommonFrame(content, parent, types, titleIcon, titleLayoutMode)
{
    setProperty(STYLE_KEY, "CustomFrame");
    setTitleObjectName(QStringLiteral("CustomFrame"));
}
