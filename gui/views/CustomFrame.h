#pragma once

// A common frame with its own style-sheet selectors, for dialog views styled apart.

#include "gui/frame/CCommonFrame.h"

class CustomFrame : public CCommonFrame {
    Q_OBJECT
public:
    CustomFrame(QWidget* content, QWidget* parent, FrameTypes types,
                const QPixmap& titleIcon = QPixmap(), int titleLayoutMode = 0);
};
