// The content is the window; the frame places it and runs it modally.
#include "gui/frame/CMacFrame.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

CMacFrame::CMacFrame(QWidget* content, QWidget* parent, FrameTypes types)
    : CAbstractFrame(content, parent, types)
{
    if (m_content)
        m_content->setStyleSheet(QStringLiteral("QDialogButtonBox{ button-layout: 1;}"));
    initFrame();
}

QWidget* CMacFrame::topWidget() { return m_content; }

void CMacFrame::reservedHook(void*, int) {}

void CMacFrame::showContent()
{
    if (!m_content)
        return;
    m_content->show();
    hide();
}

void CMacFrame::initFrame()
{
    if (!m_content)
        return;
    m_content->setParent(parentWidget(), m_content->windowFlags());
    if (!(m_frameTypes & MainFrameHint)) {
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
        if (m_frameTypes & MinimizeHint)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_frameTypes & CloseHint)
            flags |= Qt::WindowCloseButtonHint;
        if (m_frameTypes & MaximizeHint)
            flags |= Qt::WindowMaximizeButtonHint;
        m_content->setWindowFlags(flags);
    }
    const QSize s = m_content->size();
    if (QWidget* parent = parentWidget()) {
        m_content->move(parent->mapToGlobal(QPoint(0, 0)) +
                        QPoint((parent->width() - s.width()) / 2, (parent->height() - s.height()) / 2));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        m_content->move((g.width() - s.width()) / 2, (g.height() - s.height()) / 2);
    }
}

int CMacFrame::exec()
{
    if (!m_content)
        return -1;
    if (auto* dialog = qobject_cast<QDialog*>(m_content.data())) {
        hide();
        return dialog->exec();
    }
    m_content->setAttribute(Qt::WA_ShowModal, true);
    m_content->show();
    QEventLoop loop;
    m_loop = &loop;
    hide();
    const int code = loop.exec();
    m_loop = nullptr;
    return code;
}

bool CMacFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_content && watched == m_content) {
        if (event->type() == QEvent::Close) {
            if (!(m_frameTypes & MainFrameHint)) {
                CloseSlot();
                if (m_loop)
                    m_loop->exit(0);
                return true;
            }
            if (m_closeCallback && !m_closeCallback(m_callbackData)) {
                event->ignore();
                return true;
            }
        }
        // The local loop of exec ends with the content.
        if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && m_loop)
            m_loop->exit(0);
    }
    return CAbstractFrame::eventFilter(watched, event);
}
