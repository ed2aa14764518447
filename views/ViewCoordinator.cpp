/*
 * Builds, sizes and places windows through free functions that keep no state between calls. The
 * two run functions put a caller's view in a frame on the stack, spin a local event loop until an
 * event filter sees the window go, then take the view out before the frame is destroyed. The make
 * functions return a heap window that is not yet shown, and the matching place functions move it
 * in screen coordinates. Sizes have to be settled before placing, because positions are computed
 * from the current width and height.
 */
#include "views/ViewCoordinator.h"

#include "gui/frame/CCommonFrame.h"
#include "gui/frame/TitleBar.h"
#include "gui/skin/DesignScale.h"
#include "gui/skin/SkinManager.h"
#include "views/main/PhotoInfoWidget.h"
#include "views/vivanto/Loading.h"
#include "views/vivanto/Vivanto.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGraphicsBlurEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

/** Ends the dialog's loop when the frame or its view goes away (either can close it). */
class DialogEndWatcher : public QObject
{
public:
    explicit DialogEndWatcher(QEventLoop* loop) : m_loop(loop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            m_loop->quit();
        // The filter runs before the widget's own handler, and false lets that handler still run;
        // quit() only ends the loop once control is back in it.
        return false;
    }

private:
    QEventLoop* m_loop;
};

/** Ends a local event loop when the watched window is hidden (closed). */
class HideWatcher : public QObject
{
public:
    explicit HideWatcher(QEventLoop* loop) : m_loop(loop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Close is not watched here: a refused close leaves the window shown, and the loop must
        // then go on.
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return false;
    }

private:
    QEventLoop* m_loop;
};

}  // namespace

