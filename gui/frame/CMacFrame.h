#pragma once

// Frame variant where the content itself stays the window (the macOS look): the frame
// only places and runs it.

#include "gui/frame/CAbstractFrame.h"

class QEventLoop;

class CMacFrame : public CAbstractFrame {
    Q_OBJECT
public:
    CMacFrame(QWidget* content, QWidget* parent, FrameTypes types);

    QWidget* topWidget() override;
    void reservedHook(void* data, int value) override;
    /** Shows the content and hides the frame. */
    void showContent();

public slots:
    /** A dialog content runs its own exec; any other runs in a local loop until it is
     *  closed or hidden; -1 without content. */
    int exec() override;

protected:
    void initFrame() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEventLoop* m_loop = nullptr;
};
