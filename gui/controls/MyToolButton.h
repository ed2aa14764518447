#pragma once

// Tool button with skin state images and an optional second image at its right.

#include <QMap>
#include <QPixmap>
#include <QToolButton>

class MyToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit MyToolButton(QWidget* parent = nullptr);

    const QMap<int, QPixmap>& stateImages() const { return m_stateImages; }
    Qt::ToolButtonStyle storedToolButtonStyle() const { return Qt::ToolButtonStyle(m_toolButtonStyle); }

public slots:
    void changeIcon(const QString& str = QString());
    void setToolButtonStyle(Qt::ToolButtonStyle style);
    /** Image drawn near the right edge; owned by the caller, null removes it. */
    void SetLimitPixmap(QPixmap* pixmap) { m_limit = pixmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMap<int, QPixmap> m_stateImages;
    int m_toolButtonStyle = Qt::ToolButtonIconOnly;
    QPixmap* m_limit = nullptr;
};
