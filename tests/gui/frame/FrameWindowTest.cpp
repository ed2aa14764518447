// Frames on a real X server (no window manager): dragging by the title bar, resizing by
// the border, maximise and restore, and message boxes answered with real mouse input.
#include "gui/controls/CPushButton.h"
#include "gui/frame/CCommonFrame.h"
#include "gui/frame/CMsgFrame.h"
#include "gui/frame/TitleBar.h"
#include "gui/frame/SkinForTests.h"
#include "gui/views/KQMessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Without an X server the program still starts (offscreen) and every test skips.
const bool kHaveDisplay = [] {
    const bool have = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!have)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return have;
}();

using F = CAbstractFrame;

// Turns the event loop until `done` holds; the bound is generous, since under a heavily
// loaded machine the X server's answers were seen to take seconds.
template <class Cond>
bool waitUntil(Cond done, int ms = 30000)
{
    return QTest::qWaitFor(done, ms);
}

class FrameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kHaveDisplay || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X server that scripts/test.sh starts (DISPLAY)";
        ASSERT_TRUE(guitest::loadSkin());
        // The tests move the pointer by synthetic events. The server's own pointer, where an
        // earlier test left it, would send its crossing events into the new frame too, late
        // under load, and take the hover or a drag away: it waits in a corner no frame covers.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(2, 2));
    }

    // A resizable main-style frame around a plain content, shown at a known place.
    std::unique_ptr<CCommonFrame> showMainFrame(const QRect& geometry)
    {
        auto* content = new QWidget;
        content->setMinimumSize(200, 120);
        content->resize(geometry.width(), geometry.height());
        auto* label = new QLabel(QStringLiteral("Content"), content);
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(label, 0, Qt::AlignCenter);
        content->setWindowTitle(QStringLiteral("Lumaris"));
        auto frame = std::make_unique<CCommonFrame>(
            content, nullptr,
            F::MainFrameHint | F::ResizableHint | F::CloseHint | F::MaximizeHint | F::MinimizeHint);
        frame->setTitleObjectName(QStringLiteral("mainframe"));
        frame->show();
        frame->setGeometry(geometry);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get(), 30000));
        // The drags below aim at fixed screen points: the frame must be there first, as
        // the server has it (a frame still on its way took the pointer at the wrong place).
        EXPECT_TRUE(waitUntil([&] { return frame->geometry() == geometry; }))
            << "the frame did not reach its place";
        return frame;
    }

    // Mouse input through the native window, at a global point, as the X server gives it.
    static QPoint local(QWidget* frame, const QPoint& global) { return global - frame->geometry().topLeft(); }
    static void press(QWidget* frame, const QPoint& global)
    {
        QTest::mousePress(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, local(frame, global));
        QApplication::processEvents();
    }
    static void moveTo(QWidget* frame, const QPoint& global)
    {
        QTest::mouseMove(frame->windowHandle(), local(frame, global));
        QApplication::processEvents();
        QTest::qWait(10);
    }
    static void release(QWidget* frame, const QPoint& global)
    {
        QTest::mouseRelease(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, local(frame, global));
        QApplication::processEvents();
    }
    static QPoint globalCentre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
};

TEST_F(FrameWindowTest, DraggingTheTitleBarMovesTheFrame)
{
    auto frame = showMainFrame(QRect(200, 150, 640, 420));
    const QPoint grab = frame->titleBar()->mapToGlobal(QPoint(200, 15));
    press(frame.get(), grab);
    moveTo(frame.get(), grab + QPoint(20, 10));
    moveTo(frame.get(), grab + QPoint(90, 55));
    release(frame.get(), grab + QPoint(90, 55));
    EXPECT_TRUE(waitUntil([&] { return frame->pos() == QPoint(290, 205); }));
    EXPECT_EQ(frame->pos(), QPoint(290, 205));
    EXPECT_EQ(frame->size(), QSize(640, 420));
    guitest::saveShot(frame.get(), QStringLiteral("x_common_frame"));
}

TEST_F(FrameWindowTest, DraggingTheBorderResizesTheFrame)
{
    auto frame = showMainFrame(QRect(300, 200, 600, 400));
    // Bottom-right corner: width and height grow, the top-left corner stays.
    const QPoint corner(300 + 598, 200 + 398);
    EXPECT_EQ(frame->hitTest(local(frame.get(), corner)), HitBottomRight);
    press(frame.get(), corner);
    moveTo(frame.get(), corner + QPoint(40, 30));
    moveTo(frame.get(), corner + QPoint(80, 50));
    release(frame.get(), corner + QPoint(80, 50));
    EXPECT_TRUE(waitUntil([&] { return frame->geometry() == QRect(300, 200, 680, 450); }));
    EXPECT_EQ(frame->geometry(), QRect(300, 200, 680, 450));

    // Left edge: the right edge stays.
    const QPoint left(301, 200 + 200);
    press(frame.get(), left);
    moveTo(frame.get(), left + QPoint(-50, 0));
    release(frame.get(), left + QPoint(-50, 0));
    EXPECT_TRUE(waitUntil([&] { return frame->geometry() == QRect(250, 200, 730, 450); }));
    EXPECT_EQ(frame->geometry(), QRect(250, 200, 730, 450));

    // The border cannot shrink the frame below its minimum size.
    const QPoint top(600, 201);
    press(frame.get(), top);
    moveTo(frame.get(), top + QPoint(0, 2000));
    release(frame.get(), top + QPoint(0, 2000));
    EXPECT_TRUE(waitUntil([&] { return frame->height() == frame->minimumHeight(); }));
    EXPECT_EQ(frame->height(), frame->minimumHeight());
    EXPECT_EQ(frame->geometry().bottom(), 200 + 450 - 1);
}

