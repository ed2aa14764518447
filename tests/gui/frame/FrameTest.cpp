// Frames without a window system: hit test, frame-type bits, close protocol, Escape,
// title bar layout and sizes, dragging and maximising through the event filters.
#include "gui/controls/CPushButton.h"
#include "gui/frame/CCommonFrame.h"
#include "gui/frame/CMacFrame.h"
#include "gui/frame/TitleBar.h"
#include "gui/frame/SkinForTests.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using F = CAbstractFrame;

// Drives frames, title bars and their helper functions directly and checks the resulting state.
// Plain table tests cover the hit test and volume helpers; the others load the skin, wrap a small
// content in a frame, show it, send clicks, keys or mouse events and compare geometry, flags,
// signals and parents. Ownership runs through many of them: a frame takes its content as a child,
// and a dialog frame hands it back to its own parent on closing, so a parent is declared before
// the frame that uses it. CallbackLog and recordClose() stand in for the owner that may refuse a
// close.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

// Makes a parentless widget with equal minimum and maximum size, from which a fixed frame derives
// its own size. The title is the text that the retranslate tests expect to find on the frame. The
// caller has to pass the widget to a frame or delete it.
QWidget* fixedContent(int w, int h)
{
    auto* content = new QWidget;
    content->setFixedSize(w, h);
    content->setWindowTitle(QStringLiteral("Content title"));
    return content;
}

// Takes the point in global coordinates and maps it into the target at the moment of sending, so a
// drag stays right even after the frame has moved under the pointer. The argument button is the
// one that changed, NoButton for a move, while buttons are those held down.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// ---- hit test ----

struct HitCase {
    QPoint point;
    FrameHit expected;
};

// The points mark a border four pixels wide: columns 0 to 3 and 196 to 199, rows 0 to 3 and 96 to
// 99. Where a border row and column meet, the corner wins, so (3, 3) is top left while (4, 0) is
// only top and (0, 4) only left.
TEST(FrameHitTestTable, BorderZonesOfA200x100Frame)
{
    const QSize size(200, 100);
    // The last rows include points just outside the frame, such as (-1, 50) and (200, 50). They
    // count as client and not as the nearest border.
    const HitCase cases[] = {
        {{0, 0}, HitTopLeft},      {{3, 3}, HitTopLeft},      {{4, 0}, HitTop},
        {{100, 3}, HitTop},        {{195, 0}, HitTop},        {{196, 0}, HitTopRight},
        {{199, 3}, HitTopRight},   {{0, 4}, HitLeft},         {{3, 95}, HitLeft},
        {{199, 4}, HitRight},      {{196, 50}, HitRight},     {{0, 96}, HitBottomLeft},
        {{3, 99}, HitBottomLeft},  {{196, 96}, HitBottomRight}, {{199, 99}, HitBottomRight},
        {{4, 96}, HitBottom},      {{195, 99}, HitBottom},    {{4, 4}, HitClient},
        {{195, 95}, HitClient},    {{100, 50}, HitClient},    {{-1, 50}, HitClient},
        {{200, 50}, HitClient},    {{100, 100}, HitClient},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(frameHitTest(size, c.point, false, false), c.expected)
            << "at " << c.point.x() << "," << c.point.y();
    }
}

// Either of the two flags alone switches the border off. All four points would hit an edge or a
// corner if both were false.
TEST(FrameHitTestTable, MaximisedFramesHaveNoBorder)
{
    const QSize size(200, 100);
    for (const QPoint& p : {QPoint(0, 0), QPoint(2, 50), QPoint(199, 99), QPoint(100, 1)}) {
        EXPECT_EQ(frameHitTest(size, p, true, false), HitClient);
        EXPECT_EQ(frameHitTest(size, p, false, true), HitClient);
    }
}

// Client and caption give an empty set of edges, so neither can start a resize. Corners give two
// edges and a diagonal cursor.
TEST(FrameHitTestTable, EdgesAndCursorsFollowTheCode)
{
    EXPECT_EQ(frameHitEdges(HitTopLeft), Qt::TopEdge | Qt::LeftEdge);
    EXPECT_EQ(frameHitEdges(HitBottom), Qt::Edges(Qt::BottomEdge));
    EXPECT_EQ(frameHitEdges(HitClient), Qt::Edges());
    EXPECT_EQ(frameHitEdges(HitCaption), Qt::Edges());
    EXPECT_EQ(frameHitCursor(HitRight), Qt::SizeHorCursor);
    EXPECT_EQ(frameHitCursor(HitBottomLeft), Qt::SizeBDiagCursor);
    EXPECT_EQ(frameHitCursor(HitClient), Qt::ArrowCursor);
}

// The first argument is a bit mask of drives with bit 0 for A, so 1 << 4 is E. No drive at all
// gives an empty string.
TEST(RemovedVolume, LowestUnitBitOfALocalVolume)
{
    EXPECT_EQ(removedVolumeDrive(1u << 4, 0), QStringLiteral("E"));
    // Bits 25 and 3 stand for Z and D; the lowest one decides, hence D. A flag value of 1 does not
    // suppress the result, unlike the 2 tested below.
    EXPECT_EQ(removedVolumeDrive((1u << 25) | (1u << 3), 1), QStringLiteral("D"));
    EXPECT_EQ(removedVolumeDrive(1u << 0, 0), QStringLiteral("A"));
    EXPECT_EQ(removedVolumeDrive(1u << 4, 2), QString());   // network volume
    EXPECT_EQ(removedVolumeDrive(0, 0), QString());
    // Bit 25 is Z, so bit 26 has no letter and the result is empty.
    EXPECT_EQ(removedVolumeDrive(1u << 26, 0), QString());
}

