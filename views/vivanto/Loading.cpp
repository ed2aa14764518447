/*
 * Draws a ring of dots of falling size and turns it by shifting which dot gets which radius at
 * each paint. start() runs a timer whose timeout repaints the widget; a resize fills the radii and
 * centres that painting reads. The setters only store values, so a new dot count or diameter shows
 * after the next resize.
 */
#include "views/vivanto/Loading.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

Loading::Loading(QWidget* parent) : QWidget(parent), m_colour(255, 255, 255, 255)
{
    setDotCount(8);
    setMaxDiameter(6);
    setMinDiameter(1);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Loading::refresh);
}

void Loading::start()
{
    m_timer->setInterval(m_interval);
    m_timer->start(m_interval);
}

void Loading::setDotCount(int count)
{
    // One dot is a plain dot; fewer makes no spinner at all.
    m_dotCount = qMax(1, count);
}

void Loading::refresh()
{
    repaint();
}

void Loading::resizeEvent(QResizeEvent*)
{
    layoutDots();
}

void Loading::layoutDots()
{
    const int n = m_dotCount;
    m_side = float(qMin(width(), height()));
    const float half = m_side / 2;
    m_orbit = 10;
    // Diameters 6 to 1 over 8 dots give radii from 3 down to 0.5 in steps of about 0.36.
    const float dr = n > 1 ? (m_maxDiameter - m_minDiameter) / float(n - 1) / 2 : 0.0f;
    const float angleStep = 360.0f / float(n);
    m_radii.clear();
    m_centres.clear();
    for (int i = 0; i < n; ++i) {
        m_radii.append(m_maxDiameter / 2 - float(i) * dr);
        const float a = -(angleStep * float(i)) * 0.017453292f;
        m_centres.append(QPointF(half + m_orbit * std::cos(a), half - m_orbit * std::sin(a)));
    }
}

void Loading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawDots(painter);
}

void Loading::drawDots(QPainter& painter)
{
    const int n = m_centres.size();
    if (n == 0 || m_radii.size() != n)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QBrush(m_colour, Qt::SolidPattern));
    for (int i = 0; i < n; ++i) {
        painter.setPen(m_colour);
        // At step 0 dot 0 takes the largest radius and dot 1 the smallest; at step 1 dot 1 takes
        // the largest.
        const qreal r = m_radii[(m_step + n - i) % n];
        painter.drawEllipse(m_centres[i], r, r);
    }
    m_step += 1;
}
