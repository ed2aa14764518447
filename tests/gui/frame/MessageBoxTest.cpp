// Message boxes: buttons by standard-button bits, answers through the message frame,
// sizing from the text, links, and the application box with its remember check box.
#include "config/MyConfig.h"
#include "gui/controls/CPushButton.h"
#include "gui/frame/CMessageBox.h"
#include "gui/frame/CMsgFrame.h"
#include "gui/frame/TitleBar.h"
#include "gui/frame/SkinForTests.h"
#include "gui/views/CustomFrame.h"
#include "gui/views/KQMessageBox.h"
#include "support/TestData.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Exercises the message boxes by running them for real: a timer started before exec fires inside
// its event loop, finds the frame the box was put into, acts on it and so brings exec back with an
// answer. The execWith helpers carry that sequence, and the measure helpers use it to read sizes
// that exist only while the frame is laid out. Expected heights are built from the font's line
// height, so they do not depend on one font. The skin is loaded before each test, and TipsTest
// adds a global configuration on top of that.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

// Runs `whileOpen` once the box's frame is up (laid out), then lets exec return.
int execWith(CMessageBox& box, std::function<void(CMsgFrame*)> whileOpen)
{
    // The timer must be started before exec, which blocks; its event loop is what fires it. With
    // the box as context object the callback is dropped if the box is destroyed first.
    QTimer::singleShot(30, &box, [&box, whileOpen] {
        // While it runs, the box is a child of its frame, so the parent is the way to reach it.
        // Before and after exec the parent is another widget or none.
        auto* frame = qobject_cast<CMsgFrame*>(box.parentWidget());
        ASSERT_NE(frame, nullptr);
        // Never hang the run: a frame still open after 5 s is closed from outside.
        QTimer::singleShot(5000, frame, [frame] { frame->close(); });
        // The callback has to end the box by a click, a key or a close. If it does not, the 5 s
        // timer closes the frame and exec returns the answer for closing.
        whileOpen(frame);
    });
    return box.exec();
}

// Same sequence for the application box; the static type of the argument picks the overload.
int execWith(KQMessageBox& box, std::function<void(CMsgFrame*)> whileOpen)
{
    QTimer::singleShot(30, &box, [&box, whileOpen] {
        auto* frame = qobject_cast<CMsgFrame*>(box.parentWidget());
        ASSERT_NE(frame, nullptr);
        // Never hang the run: a frame still open after 5 s is closed from outside.
        QTimer::singleShot(5000, frame, [frame] { frame->close(); });
        whileOpen(frame);
    });
    return box.exec();
}

// One visible button as the tests compare it. The value is the standard-button bit that exec
// returns for it, and the role is the one the button box has on record.
struct Shown {
    QString caption;
    int value;
    QDialogButtonBox::ButtonRole role;
};

// EXPECT_EQ on vectors of Shown needs this for each pair of elements.
bool operator==(const Shown& a, const Shown& b)
{
    return a.caption == b.caption && a.value == b.value && a.role == b.role;
}

// Lets a failed comparison print readable elements, for example OK/0x400/0 for an accept button.
// The stream goes back to decimal before the role, since std::hex would otherwise stick.
std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << s.caption.toStdString() << "/0x" << std::hex << s.value << std::dec << "/" << s.role;
}

// Collects the buttons in slot order: first, second, third. It asks isHidden, the button's own
// state, because isVisible would be false for all of them as long as the box is not on screen. A
// shown button that is not in the button box would turn up with the invalid role, -1.
std::vector<Shown> shownButtons(CMessageBox& box)
{
    std::vector<Shown> shown;
    for (QPushButton* b : {box.firstButton(), box.secondButton(), box.thirdButton()}) {
        if (!b->isHidden())
            shown.push_back({b->text(), b->property("value").toInt(), box.buttonBox()->buttonRole(b)});
    }
    return shown;
}

