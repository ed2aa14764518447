#pragma once

// The frame of every ordinary window: the main window, the enhancement view, the dialogs.

#include "gui/frame/CWindowsFrame.h"

class CCommonFrame : public CWindowsFrame {
    Q_OBJECT
public:
    CCommonFrame(QWidget* content, QWidget* parent, FrameTypes types,
                 const QPixmap& titleIcon = QPixmap(), int titleLayoutMode = 0)
        : CWindowsFrame(content, parent, types, titleIcon, titleLayoutMode) {}
    CCommonFrame(QWidget* content, FrameTypes types, const QPixmap& titleIcon = QPixmap(),
                 int titleLayoutMode = 0)
        : CWindowsFrame(content, nullptr, types, titleIcon, titleLayoutMode) {}
};
