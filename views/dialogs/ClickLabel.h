#pragma once
// A label that reports a left press anywhere on it as clicked().
#include <QLabel>

class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    ~ClickLabel() override = default;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