// Calls the handler directly instead of waiting for a device message. Of three calls one signal
// remains: the second is for a network volume, and the third goes to a frame without
// MainFrameHint. The frames also show that a null content is accepted.
TEST_F(FrameTest, OnlyMainFramesReportRemovedVolumes)
{
    CCommonFrame mainFrame(nullptr, nullptr, F::MainFrameHint | F::CloseHint);
    CCommonFrame dialog(nullptr, nullptr, F::CloseHint);
    QSignalSpy mainSpy(&mainFrame, &CAbstractFrame::DiscOut);
    QSignalSpy dialogSpy(&dialog, &CAbstractFrame::DiscOut);
    mainFrame.volumeRemoved(1u << 4, 0);
    mainFrame.volumeRemoved(1u << 4, 2);
    dialog.volumeRemoved(1u << 4, 0);
    ASSERT_EQ(mainSpy.count(), 1);
    EXPECT_EQ(mainSpy.at(0).at(0).toString(), QStringLiteral("E"));
    EXPECT_EQ(dialogSpy.count(), 0);
}

TEST_F(FrameTest, FreeAreasHitTestAsCaptionAndChildrenAsClient)
{
    CCommonFrame frame(fixedContent(200, 100), nullptr, F::ResizableHint | F::CloseHint);
    frame.show();
    // Larger than the fixed 200 x 100 content, which leaves free room inside the frame. This needs
    // ResizableHint, as a fixed frame holds its minimum and maximum size equal.
    frame.resize(400, 300);
    QApplication::processEvents();
    QWidget* content = frame.content();
    const QPoint inContent = content->mapTo(&frame, content->rect().center());
    EXPECT_EQ(frame.windowHitTest(inContent), HitClient);
    EXPECT_EQ(frame.windowHitTest(QPoint(20, 290)), HitCaption);   // left free by the layout
    // The border is found over the full height and up to the last pixel, (399, 299) in a 400 x 300
    // frame.
    EXPECT_EQ(frame.windowHitTest(QPoint(1, 150)), HitLeft);
    EXPECT_EQ(frame.windowHitTest(QPoint(399, 299)), HitBottomRight);
}

// ---- frame-type bits ----

struct ButtonsCase {
    int types;
    // Compared as an ordered list, so the names must stand in the order of the table in
    // visibleTitleWidgets().
    QStringList visible;
};

// Asks isHidden() and not isVisible(): the frames in these tests are never shown, and a child of
// an unshown window is never visible. isHidden() tells whether the widget itself was hidden.
QStringList visibleTitleWidgets(TitleBar* t)
{
    const std::pair<QWidget*, const char*> all[] = {
        {t->minimizeButton(), "min"},   {t->maximizeButton(), "max"},
        {t->restoreButton(), "restore"}, {t->closeButton(), "close"},
        {t->settingsButton(), "settings"}, {t->helpButton(), "help"},
        {t->feedbackButton(), "feedback"}, {t->intelButton(), "intel"},
        {t->amdButton(), "amd"},         {t->nvidiaButton(), "nvidia"},
        {t->badgeSeparator(), "badgeLine"}, {t->toolSeparator(), "toolLine"},
    };
    QStringList shown;
    for (const auto& w : all) {
        if (!w.first->isHidden())
            shown << QString::fromLatin1(w.second);
    }
    return shown;
}

// Settings and help bring the tool line with them; feedback and the three badges bring the badge
// line. The restore button stays hidden even with MaximizeHint, since a new frame is not
// maximised, and the main and resizable bits add no button.
TEST_F(FrameTest, FrameTypeBitsChooseTheTitleButtons)
{
    const ButtonsCase cases[] = {
        {0, {}},
        {F::CloseHint, {"close"}},
        {F::MinimizeHint | F::MaximizeHint | F::CloseHint, {"min", "max", "close"}},
        {F::MainFrameHint | F::ResizableHint | F::MinimizeHint | F::MaximizeHint | F::CloseHint,
         {"min", "max", "close"}},
        {F::SettingHint, {"settings", "toolLine"}},
        {F::HelpHint, {"help", "toolLine"}},
        {F::FeedbackHint, {"feedback", "badgeLine"}},
        {F::IntelHint | F::AmdHint | F::NvidiaHint, {"intel", "amd", "nvidia", "badgeLine"}},
        {F::AmdHint, {"amd", "badgeLine"}},
    };
    for (const ButtonsCase& c : cases) {
        CCommonFrame frame(nullptr, nullptr, F::FrameTypes(c.types));
        EXPECT_EQ(visibleTitleWidgets(frame.titleBar()), c.visible) << "types 0x" << std::hex << c.types;
        EXPECT_EQ(int(frame.frameTypes()), c.types);
    }
}

