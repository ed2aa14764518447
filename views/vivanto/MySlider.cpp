#include "views/vivanto/MySlider.h"

#include "config/AppServices.h"
#include "gui/skin/DesignScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QStackedLayout>
#include <QVBoxLayout>

MySlider::MySlider(QWidget*) : QWidget(nullptr)
{
    m_handleLayer = new QWidget(this);
    m_rulerLayer = new QWidget(this);
    // The handle is placed by hand, never by a layout: a layout pass (a show, a resize) would
    // put it back where an earlier photo had it.
    m_handleLabel = new QLabel(m_handleLayer);
    m_rulerLabel = new QLabel();

    auto* rulerRow = new QHBoxLayout();
    rulerRow->addStretch();
    rulerRow->addWidget(m_rulerLabel);
    rulerRow->addStretch();
    auto* rulerColumn = new QVBoxLayout(m_rulerLayer);
    rulerColumn->addStretch();
    rulerColumn->addLayout(rulerRow);
    rulerColumn->addStretch();

    for (QLayout* l : {static_cast<QLayout*>(rulerRow), static_cast<QLayout*>(rulerColumn)})
        l->setContentsMargins(0, 0, 0, 0);

    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_handleLayer);
    stack->addWidget(m_rulerLayer);
    m_handleLayer->raise();
}

void MySlider::updatePixmaps()
{
    const QSize handle(px(4), px(40));
    m_handleLabel->setFixedSize(handle);
    m_handleLabel->setPixmap(QPixmap(QStringLiteral(":/Norvale/Resources/img/hand shank.png"))
                                 .scaled(handle, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const int rw = width() > px(500) ? px(500) : width();
    const QSize ruler(rw, px(30));
    m_rulerLabel->setFixedSize(ruler);
    const QPixmap rulerPicture(QStringLiteral(":/Norvale/Resources/img/ruler.png"));
    if (rw > 0)
        m_rulerLabel->setPixmap(rulerPicture.scaled(ruler, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The labels settle now, so the ruler's place can be read right away.
    if (layout())
        layout()->activate();
    for (QWidget* layer : {m_handleLayer, m_rulerLayer}) {
        layer->resize(size());
        if (layer->layout())
            layer->layout()->activate();
    }
}

void MySlider::updateRulerStart()
{
    m_rulerStart = m_rulerLabel->x();
}

void MySlider::updateRulerEnd()
{
    m_rulerEnd = m_rulerLabel->width() + m_rulerStart;
}

void MySlider::setHandlePosition(int position)
{
    // Past the ruler's design width means full strength: the handle at the ruler's end.
    if (position > 500 * g_scaleFactor)
        m_handleLabel->move(m_rulerEnd - px(3), 0);
    else
        m_handleLabel->move(position - px(2), 0);
}

void MySlider::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    emit MousePressd();
    takePosition(event->pos().x());
}

void MySlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed)
        takePosition(event->pos().x());
}

void MySlider::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
    emit MouseReleased();
}

void MySlider::takePosition(int x)
{
    const int width = m_rulerLabel->width();
    int num = 0;
    m_position = x;
    if (x < m_rulerStart) {
        m_position = m_rulerStart + px(2);
    } else if (x > m_rulerEnd - px(2)) {
        // The right end is full strength: the handle stops short of the edge, the value does not.
        m_position = m_rulerEnd - px(1);
        num = width > 0 ? 100 : 0;
    }
    m_handleLabel->move(m_position - px(2), 0);
    if (width > 0 && num == 0 && x >= m_rulerStart)
        num = qBound(0, int(double(m_position - m_rulerStart) / (width / 100.0)), 99);
    emit ValueChanged(m_position, num);
    update();
}
