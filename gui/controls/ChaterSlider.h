#pragma once

// Slider that marks chosen values along its length with one mark image.

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSlider>

class ChaterSlider : public QSlider {
    Q_OBJECT
public:
    struct Mark {
        int value;
        QRect rect;   // widget coordinates, recomputed on every resize
    };

    explicit ChaterSlider(QWidget* parent = nullptr) : QSlider(parent) {}
    explicit ChaterSlider(Qt::Orientation orientation, QWidget* parent = nullptr)
        : QSlider(orientation, parent) {}

    void setMarkPixmap(const QPixmap& pixmap) { m_markPixmap = pixmap; }
    void addMark(int value);
    void removeMark(int value);
    void clearMarks();
    const QList<Mark>& marks() const { return m_marks; }

    /** Where the mark of `value` lies on a slider `width` wide with the given range. */
    static QRect markRect(int value, int minimum, int maximum, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_markPixmap;
    QList<Mark> m_marks;
};
