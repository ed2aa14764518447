// CWindowsFrame, continued: the frame's input. Moving it by the title bar or a free area,
// resizing it by its border, and what its content and title bar tell it through events.
#include "gui/frame/CWindowsFrame.h"

#include "gui/frame/TitleBar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// Under openbox Qt was seen to keep the place a window had before the window manager placed
// it (its top-left corner at 0,0): dialogs and menus placed from it opened off the window.
// A press carries both the pointer's place on the screen and in the window, as the server
// gave them, so it shows where the frame really is; moving the frame where it already is
// puts Qt right and changes nothing on the screen.
void syncPlace(CWindowsFrame* frame, const QMouseEvent* press)
{
    if (!frame->isVisible() || frame->isFrameMaximized())
        return;
    const QPoint real = press->globalPos() - press->pos();
    if (real != frame->geometry().topLeft())
        frame->move(real);
}

}  // namespace

void CWindowsFrame::dragMouse(QMouseEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick) {
        if (event->buttons() == Qt::LeftButton && m_resizable)
            ShowMaxRestore();
        return;
    }
    if (m_maximized)
        return;
    if (type == QEvent::MouseButtonRelease) {
        m_dragging = false;
        return;
    }
    if (event->buttons() != Qt::LeftButton)
        return;
    if (type == QEvent::MouseButtonPress) {
        // The window manager takes the move over at the press: handed over after the first
        // motion, that motion is lost. Without one the frame moves itself.
        if (m_window && m_window->startSystemMove()) {
            m_dragging = false;
            return;
        }
        m_dragging = true;
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        return;
    }
    if (type == QEvent::MouseMove && m_dragging)
        move(event->globalPos() - m_dragOffset);
}

bool CWindowsFrame::windowMouseEvent(QMouseEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_resizeEdges) {
        if (type == QEvent::MouseMove) {
            setGeometry(frameResizeGeometry(m_resizeStart, m_resizeEdges,
                                            event->globalPos() - m_resizeOrigin, minimumSize(),
                                            maximumSize()));
        } else if (type == QEvent::MouseButtonRelease) {
            m_resizeEdges = Qt::Edges();
        }
        return true;
    }
    if (m_captionDrag) {
        dragMouse(event);
        if (type == QEvent::MouseButtonRelease)
            m_captionDrag = false;
        return true;
    }

    const FrameHit hit = windowHitTest(event->pos());
    const Qt::Edges edges = m_resizable ? frameHitEdges(hit) : Qt::Edges();
    if (type == QEvent::MouseMove && event->buttons() == Qt::NoButton) {
        if (edges) {
            setCursor(frameHitCursor(hit));
            m_borderCursor = true;
        } else if (m_borderCursor) {
            unsetCursor();
            m_borderCursor = false;
        }
        return false;
    }
    if (type == QEvent::MouseButtonDblClick && hit == HitCaption) {
        dragMouse(event);
        return true;
    }
    if (type != QEvent::MouseButtonPress || event->buttons() != Qt::LeftButton)
        return false;
    if (edges) {
        if (m_window && m_window->startSystemResize(edges))
            return true;
        m_resizeEdges = edges;
        m_resizeOrigin = event->globalPos();
        m_resizeStart = geometry();
        return true;
    }
    if (hit == HitCaption) {
        m_captionDrag = true;
        dragMouse(event);
        // Handed to the window manager: its release never reaches us.
        if (!m_dragging)
            m_captionDrag = false;
        return true;
    }
    return false;
}

bool CWindowsFrame::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;

    if (watched == m_window && m_window) {
        if (type == QEvent::MouseButtonPress && !m_resizeEdges && !m_dragging)
            syncPlace(this, static_cast<QMouseEvent*>(event));
        return mouse && windowMouseEvent(static_cast<QMouseEvent*>(event));
    }

    if (m_content && watched == m_content) {
        if (type == QEvent::Close) {
            CloseSlot();
            // A frame that refused to close keeps its content shown too.
            if (isVisible())
                event->ignore();
            return true;
        }
        // A fixed frame follows its content's size and keeps the event: the content's own
        // resize handling (the enhancement view rescales both panes there) never runs in it.
        if (type == QEvent::Resize && !m_resizable) {
            setFixedSize(frameSizeFor(m_content->size()));
            return true;
        }
    }

    if (watched != m_titleBar && (!m_eventSource || watched != m_eventSource))
        return CAbstractFrame::eventFilter(watched, event);

    // The title bar and the event source are drag handles; their input stops here, so a
    // key press on a title-bar button never reaches the frame's own key handling.
    if (mouse) {
        dragMouse(static_cast<QMouseEvent*>(event));
        event->accept();
        return true;
    }
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}
