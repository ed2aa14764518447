// Slider with value marks drawn from one image.
#include "gui/controls/ChaterSlider.h"

#include <QPainter>
#include <QResizeEvent>

QRect ChaterSlider::markRect(int value, int minimum, int maximum, int width)
{
    // The position is value / maximum of the width; the minimum only bounds the value.
    // A value outside the range is marked at the nearest end, and a zero maximum (nothing
    // to divide by) marks at the start.
    const int v = qBound(qMin(minimum, maximum), value, qMax(minimum, maximum));
    const double ratio = maximum != 0 ? double(v) / double(maximum) : 0.0;
    return QRect(int(ratio * width) - 4, 0, 8, 18);
}

void ChaterSlider::addMark(int value)
{
    m_marks.append({value, markRect(value, minimum(), maximum(), width())});
    update();
}

void ChaterSlider::removeMark(int value)
{
    for (int i = m_marks.size() - 1; i >= 0; --i) {
        if (m_marks.at(i).value == value)
            m_marks.removeAt(i);
    }
    update();
}

void ChaterSlider::clearMarks()
{
    m_marks.clear();
    update();
}

void ChaterSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (m_markPixmap.isNull())
        return;
    QPainter painter(this);
    for (const Mark& mark : qAsConst(m_marks))
        painter.drawPixmap(mark.rect, m_markPixmap);
}

void ChaterSlider::resizeEvent(QResizeEvent* event)
{
    for (Mark& mark : m_marks)
        mark.rect = markRect(mark.value, minimum(), maximum(), event->size().width());
    update();
    QSlider::resizeEvent(event);
}