namespace ViewCoordinator {

QDialog* makeLoadingBadge(QWidget* main, Loading** spinner)
{
    // QDialog adds the dialog window type itself, so the badge is a top-level window despite its
    // parent and is moved in screen coordinates.
    auto* badge = new QDialog(main, Qt::FramelessWindowHint);
    badge->setFixedSize(px(40), px(40));
    // A translucent window shows black where it is clear unless a compositor runs: the
    // overlay is a round badge in the skin's panel colour instead, cut out by a mask.
    badge->setProperty(STYLE_KEY, "LOADING_BADGE");
    // Has to follow the fixed size, since the ellipse is cut from the badge's current rectangle.
    badge->setMask(QRegion(badge->rect(), QRegion::Ellipse));
    // Makes a plain show() modal, so the caller carries on loading without a nested exec().
    badge->setAttribute(Qt::WA_ShowModal);
    auto* turning = new Loading(badge);
    turning->setFixedSize(px(30), px(30));
    auto* rows = new QVBoxLayout(badge);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(turning);
    row->addStretch();
    rows->addStretch();
    rows->addLayout(row);
    rows->addStretch();
    turning->start();
    if (spinner)
        *spinner = turning;
    return badge;
}

void placeLoadingBadge(QDialog* badge, PhotoInfoWidget* main, QAbstractItemView* grid)
{
    if (!badge || !main || !main->isVisible() || !grid || !main->stackedWidget)
        return;
    const QPoint corner = grid->mapToGlobal(QPoint(0, 0));
    // With the grid's corner at (100, 200) and pages of 800 x 600 the centre is (500, 500); a 40 x
    // 40 badge then goes to (480, 480).
    const QPoint centre = corner + QPoint(main->stackedWidget->width() / 2, main->stackedWidget->height() / 2);
    badge->move(centre - QPoint(badge->width() / 2, badge->height() / 2));
}

void centreOnMain(QWidget* frame, PhotoInfoWidget* main)
{
    if (!frame)
        return;
    int title = 0;
    if (auto* common = qobject_cast<CCommonFrame*>(frame); common && common->titleBar())
        title = common->titleBar()->height();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (main && main->stackedWidget) {
        QWidget* stack = main->stackedWidget;
        const QPoint g = stack->mapToGlobal(QPoint(0, 0));
        const int x = g.x() + stack->width() / 2 - frame->width() / 2;
        // The title's height is counted on top of the frame's: pages 700 high at y 100, a frame of
        // 300 and a title of 30 give 100 + 350 - 165 = 285.
        const int y = g.y() + stack->height() / 2 - (frame->height() + title) / 2;
        if (x >= 0 && y <= area.height()) {
            frame->move(x, y);
            return;
        }
    }
    frame->move((area.width() - frame->width()) / 2, (area.height() - frame->height() - title) / 2);
}

void runFramedDialog(QWidget* view, QWidget* owner, const char* styleKey, const char* titleName,
                     PhotoInfoWidget* main)
{
    // The view may be deleted while the loop runs; the guarded pointer turns null then, and the
    // code after the loop checks it.
    QPointer<QWidget> kept(view);
    CCommonFrame frame(view, owner, CAbstractFrame::CloseHint, QPixmap(), 0);
    if (view->parentWidget() == &frame)
        view->show();   // a kept view was hidden when its last frame closed
    frame.setProperty(STYLE_KEY, QString::fromLatin1(styleKey));
    frame.setTitleObjectName(QString::fromLatin1(titleName));
    frame.adjustSize();
    centreOnMain(&frame, main);
    frame.setWindowOpacity(0.9);
    if (owner) {
        auto* blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(10);
        // The owner takes the effect over, so setting a null effect later deletes it and no
        // pointer is kept.
        owner->setGraphicsEffect(blur);
    }

    QEventLoop loop;
    DialogEndWatcher watcher(&loop);
    frame.setWindowModality(Qt::ApplicationModal);
    frame.show();
    frame.installEventFilter(&watcher);
    view->installEventFilter(&watcher);
    loop.exec();
    frame.removeEventFilter(&watcher);
    if (kept)
        kept->removeEventFilter(&watcher);

    // If the view ended the loop, the frame is still up and is closed here; a frame already hidden
    // is not closed twice.
    const bool closed = !frame.isVisible() || frame.close();
    if (closed && owner)
        owner->setGraphicsEffect(nullptr);
    // A widget deletes its children, so the view must leave the frame before the frame goes out of
    // scope.
    if (kept && kept->parentWidget() == &frame) {
        kept->setParent(owner, Qt::FramelessWindowHint);   // kept views outlive their frame
        kept->hide();
    }
}

void runSettingsDialog(QWidget* view, QWidget* caller, PhotoInfoWidget* main)
{
    CCommonFrame frame(view, caller, CAbstractFrame::CloseHint);
    // Kept from an earlier opening the view is hidden, and a layout keeps an explicitly
    // hidden widget out: the frame came up as a bare title bar.
    if (view->parentWidget() == &frame)
        view->show();
    frame.setProperty(STYLE_KEY, "OUTPUTVIEW_WIDGET");
    if (main && main->stackedWidget) {
        const QPoint g = main->stackedWidget->mapToGlobal(QPoint(0, 0));
        const int title = frame.titleBar() ? frame.titleBar()->height() : 0;
        frame.adjustSize();
        // A quarter down means quarter point on quarter point: pages 800 high at y 100, a frame of
        // 400 and a title of 40 give 100 + 200 - 110 = 190.
        frame.move(g.x() + main->stackedWidget->width() / 2 - frame.width() / 2,
                   g.y() + main->stackedWidget->height() / 4 - (frame.height() + title) / 4);
    }
    QEventLoop loop;
    HideWatcher watcher(&loop);
    // Only the frame is watched, so hiding the view alone does not end the loop. The view is used
    // again afterwards and must outlive it.
    frame.installEventFilter(&watcher);
    frame.setWindowModality(Qt::ApplicationModal);
    frame.show();
    loop.exec();
    frame.removeEventFilter(&watcher);
    if (view->parentWidget() == &frame)
        view->setParent(caller, Qt::FramelessWindowHint);   // the view is kept for the next time
    view->hide();
}

CCommonFrame* makePreviewFrame(Vivanto* view)
{
    // Given no parent, so no other widget deletes the frame; that is left to the caller.
    auto* frame = new CCommonFrame(view, nullptr,
                                   CAbstractFrame::MinimizeHint | CAbstractFrame::CloseHint | CAbstractFrame::MainFrameHint);
    frame->setProperty(STYLE_KEY, "PREVIEW_PAGE");
    frame->setTitleObjectName("mainframe");
    return frame;
}

void placePreviewFrame(CCommonFrame* frame, Vivanto* view, PhotoInfoWidget* main, CCommonFrame* mainFrame)
{
    if (!frame || !view || !main)
        return;
    const int title = frame->titleBar() ? frame->titleBar()->height() : 0;
    frame->setFixedSize(view->width(), view->height() + title);
    const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    QStackedWidget* stack = main->stackedWidget;
    int x = 0;
    // Stands for "no place found yet". A computed y above the screen's top is negative too and
    // takes the same way to the screen's middle, which also replaces x.
    int y = -1;
    if (stack && stack->height() > view->height()) {
        const QPoint g = stack->mapToGlobal(QPoint(0, 0));
        x = g.x() + stack->width() / 2 - view->width() / 2;
        y = g.y() + stack->height() / 2 - (view->height() + title) / 2;
    } else if (mainFrame) {
        const QPoint g = mainFrame->mapToGlobal(QPoint(0, 0));
        const int mainTitle = mainFrame->titleBar() ? mainFrame->titleBar()->height() : 0;
        x = g.x() + main->width() / 2 - view->width() / 2;
        y = g.y() + (main->height() + mainTitle) / 2 - (view->height() + title) / 2;
    }
    if (y < 0) {
        x = (area.width() - view->width()) / 2;
        y = (area.height() - view->height() - title) / 2;
    }
    frame->move(x, y);
}

}  // namespace ViewCoordinator