// Each row gives a bit mask and the buttons it must produce, in slot order. Not every mask gets a
// button per bit: Ok with Yes leaves only Yes, and No with Ignore leaves only Ignore.
TEST_F(MessageBoxTest, StandardButtonBitsChooseCaptionsValuesAndRoles)
{
    using M = QMessageBox;
    using R = QDialogButtonBox;
    const struct {
        int bits;
        std::vector<Shown> expected;
    } cases[] = {
        {M::Ok, {{"OK", 0x400, R::AcceptRole}}},
        {M::Ok | M::Cancel, {{"OK", 0x400, R::AcceptRole}, {"Cancel", 0x400000, R::RejectRole}}},
        {M::Ok | M::Yes, {{"Yes", 0x4000, R::YesRole}}},   // the later row takes the first button
        {M::Yes | M::No, {{"Yes", 0x4000, R::YesRole}, {"No", 0x10000, R::NoRole}}},
        {M::Save | M::Discard | M::Cancel,
         {{"Save", 0x800, R::AcceptRole}, {"Don't Save", 0x800000, R::DestructiveRole},
          {"Cancel", 0x400000, R::RejectRole}}},
        {M::Retry | M::Ignore, {{"Retry", 0x80000, R::AcceptRole}, {"Ignore", 0x100000, R::AcceptRole}}},
        {M::Apply, {{"Apply", 0x2000000, R::ApplyRole}}},
        {M::No | M::Ignore, {{"Ignore", 0x100000, R::AcceptRole}}},
        {0, {}},
    };
    // One box goes through all rows, so every call must also undo the row before it: Apply alone
    // follows a pair, and nothing of that pair may remain.
    CMessageBox box;
    for (const auto& c : cases) {
        box.setStandardButtons(M::StandardButtons(c.bits));
        EXPECT_EQ(shownButtons(box), c.expected) << "bits 0x" << std::hex << c.bits;
        // Unused buttons must be taken out of the button box, not just hidden in it, or they would
        // still be counted here.
        EXPECT_EQ(box.buttonBox()->buttons().size(), int(c.expected.size()));
    }
    // Buttons out of the box have no parent and are still deleted with the box.
    EXPECT_EQ(box.firstButton()->parent(), nullptr);
}

TEST_F(MessageBoxTest, SetButtonTextRenamesOneButtonAndKeepsItsValue)
{
    MyMessageBox box(QStringLiteral("Information"), QStringLiteral("Work is running."),
                     QMessageBox::Ok | QMessageBox::Cancel);
    box.setButtonText(QMessageBox::Ok, QStringLiteral("Exit"));
    // A caption is set only for a mask that names a single button. The combined mask and the 0
    // below leave the captions as they are, as the checks on Exit and Cancel show.
    box.setButtonText(QMessageBox::Ok | QMessageBox::Cancel, QStringLiteral("Both"));
    box.setButtonText(0, QStringLiteral("None"));
    EXPECT_EQ(box.firstButton()->text(), QStringLiteral("Exit"));
    // Cancel sits in the third slot even when only two buttons show; the second slot stays unused.
    EXPECT_EQ(box.thirdButton()->text(), QStringLiteral("Cancel"));
    const int answer = execWith(box, [&box](CMsgFrame*) { box.firstButton()->click(); });
    EXPECT_EQ(answer, QMessageBox::Ok);
}

TEST_F(MessageBoxTest, AnswersThroughTheMessageFrame)
{
    QWidget parent;
    MyMessageBox box(QStringLiteral("Title"), QStringLiteral("Question?"),
                     QMessageBox::Yes | QMessageBox::No, &parent, Qt::FramelessWindowHint);

    EXPECT_EQ(execWith(box, [&box](CMsgFrame* frame) {
                  // The frame is the modal window, not the box, which is only a child inside it
                  // during exec.
                  EXPECT_EQ(QApplication::activeModalWidget(), frame);
                  EXPECT_EQ(frame->windowModality(), Qt::ApplicationModal);
                  EXPECT_EQ(frame->frameTypes(), CAbstractFrame::FrameTypes(CAbstractFrame::CloseHint));
                  QTest::mouseClick(box.secondButton(), Qt::LeftButton);
              }),
              QMessageBox::No);
    EXPECT_EQ(box.parentWidget(), &parent);   // the frame handed it back

    // Closing the frame from its title bar answers Cancel, though no Cancel button shows;
    // the box runs again in a new frame.
    EXPECT_EQ(execWith(box, [&box](CMsgFrame* frame) {
                  // Changing a widget's parent hides it, and by now the box has been handed back
                  // and moved into a second frame. It and its buttons must be shown again for each
                  // run.
                  EXPECT_TRUE(box.isVisible());
                  EXPECT_TRUE(box.firstButton()->isVisible());
                  frame->titleBar()->closeButton()->click();
              }),
              QMessageBox::Cancel);
    EXPECT_EQ(box.parentWidget(), &parent);

    // Escape on the box closes the frame like its close button.
    EXPECT_EQ(execWith(box, [&box](CMsgFrame*) { QTest::keyClick(&box, Qt::Key_Escape); }),
              QMessageBox::Cancel);

    // After two runs that ended in Cancel, a click must give its own value and not a result left
    // from before.
    EXPECT_EQ(execWith(box, [&box](CMsgFrame*) { box.firstButton()->click(); }), QMessageBox::Yes);
}