// A fixed frame carries WindowSystemMenuHint and a resizable one does not. setResizable() has to
// change the stored bit, the answer of isResizable() and the window flags together, in both
// directions.
TEST_F(FrameTest, ResizableBitDecidesWindowFlagsAndSetResizableReappliesThem)
{
    CCommonFrame fixed(nullptr, nullptr, F::CloseHint);
    CCommonFrame resizable(nullptr, nullptr, F::ResizableHint | F::CloseHint);
    for (CCommonFrame* f : {&fixed, &resizable}) {
        EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
        // Qt::Dialog shares its lowest bit with other window types, so the type is compared under
        // the mask instead of being tested as a single flag.
        EXPECT_EQ(f->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    }
    EXPECT_TRUE(fixed.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(resizable.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(fixed.isResizable());
    EXPECT_TRUE(resizable.isResizable());

    fixed.setResizable(true);
    EXPECT_TRUE(fixed.isResizable());
    EXPECT_TRUE(fixed.frameTypes() & F::ResizableHint);
    EXPECT_FALSE(fixed.windowFlags() & Qt::WindowSystemMenuHint);
    fixed.setResizable(false);
    EXPECT_FALSE(fixed.frameTypes() & F::ResizableHint);
    EXPECT_TRUE(fixed.windowFlags() & Qt::WindowSystemMenuHint);
}

// By its effect, TitleBarHint takes the title bar away. The bar object still exists, so titleBar()
// can be called, but it is hidden and the content moves up to layout index 0. CloseHint does not
// bring it back.
TEST_F(FrameTest, NoTitleBarBitHidesTheTitleBarAndLeavesItOutOfTheLayout)
{
    CCommonFrame frame(fixedContent(120, 80), nullptr, F::TitleBarHint | F::CloseHint);
    EXPECT_TRUE(frame.titleBar()->isHidden());
    EXPECT_EQ(frame.layout()->indexOf(frame.titleBar()), -1);
    EXPECT_EQ(frame.layout()->indexOf(frame.content()), 0);
}

// Only the stored bits change here. The close button stays the one visible button, and although
// the resizable bit is now stored, isResizable() and the window flags keep their old answer.
// setResizable() is the call that applies that bit.
TEST_F(FrameTest, SetFrameTypesStoresBitsWithoutRebuildingButtons)
{
    CCommonFrame frame(nullptr, nullptr, F::CloseHint);
    frame.setFrameTypes(F::MinimizeHint | F::SettingHint | F::ResizableHint);
    EXPECT_EQ(frame.frameTypes(), F::MinimizeHint | F::SettingHint | F::ResizableHint);
    EXPECT_EQ(visibleTitleWidgets(frame.titleBar()), QStringList{"close"});
    EXPECT_FALSE(frame.isResizable());
    EXPECT_TRUE(frame.windowFlags() & Qt::WindowSystemMenuHint);
}

// A frame with only the base behaviour.
class BareFrame : public CAbstractFrame {
public:
    using CAbstractFrame::CAbstractFrame;
protected:
    // Left empty so that whatever the test observes comes from CAbstractFrame alone.
    void initFrame() override {}
};

// In the base class setFrameTypes() is without effect, so the type stays CloseHint after the call,
// and the frame is its own top widget. retranslate() does copy the content's title.
TEST_F(FrameTest, BaseFrameOperationsDoNothing)
{
    QWidget* content = fixedContent(50, 50);
    BareFrame frame(content, nullptr, F::CloseHint);
    frame.setFrameTypes(F::MainFrameHint);
    EXPECT_EQ(frame.frameTypes(), F::FrameTypes(F::CloseHint));
    EXPECT_EQ(frame.topWidget(), &frame);
    frame.retranslate();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Content title"));
    delete content;
    EXPECT_EQ(frame.content(), nullptr);   // the frame notices the content went away
}

// Each button sends its own frame-type bit, 0x10, 0x20 and 0x80. A button without a type that is
// connected to the same slot sends 0, and calling the slot with no sender sends nothing, which
// makes four signals from five calls.
TEST_F(FrameTest, TitleButtonsEmitTheirBitAsOption)
{
    CCommonFrame frame(nullptr, nullptr, F::SettingHint | F::HelpHint | F::FeedbackHint | F::CloseHint);
    QSignalSpy spy(&frame, &CAbstractFrame::Option);
    frame.titleBar()->settingsButton()->click();
    frame.titleBar()->helpButton()->click();
    frame.titleBar()->feedbackButton()->click();
    QPushButton untyped;
    // The slot finds the button through the signal's sender, so it must be reached by a connection
    // for this case.
    QObject::connect(&untyped, &QPushButton::clicked, &frame, &CWindowsFrame::TitleButtonSlot);
    untyped.click();
    frame.TitleButtonSlot();   // no sender: nothing
    ASSERT_EQ(spy.count(), 4);
    const int expected[] = {0x10, 0x20, 0x80, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int(spy.at(i).at(0).value<CAbstractFrame::FrameTypes>()), expected[i]);
}

// The steps build on each other, each starting from the enabled states the one before has left.
TEST_F(FrameTest, GpuBadgeOperationsActOnlyOnBadgesTheFrameHas)
{
    CCommonFrame frame(nullptr, nullptr, F::IntelHint | F::NvidiaHint);
    TitleBar* t = frame.titleBar();
    frame.setGpuBadgesEnabled(false);
    EXPECT_FALSE(t->intelButton()->isEnabled());
    EXPECT_TRUE(t->amdButton()->isEnabled());   // not a badge of this frame
    EXPECT_FALSE(t->nvidiaButton()->isEnabled());
    // Enables Intel and disables the other two, including the AMD button that the call before had
    // left alone because the frame has no AMD bit.
    frame.setIntelBadgeOnly(true);
    EXPECT_TRUE(t->intelButton()->isEnabled());
    EXPECT_FALSE(t->amdButton()->isEnabled());
    EXPECT_FALSE(t->nvidiaButton()->isEnabled());
    // An "only" call needs its own badge's bit to act at all, so the Intel badge keeps its state
    // here.
    frame.setAmdBadgeOnly(true);   // no AMD bit: nothing changes
    EXPECT_TRUE(t->intelButton()->isEnabled());
    EXPECT_FALSE(t->amdButton()->isEnabled());
    frame.setNvidiaBadgeOnly(true);
    EXPECT_FALSE(t->intelButton()->isEnabled());
    EXPECT_TRUE(t->nvidiaButton()->isEnabled());
}

// ---- close protocol and Escape ----

TEST_F(FrameTest, EscapeClosesADialogFrameButNotAMainFrame)
{
    // Declared before the dialog so that it outlives it: on closing, the dialog makes this widget
    // the parent of the view again.
    QWidget parent;
    parent.resize(600, 400);
    // A QPointer turns null when its widget is deleted, which lets the test check below that the
    // view survived its first frame.
    QPointer<QWidget> view = fixedContent(200, 100);
    {
        CCommonFrame dialog(view, &parent, F::CloseHint);
        dialog.show();
        // The key goes to the content and not to the frame, so this also covers the way from the
        // content up to the frame.
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(view->parentWidget(), &parent);   // handed back before the frame dies
    }
    ASSERT_FALSE(view.isNull());

    // This frame has no parent, so there is nobody to hand the view back to; Escape leaves it open
    // with the view still inside.
    CCommonFrame mainFrame(view, nullptr, F::MainFrameHint | F::CloseHint);
    mainFrame.show();
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(mainFrame.isVisible());
    EXPECT_EQ(view->parentWidget(), &mainFrame);
}

// Each turn destroys its frame at the closing brace. If the view were still a child of the frame
// then, it would be deleted with it and the second opening would use a dead widget.
TEST_F(FrameTest, AViewSurvivesItsFrameAndServesTheNextOne)
{
    QWidget parent;
    QPointer<QWidget> view = fixedContent(160, 90);
    for (int opening = 0; opening < 2; ++opening) {
        CCommonFrame frame(view, &parent, F::CloseHint);
        frame.show();
        EXPECT_EQ(view->parentWidget(), &frame);
        frame.titleBar()->closeButton()->click();
        EXPECT_FALSE(frame.isVisible());
    }
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(view->parentWidget(), &parent);
}

// A content with WA_DeleteOnClose is meant to end with its window, so it stays a child of the
// frame instead of returning to the parent.
TEST_F(FrameTest, DeleteOnCloseContentIsNotHandedBack)
{
    QWidget parent;
    QWidget* view = fixedContent(100, 60);
    view->setAttribute(Qt::WA_DeleteOnClose);
    CCommonFrame frame(view, &parent, F::CloseHint);
    frame.show();
    frame.close();
    EXPECT_EQ(view->parentWidget(), &frame);
}

// Carries the answer to give and records what was seen at the call. The content must be set before
// the frame is closed, as recordClose() reads it without a null check.
struct CallbackLog {
    // False refuses the close, so a test that expects the frame to close has to set this to true.
    bool answer = false;
    int calls = 0;
    QWidget* contentParentAtCall = nullptr;
    QWidget* content = nullptr;
};

// A plain function with a void pointer, as setCloseCallback() wants it; the log passed there comes
// back here as data. It notes the content's parent at this very moment, which shows whether the
// hand-back came before or after the question.
bool recordClose(void* data)
{
    auto* log = static_cast<CallbackLog*>(data);
    ++log->calls;
    log->contentParentAtCall = log->content->parentWidget();
    return log->answer;
}

// The frame asks before every close, whether it starts at the close button, at the content or at
// close() itself, so the counter goes 1, 2, 3. After a refusal both the frame and the content are
// still visible and the content is still a child of the frame.
TEST_F(FrameTest, RefusingCallbackKeepsTheMainFrameOpenWithItsContent)
{
    CallbackLog log;
    log.content = fixedContent(200, 120);
    CCommonFrame frame(log.content, nullptr, F::MainFrameHint | F::CloseHint);
    frame.setCloseCallback(&recordClose, &log);
    frame.show();
    frame.titleBar()->closeButton()->click();
    EXPECT_EQ(log.calls, 1);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(log.content->parentWidget(), &frame);

    log.content->close();   // closing the content asks the frame, which refuses again
    EXPECT_EQ(log.calls, 2);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(log.content->isVisible());

    // The callback reads the answer anew on each call, so changing the log is enough and nothing
    // has to be registered again.
    log.answer = true;
    frame.close();
    EXPECT_EQ(log.calls, 3);
    EXPECT_FALSE(frame.isVisible());
}

// When the callback of a dialog frame runs, the content already belongs to the parent again. Code
// in such a callback therefore cannot reach the frame through the content's parent.
TEST_F(FrameTest, ContentIsHandedBackBeforeTheCallbackIsAsked)
{
    QWidget parent;
    CallbackLog log;
    log.answer = true;
    log.content = fixedContent(100, 60);
    CCommonFrame frame(log.content, &parent, F::CloseHint);
    frame.setCloseCallback(&recordClose, &log);
    frame.show();
    frame.close();
    EXPECT_EQ(log.contentParentAtCall, &parent);
}

// The close also works from the inside: closing the view takes the frame with it, and the view
// still goes back to the parent.
TEST_F(FrameTest, ClosingTheContentClosesTheFrame)
{
    QWidget parent;
    QWidget* view = fixedContent(100, 60);
    CCommonFrame frame(view, &parent, F::CloseHint);
    frame.show();
    view->close();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(view->parentWidget(), &parent);
}

// ---- sizes ----

TEST_F(FrameTest, FixedSizeContentGivesContentPlusTitleBarAndRing)
{
    // Width is 300 + 2 for the ring; height is 200 + 30 for the title bar + 2 for the ring. The
    // content starts at (1, 31), below the ring and the bar.
    CCommonFrame frame(fixedContent(300, 200), nullptr, F::CloseHint);
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(frame.titleBar()->height(), 30);
    EXPECT_EQ(frame.size(), QSize(302, 232));
    EXPECT_EQ(frame.content()->geometry(), QRect(1, 31, 300, 200));
    // A second pass must reach the same size and not add the bar and the ring again.
    frame.updateSizes();
    EXPECT_EQ(frame.size(), QSize(302, 232));
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
}

TEST_F(FrameTest, ANonResizableFrameKeepsTheSizeItWasBuiltWith)
{
    // A content without fixed size: the frame keeps the content's original size, the
    // content gives up the title bar and the ring, and nothing shrinks on later passes.
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->addWidget(new QLabel(QStringLiteral("text")));
    content->resize(400, 250);
    CCommonFrame frame(content, nullptr, F::CloseHint);
    frame.show();
    // Repeated over several turns of the event loop, because a size taken from the already reduced
    // content would lose another 2 x 32 each time. The content's height is 250 - 30 - 2 = 218.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(20);
        EXPECT_EQ(frame.size(), QSize(400, 250));
        EXPECT_EQ(content->size(), QSize(398, 218));
    }
}

// At scale 1 the bar is 30 high and a button 32 x 28; times 1.5 that makes 45 and 48 x 42.
TEST_F(FrameTest, TitleBarSizesFollowTheScale)
{
    // Has to exist before the title bar, which takes its sizes from the scale while it is being
    // built.
    guitest::ScopedScale scale(2880);   // 1.5
    ASSERT_DOUBLE_EQ(SkinManager::instance()->scale(), 1.5);
    TitleBar bar(0);
    EXPECT_EQ(bar.height(), 45);
    EXPECT_EQ(bar.closeButton()->size(), QSize(48, 42));
    EXPECT_EQ(bar.settingsButton()->size(), QSize(48, 42));
    EXPECT_EQ(bar.toolSeparator()->height(), 34);   // 34.5 truncated
    EXPECT_EQ(bar.badgeSeparator()->height(), 34);
    // The setters take unscaled values, so 40 becomes a height of 60 and 20 x 20 a button of 30 x
    // 30. titleHeight() gives back the unscaled 40, not the height on screen.
    bar.setTitleHeight(40);
    bar.setButtonSize(QSize(20, 20));
    EXPECT_EQ(bar.height(), 60);
    EXPECT_EQ(bar.minimizeButton()->size(), QSize(30, 30));
    EXPECT_EQ(bar.titleHeight(), 40);
}

TEST_F(FrameTest, TitleBarLoadsItsSkinImages)
{
    TitleBar bar(0);
    // 64 × 56 atlas cells drawn at double size give 32 × 28 at scale 1.
    EXPECT_EQ(bar.closeButton()->stateImages().value(SkinManager::Normal).size(), QSize(32, 28));
    // Each state is checked by itself, since a list that is not empty could still hold a null
    // picture for one of them.
    for (int state : {1, 2, 3, 4})
        EXPECT_FALSE(bar.minimizeButton()->stateImages().value(state).isNull()) << state;
    EXPECT_FALSE(bar.settingsButton()->stateImages().isEmpty());
    EXPECT_FALSE(bar.toolSeparator()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(bar.movie()->isValid());
}

// ---- title bar layout ----

int columnOf(TitleBar& bar, QWidget* w)
{
    // Looks through the parent chain, so the widget is found at any depth within a column. The
    // result is -1 when no column holds it. All three column widgets must exist, even in the
    // layout mode that places nothing in them.
    for (int c = 0; c < 3; ++c) {
        if (bar.columnWidget(c)->isAncestorOf(w))
            return c;
    }
    return -1;
}

// Mode 0 puts the title in the left column and mode 1 in the middle, with the buttons on the right
// in both. Mode 2 places neither of them.
TEST_F(FrameTest, LayoutModePlacesTitleAndButtons)
{
    TitleBar left(0);
    EXPECT_EQ(columnOf(left, left.titleLabel()), 0);
    EXPECT_EQ(columnOf(left, left.closeButton()), 2);
    TitleBar centred(1);
    EXPECT_EQ(columnOf(centred, centred.titleLabel()), 1);
    EXPECT_EQ(columnOf(centred, centred.closeButton()), 2);
    TitleBar none(2);
    EXPECT_EQ(columnOf(none, none.titleLabel()), -1);
    EXPECT_EQ(columnOf(none, none.closeButton()), -1);
    QLabel extra;
    none.addWidget(&extra, 3);   // no group in any column: nothing happens
    EXPECT_EQ(extra.parentWidget(), nullptr);
    EXPECT_EQ(left.backgroundWidget()->objectName(), QStringLiteral("titleBackground"));
}

// The side on which the spacing lands depends on the operation: before the widget when it follows
// the title, behind it in the other two cases. The widths 7, 4 and 6 differ so that each spacer
// can be told from the others.
TEST_F(FrameTest, CallerWidgetsGoWhereTheirOperationSays)
{
    TitleBar bar(0);
    auto* afterTitle = new QLabel(QStringLiteral("a"));
    auto* middle = new QLabel(QStringLiteral("m"));
    auto* beforeMin = new QLabel(QStringLiteral("b"));
    bar.insertWidgetAfterTitle(afterTitle, 7);
    bar.addWidget(middle, 4);
    bar.insertWidgetBeforeMinimize(beforeMin, 6);
    bar.insertWidgetAfterTitle(nullptr, 3);   // ignored

    auto* left = qobject_cast<QHBoxLayout*>(bar.columnWidget(0)->layout());
    // Positions are counted from the title and not from the start of the layout, so other items in
    // front of it do not matter.
    const int title = left->indexOf(bar.titleLabel());
    EXPECT_EQ(left->itemAt(title + 1)->spacerItem()->sizeHint().width(), 7);
    EXPECT_EQ(left->indexOf(afterTitle), title + 2);

    auto* centre = qobject_cast<QHBoxLayout*>(bar.columnWidget(1)->layout());
    EXPECT_EQ(centre->indexOf(middle), 0);
    EXPECT_EQ(centre->itemAt(1)->spacerItem()->sizeHint().width(), 4);

    auto* right = qobject_cast<QHBoxLayout*>(bar.columnWidget(2)->layout());
    const int at = right->indexOf(beforeMin);
    EXPECT_EQ(right->itemAt(at + 1)->spacerItem()->sizeHint().width(), 6);
    EXPECT_EQ(right->indexOf(bar.minimizeButton()), at + 2);

    // In this mode the title is in the middle column, so there is no title to follow in the left
    // one and the widget becomes its first item.
    TitleBar centred(1);
    auto* first = new QLabel(QStringLiteral("f"));
    centred.insertWidgetAfterTitle(first, 5);
    EXPECT_EQ(qobject_cast<QHBoxLayout*>(centred.columnWidget(0)->layout())->indexOf(first), 0);
}

// A null pixmap hides the label, and a real one has to show it again, so both directions are
// tried. The frame's constructor takes an icon too and must show it in the same way.
TEST_F(FrameTest, TitleIconHidesWhenNullAndShowsAgain)
{
    TitleBar bar(0);
    bar.setTitleIcon(QPixmap());
    EXPECT_TRUE(bar.iconLabel()->isHidden());
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    bar.setTitleIcon(icon);
    EXPECT_FALSE(bar.iconLabel()->isHidden());
    bar.setTitleIcon(QPixmap());
    EXPECT_TRUE(bar.iconLabel()->isHidden());
    CCommonFrame frame(nullptr, nullptr, F::CloseHint, icon);
    EXPECT_FALSE(frame.titleBar()->iconLabel()->isHidden());
}

// Reloading the images must neither start a stopped movie nor stop a running one. Both cases are
// tried, the first through updateTitleImages() and the second through ChangeSkinSlot().
TEST_F(FrameTest, UpdateImagesKeepsTheMovieRunningStateAndReloadsTheFile)
{
    CCommonFrame frame(nullptr, nullptr, F::HelpHint);
    TitleBar* bar = frame.titleBar();
    const QString file = SkinManager::instance()->skinFolder() + QStringLiteral("image/titlebar_bugreport.gif");
    EXPECT_EQ(bar->movie()->fileName(), file);
    frame.updateTitleImages();
    EXPECT_EQ(bar->movie()->state(), QMovie::NotRunning);

    frame.setTitleAnimation(true);
    EXPECT_FALSE(bar->animationLabel()->isHidden());
    EXPECT_EQ(bar->movie()->state(), QMovie::Running);
    frame.ChangeSkinSlot();
    EXPECT_EQ(bar->movie()->state(), QMovie::Running);
    EXPECT_EQ(bar->movie()->fileName(), file);

    frame.setTitleAnimation(false);
    EXPECT_TRUE(bar->animationLabel()->isHidden());
    EXPECT_EQ(bar->movie()->state(), QMovie::NotRunning);
}

TEST_F(FrameTest, RenamingTheTitleBackgroundAppliesItsRulesAtOnce)
{
    QWidget content;
    content.setFixedSize(200, 80);
    CCommonFrame frame(&content, nullptr, F::CloseHint);
    // The rule is tied to the object name, so it does not match the background until the rename.
    frame.setStyleSheet(QStringLiteral("QWidget#aboutFrame { background-color: rgb(200, 10, 30); }"));
    frame.show();
    QApplication::processEvents();
    QWidget* bg = frame.titleBar()->backgroundWidget();
    const QPoint probe(bg->width() / 2, 2);
    EXPECT_NE(bg->grab().toImage().pixelColor(probe), QColor(200, 10, 30));
    // No events are processed between the rename and the next grab, so the new rule has to be
    // applied within this call.
    frame.setTitleObjectName(QStringLiteral("aboutFrame"));
    EXPECT_EQ(bg->objectName(), QStringLiteral("aboutFrame"));
    EXPECT_EQ(bg->grab().toImage().pixelColor(probe), QColor(200, 10, 30));
    frame.setParent(nullptr);
    // The content lives on the stack but became a child of the frame. The frame is destroyed first
    // and would delete it, so it is detached before the test ends.
    content.setParent(nullptr);
}

// The title is read when the frame is built and again by retranslate(), which passes it to the
// window title and the title label. The expected tool tips are the untranslated texts.
TEST_F(FrameTest, RetranslateTakesTheContentTitleAndTheToolTips)
{
    QWidget* content = fixedContent(100, 50);
    CCommonFrame frame(content, nullptr, F::SettingHint | F::HelpHint | F::FeedbackHint);
    EXPECT_EQ(frame.titleBar()->titleLabel()->text(), QStringLiteral("Content title"));
    content->setWindowTitle(QStringLiteral("Renamed"));
    frame.retranslate();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Renamed"));
    EXPECT_EQ(frame.titleBar()->titleLabel()->text(), QStringLiteral("Renamed"));
    EXPECT_EQ(frame.titleBar()->settingsButton()->toolTip(), QStringLiteral("Settings"));
    EXPECT_EQ(frame.titleBar()->helpButton()->toolTip(), QStringLiteral("Help center"));
    EXPECT_EQ(frame.titleBar()->feedbackButton()->toolTip(), QStringLiteral("feedback"));
}

// A fixed frame follows its content's size and keeps the content's resize event (the
// enhancement view would rescale both its panes there); a resizable one passes it on.
TEST_F(FrameTest, FixedFrameKeepsTheContentsResizeEvent)
{
    // Counts the resize events that reach the content itself, which its size alone would not
    // reveal.
    struct Counting : QWidget {
        int resizes = 0;
        void resizeEvent(QResizeEvent*) override { ++resizes; }
    };
    for (const bool resizable : {false, true}) {
        auto* content = new Counting;
        content->setFixedSize(300, 200);
        // An empty FrameTypes() gives both branches of the conditional one type; a bare 0 would
        // not say as clearly that no bit is added.
        CCommonFrame frame(content, nullptr, F::CloseHint | (resizable ? F::ResizableHint : F::FrameTypes()));
        frame.show();
        QApplication::processEvents();
        // Showing the frame may already have resized the content, so only events after this point
        // are counted.
        const int before = content->resizes;
        content->setFixedSize(420, 260);
        QApplication::processEvents();
        EXPECT_EQ(content->resizes - before, resizable ? 1 : 0) << (resizable ? "resizable" : "fixed");
        if (!resizable) {
            // 420 x 260 with a bar of 30 and a ring of 2 gives 422 x 292: the frame follows the
            // new size although the content never saw the event.
            EXPECT_EQ(frame.size(), QSize(420, 260) + QSize(0, frame.titleBar()->height()) + QSize(2, 2));
        }
    }
}

// ---- dragging and maximising through the title bar ----

class DragTest : public FrameTest {
protected:
    // The base version loads the skin and has to run before any widget is built.
    void SetUp() override
    {
        FrameTest::SetUp();
        content = fixedContent(300, 200);
    }
    // Made anew for each test and then owned by the frame it is given to, so the fixture does not
    // delete it.
    QWidget* content = nullptr;
};

// The frame follows the distance from the press point: (50, 60) + (45, 25) = (95, 85). Adding up
// both moves would give (125, 105), so the second move shows that the start is kept and not
// accumulated.
TEST_F(DragTest, LeftDragOnTheTitleBarMovesTheFrame)
{
    CCommonFrame frame(content, nullptr, F::CloseHint);
    frame.show();
    frame.move(50, 60);
    QApplication::processEvents();
    QWidget* bar = frame.titleBar();
    const QPoint grab = frame.mapToGlobal(QPoint(100, 10));
    sendMouse(bar, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, grab + QPoint(45, 25), Qt::NoButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, grab + QPoint(45, 25), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(frame.pos(), QPoint(95, 85));
    // After the release, moving does not drag.
    sendMouse(bar, QEvent::MouseMove, grab + QPoint(90, 90), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(frame.pos(), QPoint(95, 85));
}

// Two reasons not to drag: the wrong button, and a maximised frame, for which the position is
// compared with the one it had just after maximising.
TEST_F(DragTest, RightButtonAndMaximisedFramesDoNotDrag)
{
    CCommonFrame frame(content, nullptr, F::ResizableHint | F::MaximizeHint);
    frame.show();
    frame.move(50, 60);
    QApplication::processEvents();
    QWidget* bar = frame.titleBar();
    const QPoint grab = frame.mapToGlobal(QPoint(100, 10));
    sendMouse(bar, QEvent::MouseButtonPress, grab, Qt::RightButton, Qt::RightButton);
    sendMouse(bar, QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(frame.pos(), QPoint(50, 60));
    sendMouse(bar, QEvent::MouseButtonRelease, grab, Qt::RightButton, Qt::NoButton);

    frame.ShowMaxRestore();
    const QPoint maxPos = frame.pos();
    const QPoint g = frame.mapToGlobal(QPoint(100, 10));
    sendMouse(bar, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, g + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(frame.pos(), maxPos);
}

// The first double click maximises and the second restores. A frame without the resizable bit
// ignores it; that frame gets a content of its own, since the fixture's one already belongs to the
// first.
TEST_F(DragTest, DoubleClickTogglesMaximiseOnlyOnResizableFrames)
{
    CCommonFrame resizable(content, nullptr, F::ResizableHint | F::MaximizeHint | F::CloseHint);
    resizable.show();
    QTest::mouseDClick(resizable.titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_TRUE(resizable.isFrameMaximized());
    QTest::mouseDClick(resizable.titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_FALSE(resizable.isFrameMaximized());

    CCommonFrame fixed(fixedContent(200, 100), nullptr, F::CloseHint);
    fixed.show();
    QTest::mouseDClick(fixed.titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_FALSE(fixed.isFrameMaximized());
}

TEST_F(DragTest, MaximiseThenRestoreGivesBackTheGeometryAndMargins)
{
    CCommonFrame frame(content, nullptr, F::ResizableHint | F::MaximizeHint | F::CloseHint);
    frame.show();
    frame.setGeometry(70, 80, 420, 260);
    QApplication::processEvents();
    // Read back after the events have run, so the comparison uses the geometry the frame really
    // had and not the one that was asked for.
    const QRect before = frame.geometry();
    TitleBar* bar = frame.titleBar();
    EXPECT_EQ(frame.layout()->contentsMargins(), QMargins(1, 1, 1, 1));

    bar->maximizeButton()->click();
    EXPECT_TRUE(frame.isFrameMaximized());
    // The available geometry leaves out panels and the like, so the frame does not cover them. The
    // ring goes too, which is why the margins drop to 0 and the corner no longer counts as a
    // resize zone.
    EXPECT_EQ(frame.geometry(), frame.screen()->availableGeometry());
    EXPECT_EQ(frame.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_TRUE(bar->maximizeButton()->isHidden());
    EXPECT_FALSE(bar->restoreButton()->isHidden());
    EXPECT_EQ(frame.hitTest(QPoint(0, 0)), HitClient);

    // Restoring has to undo all of it: geometry, margins, and which of the two buttons is shown.
    bar->restoreButton()->click();
    EXPECT_FALSE(frame.isFrameMaximized());
    EXPECT_EQ(frame.geometry(), before);
    EXPECT_EQ(frame.layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    EXPECT_FALSE(bar->maximizeButton()->isHidden());
    EXPECT_TRUE(bar->restoreButton()->isHidden());
}

// A widget inside the content can serve as a second drag handle. The frame moves by the same rule
// as with its title bar: (40, 40) + (12, 8) = (52, 48).
TEST_F(DragTest, EventSourceDragsLikeTheTitleBar)
{
    auto* handle = new QLabel(QStringLiteral("drag me"), content);
    handle->setGeometry(0, 0, 100, 30);
    CCommonFrame frame(content, nullptr, F::CloseHint);
    frame.setEventSource(handle);
    frame.show();
    frame.move(40, 40);
    QApplication::processEvents();
    const QPoint grab = handle->mapToGlobal(QPoint(10, 10));
    sendMouse(handle, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, grab + QPoint(12, 8), Qt::NoButton, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, grab + QPoint(12, 8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(frame.pos(), QPoint(52, 48));
}

// ---- the frame that leaves the content its own window ----

TEST_F(FrameTest, MacFrameKeepsAMainContentsFlagsAndAsksTheCallback)
{
    auto* content = new QWidget;
    // Set before the frame is built, with an uncommon hint among them, so that any change the
    // frame made to the flags would show.
    content->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    const Qt::WindowFlags before = content->windowFlags();
    CallbackLog log;
    log.content = content;
    CMacFrame frame(content, nullptr, F::MainFrameHint | F::CloseHint);
    frame.setCloseCallback(&recordClose, &log);
    EXPECT_EQ(content->windowFlags(), before);
    // This kind of frame leaves the content as the window, so the top widget is the content and it
    // is the content that is shown and closed.
    EXPECT_EQ(frame.topWidget(), content);
    content->show();
    content->close();
    // The log's answer is false by default, so the close is asked for once and refused, and the
    // content stays visible.
    EXPECT_EQ(log.calls, 1);
    EXPECT_TRUE(content->isVisible());
    delete content;
}

TEST_F(FrameTest, MacFrameDialogContentAndExec)
{
    CMacFrame empty(nullptr, nullptr, F::CloseHint);
    // Without a content there is nothing to wait for, so exec() returns -1 at once instead of
    // entering its loop.
    EXPECT_EQ(empty.exec(), -1);

    auto* content = new QWidget;
    content->resize(120, 80);
    CMacFrame frame(content, nullptr, F::CloseHint | F::MinimizeHint);
    const Qt::WindowFlags flags = content->windowFlags();
    // For a content that is not a main window the flags are built from the frame's bits: close and
    // minimise are present, maximise is not, because its bit was not given.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(content->styleSheet(), QStringLiteral("QDialogButtonBox{ button-layout: 1;}"));
    // Has to be set up before exec(), which blocks. The timer fires inside the local loop and
    // hides the content, and that ends the loop with the result 0.
    QTimer::singleShot(20, content, [content] { content->hide(); });
    EXPECT_EQ(frame.exec(), 0);   // the local loop ends with the content
    EXPECT_TRUE(content->testAttribute(Qt::WA_ShowModal));
    // The content was never a child of the frame's window, so the test deletes it itself.
    delete content;
}

}  // namespace
