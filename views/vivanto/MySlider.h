#pragma once
// The strength control: a ruler picture with a thin handle that follows the mouse. It
// reports the handle position and the share of the ruler in percent (0 to 100).
#include <QWidget>

class QLabel;

class MySlider : public QWidget
{
    Q_OBJECT
public:
    explicit MySlider(QWidget* owner = nullptr);

    void updatePixmaps();
    void updateRulerStart();
    void updateRulerEnd();
    void setHandlePosition(int position);

    int rulerStart() const { return m_rulerStart; }
    int rulerEnd() const { return m_rulerEnd; }
    QLabel* handleLabel() const { return m_handleLabel; }
    QLabel* rulerLabel() const { return m_rulerLabel; }

signals:
    void MousePressd();
    void ValueChanged(int pos, int num);
    void MouseReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void takePosition(int x);

    QWidget* m_handleLayer = nullptr;
    QWidget* m_rulerLayer = nullptr;
    QLabel* m_handleLabel = nullptr;
    QLabel* m_rulerLabel = nullptr;
    int m_rulerStart = 0;
    int m_rulerEnd = 0;
    int m_position = 0;
    bool m_pressed = false;
};