// With no button to click, closing the frame is the way out, and it gives Cancel as it does for
// boxes that have buttons.
TEST_F(MessageBoxTest, ABoxWithoutButtonsEndsOnlyByClosingItsFrame)
{
    MyMessageBox box;
    EXPECT_TRUE(shownButtons(box).empty());
    EXPECT_EQ(execWith(box, [](CMsgFrame* frame) { frame->close(); }), QMessageBox::Cancel);
}

TEST_F(MessageBoxTest, CloseSlotAnswersCancelForSendersThatAreNoButtons)
{
    CMessageBox box;
    // Called directly and not through a signal, the slot has no sender at all. That must count as
    // Cancel too, without exec ever having run.
    box.CloseSlot();
    EXPECT_EQ(box.result(), QMessageBox::Cancel);
}

TEST_F(MessageBoxTest, InputLineShowsWithItsLabelAndTrimsTheText)
{
    MyMessageBox box(QStringLiteral("Rename"), QStringLiteral("New name:"), QStringLiteral("Name"),
                     QMessageBox::Ok);
    // The box is never shown in this test, so isHidden is asked: it tells whether the widget was
    // left out, whatever the state of its parent.
    EXPECT_FALSE(box.inputLabel()->isHidden());
    EXPECT_FALSE(box.lineEdit()->isHidden());
    // Blanks and the tab go at both ends, while the blank inside the name stays. Text of blanks
    // alone comes back empty, so a caller can test for emptiness.
    box.lineEdit()->setText(QStringLiteral("  holiday 2024 \t"));
    EXPECT_EQ(box.inputText(), QStringLiteral("holiday 2024"));
    box.lineEdit()->setText(QStringLiteral("   "));
    EXPECT_EQ(box.inputText(), QString());
    // The label governs the whole input row: without a label text the line edit is hidden as well.
    box.setInputLabel(QString());
    EXPECT_TRUE(box.inputLabel()->isHidden());
    EXPECT_TRUE(box.lineEdit()->isHidden());
    EXPECT_TRUE(box.noteLabel()->isHidden());
}

// Stands in for the desktop's browser and mail program. QDesktopServices calls the handler by its
// slot name, so the class needs Q_OBJECT and the moc include at the end.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(MessageBoxTest, LinksToBareMailAddressesOpenAsMailto)
{
    // Handlers are registered per scheme. The empty one catches the last address, free text that
    // parses to a URL without a scheme.
    UrlRecorder recorder;
    for (const char* scheme : {"mailto", "http", "https", ""})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    CMessageBox box;
    // Only a text that is a mail address from end to end gets the mailto prefix. An address inside
    // a sentence, as in the fourth call, is passed on unchanged.
    box.OpenUrl(QStringLiteral("support@example.invalid"));
    box.OpenUrl(QStringLiteral("first.last+tag@mail.example.invalid"));
    box.OpenUrl(QStringLiteral("https://example.invalid/help"));
    box.OpenUrl(QStringLiteral("write to support@example.invalid today"));
    // Handlers are global to the process and point at the local recorder, so they are removed
    // before the first assertion that could leave the function early.
    for (const char* scheme : {"mailto", "http", "https", ""})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    ASSERT_EQ(recorder.urls.size(), 4);
    EXPECT_EQ(recorder.urls[0], QUrl(QStringLiteral("mailto:support@example.invalid")));
    EXPECT_EQ(recorder.urls[1], QUrl(QStringLiteral("mailto:first.last+tag@mail.example.invalid")));
    EXPECT_EQ(recorder.urls[2], QUrl(QStringLiteral("https://example.invalid/help")));
    EXPECT_EQ(recorder.urls[3], QUrl(QStringLiteral("write to support@example.invalid today")));
}

