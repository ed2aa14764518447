/*
 * Emits clicked() on a left press and does not pass the press on to QLabel.
 */
#include "views/dialogs/ClickLabel.h"

#include <QMouseEvent>

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}
