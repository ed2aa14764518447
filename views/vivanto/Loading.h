/*
 * The widget holds its settings, a timer and two parallel lists, which layoutDots fills and
 * drawDots reads.
 */
#pragma once
// Busy indicator: dots on a circle, the largest circling clockwise with the rest trailing.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

class QTimer;

class Loading : public QWidget
{
    Q_OBJECT
public:
    explicit Loading(QWidget* parent = nullptr);

    void start();
    void setDotCount(int count);
    void setColor(const QColor& colour) { m_colour = colour; }
    void setMaxDiameter(float diameter) { m_maxDiameter = diameter; }
    void setMinDiameter(float diameter) { m_minDiameter = diameter; }

    int step() const { return m_step; }
    QList<float> radii() const { return m_radii; }
    QList<QPointF> centres() const { return m_centres; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutDots();
    void drawDots(QPainter& painter);

    // Counts the paints that drew dots; modulo the dot count it is the index of the largest dot.
    int m_step = 0;
    QColor m_colour;
    int m_dotCount = 8;
    float m_minDiameter = 1;
    float m_maxDiameter = 6;
    QTimer* m_timer = nullptr;
    // Milliseconds between repaints.
    int m_interval = 50;
    float m_side = 0;
    float m_orbit = 10;
    // Radii, largest first; drawDots draws nothing unless there are as many as m_centres.
    QList<float> m_radii;
    QList<QPointF> m_centres;
};