// ---- sizing from the text ----

struct Measured {
    QSize frame;
    QSize label;
    Qt::Alignment alignment;
    int minimumFrameHeight;   // what the box's own layout needs, with title bar and ring
};

// Opens the box, reads its sizes while the frame is laid out, then closes it. Each call is a
// complete run of exec, whose answer is not needed.
Measured measure(CMessageBox& box)
{
    Measured m;
    execWith(box, [&box, &m](CMsgFrame* frame) {
        m.frame = frame->size();
        m.label = box.textLabel()->size();
        m.alignment = box.textLabel()->alignment();
        // The frame's height less the box's is what title bar and ring take. If the layout needs
        // 90 and the frame is 20 higher than the box, the result is 110.
        m.minimumFrameHeight = box.minimumSizeHint().height() + frame->height() - box.height();
        frame->close();
    });
    return m;
}

TEST_F(MessageBoxTest, OneLineTextWithoutTitle)
{
    MyMessageBox box(QString(), QStringLiteral("Done."), QMessageBox::Ok);
    const int lh = QFontMetrics(box.textLabel()->font()).height();
    const Measured m = measure(box);
    // 100 + lh is asked for; the frame never clips the box's own rows to get it.
    EXPECT_EQ(m.frame, QSize(360, qMax(100 + lh, m.minimumFrameHeight)));
    EXPECT_EQ(m.label, QSize(320, lh));
    EXPECT_EQ(m.alignment, Qt::AlignCenter);
}

TEST_F(MessageBoxTest, LongTextWrapsIntoCountedLines)
{
    // The box is made without text, so that its label's own font can be measured before a text of
    // the wanted width is built.
    MyMessageBox box(QStringLiteral("Title"), QString(), QMessageBox::Ok);
    const QFontMetrics fm(box.textLabel()->font());
    QString text;
    while (fm.horizontalAdvance(text) < 480)   // about 1.5 label widths
        text += QStringLiteral("word ");
    box.setText(text);
    const int lh = fm.height();
    const Measured m = measure(box);
    // Between one and two label widths of 320 make two lines, each counted as line height plus 4.
    // With a line height of 16 the label is 40 high and the frame 160 + 40 = 200.
    EXPECT_EQ(m.label, QSize(320, 2 * (lh + 4)));
    EXPECT_EQ(m.frame, QSize(360, 160 + 2 * (lh + 4)));
}

TEST_F(MessageBoxTest, TextExactlyAsWideAsTheLabelFits)
{
    MyMessageBox box(QStringLiteral("Title"), QString(), QMessageBox::Ok);
    const QFontMetrics fm(box.textLabel()->font());
    QString text;
    // Adds the narrow letter until one more would pass 320, so the text ends on the limit or just
    // below it.
    while (fm.horizontalAdvance(text + QLatin1Char('i')) <= 320)
        text += QLatin1Char('i');
    const int pad = 320 - fm.horizontalAdvance(text);
    ASSERT_GE(pad, 0);
    box.setText(text);
    const Measured m = measure(box);
    const int lh = fm.height();
    // At the limit the text must still count as one line, which has the plain line height without
    // the extra 4.
    EXPECT_EQ(m.label.height(), lh);
    EXPECT_EQ(m.frame.height(), 160 + lh);
}

TEST_F(MessageBoxTest, LineBreaksAreMeasuredAsOneLongLine)
{
    MyMessageBox box(QStringLiteral("Title"), QStringLiteral("a\nb\nc"), QMessageBox::Ok);
    const int lh = QFontMetrics(box.textLabel()->font()).height();
    const Measured m = measure(box);
    EXPECT_EQ(m.label.height(), lh);   // short as one line: no height for the breaks
}

// ---- the application message box ----