TEST_F(FrameWindowTest, MaximiseThenRestoreGivesBackTheExactGeometry)
{
    const QRect start(160, 120, 700, 460);
    auto frame = showMainFrame(start);
    TitleBar* bar = frame->titleBar();
    const QPoint maxButton = globalCentre(bar->maximizeButton());
    press(frame.get(), maxButton);
    release(frame.get(), maxButton);
    EXPECT_TRUE(frame->isFrameMaximized());
    const QRect work = frame->screen()->availableGeometry();
    EXPECT_TRUE(waitUntil([&] { return frame->geometry() == work; }));
    EXPECT_EQ(frame->geometry(), work);
    EXPECT_EQ(frame->hitTest(QPoint(0, 0)), HitClient);
    guitest::saveShot(frame.get(), QStringLiteral("x_common_frame_maximised"));

    // A maximised frame does not drag.
    const QPoint grab = bar->mapToGlobal(QPoint(300, 15));
    press(frame.get(), grab);
    moveTo(frame.get(), grab + QPoint(50, 50));
    release(frame.get(), grab + QPoint(50, 50));
    EXPECT_EQ(frame->geometry(), work);

    const QPoint restoreButton = globalCentre(bar->restoreButton());
    press(frame.get(), restoreButton);
    release(frame.get(), restoreButton);
    EXPECT_FALSE(frame->isFrameMaximized());
    EXPECT_TRUE(waitUntil([&] { return frame->geometry() == start; }));
    EXPECT_EQ(frame->geometry(), start);

    // Double click on the title bar does the same.
    QTest::mouseDClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       local(frame.get(), bar->mapToGlobal(QPoint(300, 15))));
    EXPECT_TRUE(waitUntil([&] { return frame->isFrameMaximized(); }));
    EXPECT_TRUE(waitUntil([&] { return frame->geometry() == work; }));
    EXPECT_EQ(frame->geometry(), work);
    frame->ShowMaxRestore();
    EXPECT_TRUE(waitUntil([&] { return frame->geometry() == start; }));
    EXPECT_EQ(frame->geometry(), start);
}

TEST_F(FrameWindowTest, TitleButtonsShowTheirHoverImageUnderThePointer)
{
    auto frame = showMainFrame(QRect(400, 300, 500, 300));
    MyButton* close = frame->titleBar()->closeButton();
    const QImage normal = close->grab().toImage();
    const QPoint at = close->mapTo(frame.get(), close->rect().center());
    // The pointer comes in from the title bar: the window is entered, then the button. A
    // button shows its hover image only where the server's pointer is, so that goes too.
    QTest::mouseMove(frame->windowHandle(), at - QPoint(40, 0));
    QCursor::setPos(frame->mapToGlobal(at));
    QTest::mouseMove(frame->windowHandle(), at);
    QImage hovered;
    EXPECT_TRUE(waitUntil([&] {
        hovered = close->grab().toImage();
        return close->underMouse() && hovered != normal;
    })) << "the close button never showed its hover image";
    // The "On" image fills the button, so the hovered button shows its pixels.
    const QImage on = close->stateImages().value(SkinManager::On).toImage();
    const QPoint corner(2, 2);
    if (on.pixelColor(corner).alpha() == 255) {
        EXPECT_EQ(hovered.pixelColor(corner), on.pixelColor(corner));
    }
    guitest::saveShot(frame->titleBar(), QStringLiteral("x_titlebar_close_hover"));
}

// Clicks `target` (a widget of the open message frame) once the frame is up.
int answerWith(KQMessageBox& box, std::function<QWidget*(CMsgFrame*)> target)
{
    QTimer::singleShot(50, &box, [&box, target] {
        auto* frame = qobject_cast<CMsgFrame*>(box.parentWidget());
        if (!frame)
            return;
        QTimer::singleShot(5000, frame, [frame] { frame->close(); });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        QWidget* w = target(frame);
        EXPECT_TRUE(w->isVisible());
        guitest::saveShot(frame, QStringLiteral("x_message_box"));
        const QPoint at = w->mapTo(frame, w->rect().center());
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    });
    return box.exec();
}

TEST_F(FrameWindowTest, MessageBoxReturnsTheClickedButtonsValue)
{
    QWidget mainWidget;
    mainWidget.setGeometry(100, 100, 900, 600);
    mainWidget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWidget));

    KQMessageBox box(QStringLiteral("Information"),
                     QStringLiteral("Photos are still being exported. Exit anyway?"),
                     QMessageBox::Ok | QMessageBox::Cancel, &mainWidget, false, Qt::FramelessWindowHint);
    box.setButtonText(QMessageBox::Ok, QStringLiteral("Exit"));
    EXPECT_EQ(answerWith(box, [&box](CMsgFrame*) { return box.firstButton(); }), QMessageBox::Ok);
    EXPECT_EQ(answerWith(box, [&box](CMsgFrame*) { return box.thirdButton(); }), QMessageBox::Cancel);

    KQMessageBox names(QStringLiteral("Duplicate file"), QStringLiteral("A file of this name exists."),
                       QMessageBox::Yes | QMessageBox::No, &mainWidget);
    names.setButtonText(QMessageBox::Yes, QStringLiteral("Replace"));
    names.setButtonText(QMessageBox::No, QStringLiteral("Keep Both"));
    EXPECT_EQ(answerWith(names, [&names](CMsgFrame*) { return names.secondButton(); }), QMessageBox::No);
    // The title bar's close button gives its own answer.
    EXPECT_EQ(answerWith(names, [](CMsgFrame* f) { return f->titleBar()->closeButton(); }),
              QMessageBox::Cancel);
    EXPECT_EQ(names.parentWidget(), &mainWidget);
}

}  // namespace
