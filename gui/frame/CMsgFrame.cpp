// Message frame: the box's close slot hears of every close from outside.
#include "gui/frame/CMsgFrame.h"

#include <QCloseEvent>

CMsgFrame::CMsgFrame(QWidget* content, QWidget* parent, FrameTypes types, const QPixmap& titleIcon,
                     int titleLayoutMode)
    : CWindowsFrame(content, parent, types, titleIcon, titleLayoutMode)
{
    connectContent();
}

CMsgFrame::CMsgFrame(QWidget* content, FrameTypes types, const QPixmap& titleIcon, int titleLayoutMode)
    : CWindowsFrame(content, nullptr, types, titleIcon, titleLayoutMode)
{
    connectContent();
}

void CMsgFrame::connectContent()
{
    m_closedByContent = false;
    if (m_content)
        connect(this, SIGNAL(CloseSignal()), m_content, SLOT(CloseSlot()));
}

int CMsgFrame::exec()
{
    setWindowModality(Qt::ApplicationModal);
    // A box that ended an earlier run hid itself; it shows again in this frame.
    if (m_content)
        m_content->show();
    QDialog::exec();
    auto* dialog = qobject_cast<QDialog*>(m_content.data());
    return dialog ? dialog->result() : 0;
}

void CMsgFrame::closeEvent(QCloseEvent* event)
{
    // Closed from outside (title bar, window system): the box answers first.
    if (!m_closedByContent)
        emit CloseSignal();
    CWindowsFrame::closeEvent(event);
}

bool CMsgFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_content && watched == m_content && event->type() == QEvent::Close)
        m_closedByContent = true;
    return CWindowsFrame::eventFilter(watched, event);
}