TEST_F(MessageBoxTest, ApplicationBoxAnswersAndStylesItsFrame)
{
    QWidget mainWidget;
    KQMessageBox box(QStringLiteral("Duplicate file"), QStringLiteral("Replace it?"),
                     QMessageBox::Ok | QMessageBox::Cancel, &mainWidget, false, Qt::FramelessWindowHint);
    box.setButtonText(QMessageBox::Ok, QStringLiteral("Replace"));
    box.setButtonText(QMessageBox::Cancel, QStringLiteral("Skip"));
    EXPECT_EQ(box.titleLabel()->text(), QStringLiteral("Duplicate file"));
    EXPECT_EQ(box.checkBox(), nullptr);
    // The box was made without a check box, so this call has nothing to label and must simply do
    // nothing.
    box.setCheckBoxText(QStringLiteral("ignored"));

    const int answer = execWith(box, [&box](CMsgFrame* frame) {
        EXPECT_EQ(frame->property(STYLE_KEY).toString(), QStringLiteral("KQMSG_WIDGET"));
        EXPECT_EQ(frame->titleBar()->backgroundWidget()->objectName(), QStringLiteral("KQMessageBox"));
        EXPECT_EQ(box.thirdButton()->text(), QStringLiteral("Skip"));
        box.thirdButton()->click();
    });
    EXPECT_EQ(answer, QMessageBox::Cancel);

    KQMessageBox question(QStringLiteral("Duplicate file"), QStringLiteral("Same name"),
                          QMessageBox::Yes | QMessageBox::No, &mainWidget);
    EXPECT_EQ(execWith(question, [](CMsgFrame* frame) { frame->titleBar()->closeButton()->click(); }),
              QMessageBox::Cancel);
    EXPECT_EQ(execWith(question, [&question](CMsgFrame*) { question.firstButton()->click(); }),
              QMessageBox::Yes);
}

