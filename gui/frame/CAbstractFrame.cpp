// Frame base: close protocol and Escape handling shared by every frame.
#include "gui/frame/CAbstractFrame.h"

#include <QCloseEvent>
#include <QKeyEvent>

CAbstractFrame::CAbstractFrame(QWidget* content, QWidget* parent, FrameTypes types)
    : QDialog(parent), m_parent(parent), m_content(content), m_frameTypes(types)
{
    static const int registered =
        qRegisterMetaType<CAbstractFrame::FrameTypes>("CAbstractFrame::FrameTypes");
    Q_UNUSED(registered);
    if (m_content)
        m_content->installEventFilter(this);
}

void CAbstractFrame::setCloseCallback(CloseCallback callback, void* userData)
{
    m_closeCallback = callback;
    m_callbackData = userData;
}

QWidget* CAbstractFrame::topWidget() { return this; }
void CAbstractFrame::setTitleAnimation(bool) {}
void CAbstractFrame::setGpuBadgesEnabled(bool) {}
void CAbstractFrame::setFrameTypes(FrameTypes) {}
void CAbstractFrame::setIntelBadgeOnly(bool) {}
void CAbstractFrame::setAmdBadgeOnly(bool) {}
void CAbstractFrame::setNvidiaBadgeOnly(bool) {}

void CAbstractFrame::retranslate()
{
    if (m_content)
        setWindowTitle(m_content->windowTitle());
}

void CAbstractFrame::updateTitleImages() {}
void CAbstractFrame::updateSizes() {}
void CAbstractFrame::insertWidgetAfterTitle(QWidget*, int) {}
void CAbstractFrame::addTitleWidget(QWidget*, int) {}
void CAbstractFrame::insertWidgetBeforeMinimize(QWidget*, int) {}
void CAbstractFrame::setEventSource(QObject*) {}
void CAbstractFrame::reservedHook(void*, int) {}

void CAbstractFrame::CloseSlot() { close(); }

bool CAbstractFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_content && watched == m_content && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // A main window never closes on Escape; QDialog would hide it otherwise.
        if (!(m_frameTypes & MainFrameHint))
            CloseSlot();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CAbstractFrame::closeEvent(QCloseEvent* event)
{
    // A dialog frame hands its view back to its own parent, so the view outlives it.
    if (m_content && !(m_frameTypes & MainFrameHint) &&
        !m_content->testAttribute(Qt::WA_DeleteOnClose))
        m_content->setParent(parentWidget());

    if (!m_closeCallback || m_closeCallback(m_callbackData))
        event->accept();
    else
        event->ignore();
}
