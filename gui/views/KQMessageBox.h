#pragma once

// The message box the program shows while it works: title, text, the button row and, on
// request, a check box whose state is kept in the ShowTips setting.

#include "gui/frame/CMessageBox.h"

class QCheckBox;
class QFontMetrics;

class KQMessageBox : public MyMessageBox {
    Q_OBJECT
public:
    KQMessageBox(const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                 QWidget* parent = nullptr, bool checkBox = false,
                 Qt::WindowFlags flags = Qt::FramelessWindowHint);

    void setTitle(const QString& text);
    void setText(const QString& text);
    /** Does nothing on a box built without check box. */
    void setCheckBoxText(const QString& text);

    /** Sizes the box (with an allowance for line breaks), runs it in a message frame and
     *  returns the clicked button's value, or Cancel when the frame was closed. */
    int exec() override;

    /** `text` with each word wider than `width` made breakable between its letters. */
    static QString breakableText(const QString& text, const QFontMetrics& metrics, int width);

    QLabel* titleLabel() const { return m_kqTitleLabel; }
    QLabel* textLabel() const { return m_kqTextLabel; }
    QCheckBox* checkBox() const { return m_checkBox; }

public slots:
    void TipsSlot(int state);

protected:
    void buildUi() override;

private:
    QLabel* m_kqTextLabel = nullptr;
    QLabel* m_kqTitleLabel = nullptr;
    QCheckBox* m_checkBox = nullptr;
    QWidget* m_kqContentWidget = nullptr;
    bool m_wantCheckBox;
};
