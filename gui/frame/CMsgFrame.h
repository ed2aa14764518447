#pragma once

// The frame of the modal message boxes: runs application-modal, returns the box's answer,
// and makes the box record an answer however the frame is closed.

#include "gui/frame/CWindowsFrame.h"

class CMsgFrame : public CWindowsFrame {
    Q_OBJECT
public:
    /** The content must offer a slot CloseSlot(): it records the answer when the frame is
     *  closed from outside. */
    CMsgFrame(QWidget* content, QWidget* parent, FrameTypes types,
              const QPixmap& titleIcon = QPixmap(), int titleLayoutMode = 0);
    CMsgFrame(QWidget* content, FrameTypes types, const QPixmap& titleIcon = QPixmap(),
              int titleLayoutMode = 0);

    bool closedByContent() const { return m_closedByContent; }

signals:
    void CloseSignal();

public slots:
    /** Runs application-modal; the content's result when it is a dialog, else 0. */
    int exec() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectContent();

    bool m_closedByContent = false;
};