// A window names its progress bar: a box whose edge would cross it opens below it, or above
// it where the window has no room below; a box clear of it, or with it hidden, stays centred.
TEST_F(MessageBoxTest, ABoxNeverCutsThroughTheBarItsWindowNames)
{
    enum Where { Centred, Below, Above };
    const struct {
        // The box is centred on its window and, at a line height of 16, 156 high. In a 600 window
        // it spans about 222 to 377 and its top edge meets the bar at 210 to 229. In a 360 window
        // it spans about 102 to 257 and meets the bar at 245 to 264; the 95 left below are too
        // few, so it goes above.
        int windowHeight, barTop;
        bool barShown;
        Where where;
    } cases[] = {
        {600, 210, true, Below},   // the centred box's top edge would cross the bar
        {360, 245, true, Above},   // its bottom edge would, with no room below
        {600, 210, false, Centred},
        {600, 40, true, Centred},   // far above the box
    };
    for (const auto& c : cases) {
        QWidget window;
        window.setGeometry(100, 100, 700, c.windowHeight);
        auto* bar = new QWidget(&window);
        bar->setGeometry(215, c.barTop, 270, 20);
        bar->setVisible(c.barShown);
        // The bar has to be named before the box opens, because the box takes its place when its
        // frame is shown.
        CMessageBox::keepClearOf(&window, bar);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        KQMessageBox box(QStringLiteral("Duplicate file"), QStringLiteral("3 picture(s) with the same name"),
                         QMessageBox::Yes | QMessageBox::No, &window, false, Qt::FramelessWindowHint);
        QRect shown;
        execWith(box, [&](CMsgFrame* frame) {
            shown = frame->geometry();
            frame->close();
        });
        // The frame's geometry is in screen coordinates, so the bar and the window are mapped to
        // the screen before they are compared with it.
        const QRect keep(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        const QRect all(window.mapToGlobal(QPoint(0, 0)), window.size());
        // The box gives way only up or down; its horizontal centre stays the window's. The
        // vertical check allows one pixel, since the frame's height may be odd and the halves then
        // round.
        EXPECT_EQ(shown.center().x(), all.center().x()) << c.barTop;
        if (c.where == Centred)
            EXPECT_LE(qAbs(shown.center().y() - all.center().y()), 1) << c.barTop;
        else if (c.where == Below)
            EXPECT_GT(shown.top(), keep.bottom()) << c.barTop;
        else
            EXPECT_LT(shown.bottom(), keep.top()) << c.barTop;
        EXPECT_TRUE(all.contains(shown)) << c.barTop;
    }
}

struct KqMeasured {
    QSize frame;
    int labelMinimum;
    int minimumFrameHeight;
    int wrappedHeight;   // what the label's text needs at its width
};

KqMeasured measure(KQMessageBox& box)
{
    KqMeasured m;
    execWith(box, [&box, &m](CMsgFrame* frame) {
        m.frame = frame->size();
        m.labelMinimum = box.textLabel()->minimumHeight();
        m.minimumFrameHeight = box.minimumSizeHint().height() + frame->height() - box.height();
        // The height for the text depends on the label's width, which is final only after layout,
        // so it is read while the frame is open.
        m.wrappedHeight = box.textLabel()->heightForWidth(box.textLabel()->width());
        frame->close();
    });
    return m;
}

TEST_F(MessageBoxTest, ApplicationBoxHeights)
{
    KQMessageBox titled(QStringLiteral("Information"), QStringLiteral("Done."), QMessageBox::Ok);
    const QFontMetrics fm(titled.textLabel()->font());
    const int lh = fm.height();
    KqMeasured m = measure(titled);
    EXPECT_EQ(m.frame, QSize(360, 140 + lh));
    EXPECT_EQ(m.labelMinimum, lh);

    KQMessageBox untitled(QString(), QStringLiteral("Done."), QMessageBox::Ok);
    m = measure(untitled);
    EXPECT_EQ(m.frame, QSize(360, qMax(100 + lh, m.minimumFrameHeight)));
    // The room for the title must really be gone. The line above would also accept a tall layout
    // minimum, so this one bounds the height from the other side.
    EXPECT_LT(m.frame.height(), 140 + lh);
}

TEST_F(MessageBoxTest, ApplicationBoxAllowsForLineBreaks)
{
    KQMessageBox probe(QStringLiteral("T"), QString(), QMessageBox::Ok);
    const QFontMetrics fm(probe.textLabel()->font());
    const int lh = fm.height();
    QString half;
    // Builds a text just under 160 wide, half a label, in steps of two letters so that it can be
    // split in the middle.
    while (fm.horizontalAdvance(half + QStringLiteral("ab")) < 160)
        half += QStringLiteral("ab");
    const int textWidth = fm.horizontalAdvance(half);
    ASSERT_LT(textWidth, 320);

    // Lines counted for a text of width tw plus n label widths.
    auto expectedLines = [](int tw, int extra) {
        // Full label widths are counted, plus one for a remainder. A text of 150 with no extra
        // gives 1; with one extra it is 470, one full width and a rest of 150, so 2.
        const int total = tw + extra * 320;
        return total > 320 ? total / 320 + (total % 320 ? 1 : 0) : 1;
    };
    // In the rows with breaks, 1, 2 and 3 breaks add 1, 1 and 2 label widths: half the breaks,
    // rounded up.
    const struct {
        QString text;
        int extraWidths;
        int shownLines;
    } cases[] = {
        {half, 0, 1},
        {half.left(half.size() / 2) + QStringLiteral("\n") + half.mid(half.size() / 2), 1, 2},
        {QStringLiteral("a\nb\nc"), 1, 3},
        {QStringLiteral("a\nb\nc\nd"), 2, 4},
    };
    for (const auto& c : cases) {
        KQMessageBox box(QStringLiteral("T"), c.text, QMessageBox::Ok);
        // The count can fall short of the real lines. Three short lines come to a little over 320,
        // so 2 are counted; at a line height of 16 that is 40, while three lines need 48, and the
        // larger height is expected.
        const int lines = expectedLines(fm.horizontalAdvance(c.text), c.extraWidths);
        const KqMeasured m = measure(box);
        // The counted lines, or more where the text's own lines need it: every line shows.
        const int labelHeight = qMax(lines > 1 ? lines * (lh + 4) : lh, m.wrappedHeight);
        EXPECT_GE(m.labelMinimum, m.wrappedHeight) << c.text.toStdString();
        // Makes sure the label really breaks the text: four lines must need more than three line
        // heights.
        EXPECT_GT(m.wrappedHeight, (c.shownLines - 1) * lh) << c.text.toStdString();
        EXPECT_EQ(m.labelMinimum, labelHeight) << c.text.toStdString();
        EXPECT_EQ(m.frame.height(), 140 + labelHeight) << c.text.toStdString();
    }
    // One break in a half-width text counts as 1.5 label widths: two lines.
    EXPECT_EQ(expectedLines(textWidth, 1), 2);
}

class TipsTest : public MessageBoxTest {
protected:
    void SetUp() override
    {
        MessageBoxTest::SetUp();
        // Set before MyConfig is created, so that a configuration placed by APPDATA lands in the
        // scratch directory and not in the user's own.
        qputenv("APPDATA", QByteArray::fromStdString(scratch.path()));
        config = new MyConfig;
        g_config = config;
    }
    void TearDown() override
    {
        // The global pointer is cleared before the object is deleted, so nothing can reach a dead
        // configuration through it.
        g_config = nullptr;
        delete config;
        qunsetenv("APPDATA");
    }
    // A member of the fixture, so the directory exists before SetUp and lasts until after
    // TearDown.
    testsupport::ScratchDir scratch{"kqtips"};
    MyConfig* config = nullptr;
};

TEST_F(TipsTest, OnlyTheDuplicateNameBoxRemembersTheCheckBox)
{
    // Same title as the second box but no object name: ticking its check box must leave the
    // setting alone.
    KQMessageBox other(QStringLiteral("Duplicate file"), QStringLiteral("x"), QMessageBox::Ok, nullptr, true);
    ASSERT_NE(other.checkBox(), nullptr);
    other.checkBox()->setChecked(true);
    EXPECT_TRUE(config->showTips());

    KQMessageBox named(QStringLiteral("Duplicate file"), QStringLiteral("x"),
                       QMessageBox::Yes | QMessageBox::No, nullptr, true);
    // The object name, not the title, makes the choice count. It is set after construction, so the
    // box cannot settle the matter in its constructor.
    named.setObjectName(QStringLiteral("Duplicate name"));
    named.setCheckBoxText(QStringLiteral("Do not ask again"));
    EXPECT_EQ(named.checkBox()->text(), QStringLiteral("Do not ask again"));
    // The meaning is reversed: a ticked box turns the tips off, and clearing it turns them on
    // again.
    named.checkBox()->setChecked(true);
    EXPECT_FALSE(config->showTips());
    named.checkBox()->setChecked(false);
    EXPECT_TRUE(config->showTips());
}

TEST_F(TipsTest, CheckBoxSitsBelowTheButtons)
{
    KQMessageBox box(QStringLiteral("Duplicate file"), QStringLiteral("Same name"),
                     QMessageBox::Yes | QMessageBox::No, nullptr, true);
    QRect buttons, check;
    execWith(box, [&](CMsgFrame* frame) {
        // Both rectangles are mapped to the box, so they compare whatever widgets lie between, and
        // they are taken while the layout is valid.
        buttons = QRect(box.buttonBox()->mapTo(&box, QPoint(0, 0)), box.buttonBox()->size());
        check = QRect(box.checkBox()->mapTo(&box, QPoint(0, 0)), box.checkBox()->size());
        frame->close();
    });
    EXPECT_GT(check.top(), buttons.bottom());
    EXPECT_EQ(check.height(), 15);
}

TEST_F(MessageBoxTest, CustomFrameCarriesItsSelectors)
{
    QWidget view;
    view.setFixedSize(100, 60);
    CustomFrame frame(&view, nullptr, CAbstractFrame::CloseHint);
    EXPECT_EQ(frame.property(STYLE_KEY).toString(), QStringLiteral("CustomFrame"));
    EXPECT_EQ(frame.titleBar()->backgroundWidget()->objectName(), QStringLiteral("CustomFrame"));
    // The view lives on the stack and the frame is destroyed before it. A frame deletes its
    // children, so the view must be taken out first.
    view.setParent(nullptr);
}

}  // namespace

#include "MessageBoxTest.moc"
