#pragma once

// Buttons drawn from the skin's image atlas: a state image (normal, on, down, disable)
// painted by the button itself, then its text in a per-state colour.

#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QPushButton>

class QTimer;

// Layout of a skinned push button: 0 puts the state image at the left with the text
// beside it, any other value draws the image across the button with the text over it.
using BUTTON_TYPE = int;
enum ButtonLayout : int { IconBesideText = 0, ImageBehindText = 1 };

class CPushButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor normalcolor READ normalColor WRITE setNormalColor)
    Q_PROPERTY(QColor hovercolor READ hoverColor WRITE setHoverColor)
    Q_PROPERTY(QColor disablecolor READ disableColor WRITE setDisableColor)
    Q_PROPERTY(QColor selectcolor READ selectColor WRITE setSelectColor)
public:
    explicit CPushButton(QWidget* parent = nullptr);

    QColor normalColor() const { return m_normalColor; }
    void setNormalColor(const QColor& c);
    QColor hoverColor() const { return m_hoverColor; }
    void setHoverColor(const QColor& c) { m_hoverColor = c; }
    QColor disableColor() const { return m_disableColor; }
    void setDisableColor(const QColor& c) { m_disableColor = c; }
    QColor selectColor() const { return m_selectColor; }
    void setSelectColor(const QColor& c) { m_selectColor = c; }

    BUTTON_TYPE buttonType() const { return m_buttonType; }
    Qt::Alignment textAlignment() const { return m_textAlignment; }
    int iconMargin() const { return m_iconMargin; }
    int textMargin() const { return m_textMargin; }
    const QMap<int, QPixmap>& stateImages() const { return m_stateImages; }

    /** Badge drawn near the text's lower left; owned by the caller, null removes it. */
    void setBadgePixmap(QPixmap* badge) { m_badge = badge; }

public slots:
    /** Loads the state images of the element `str` (the object name when empty) from the
     *  skin's current part. */
    void changeIcon(const QString& str = QString());
    void setButtonType(BUTTON_TYPE type);
    void setTextAlignment(Qt::Alignment Align);
    void setIconMargin(int num);
    void setTextMargin(int num);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /** The pointer is over the button now: Qt's own under-mouse flag can lag behind it. */
    bool pointerOver() const;
    void watchPointer(bool lit);

    QMap<int, QPixmap> m_stateImages;
    Qt::Alignment m_textAlignment = Qt::AlignCenter;
    int m_iconMargin;
    int m_textMargin;
    QColor m_hoverColor;
    QColor m_disableColor;
    QColor m_selectColor;
    QColor m_normalColor;
    bool m_normalColorSet = false;   // set through the property: it then wins over the palette
    BUTTON_TYPE m_buttonType = ImageBehindText;
    QPixmap* m_badge = nullptr;
    QTimer* m_pointerWatch = nullptr;
};

// The push button the program instantiates.
class MyButton : public CPushButton {
    Q_OBJECT
public:
    explicit MyButton(QWidget* parent = nullptr) : CPushButton(parent) {}
};
