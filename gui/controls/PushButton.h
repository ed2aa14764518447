#pragma once

// A plain push button that offers the slots of the skinned button and ignores them, so a
// form can swap one for the other.

#include "gui/controls/CPushButton.h"

#include <QPushButton>

class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr) : QPushButton(parent) {}

public slots:
    void changeIcon(const QString& str = QString()) { Q_UNUSED(str); }
    void setButtonType(BUTTON_TYPE type = 0) { Q_UNUSED(type); }
    void setTextAlignment(Qt::Alignment Align = Qt::AlignCenter) { Q_UNUSED(Align); }
    void setIconMargin(int num = 0) { Q_UNUSED(num); }
    void setTextMargin(int num = 0) { Q_UNUSED(num); }
};
