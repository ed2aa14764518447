// Pictures of every skinned control in every state, of frames and of message boxes, saved
// under the build folder ("screenshots/") for a person to look at.
#include "gui/controls/CComBobox.h"
#include "gui/controls/CPushButton.h"
#include "gui/controls/ChaterSlider.h"
#include "gui/controls/MyToolButton.h"
#include "gui/controls/PushButton.h"
#include "gui/frame/CCommonFrame.h"
#include "gui/frame/CMessageBox.h"
#include "gui/frame/CMsgFrame.h"
#include "gui/frame/TitleBar.h"
#include "gui/frame/SkinForTests.h"
#include "gui/views/KQMessageBox.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts widgets into a chosen state, grabs them and writes the pictures as PNG files. The control
// tests build a fresh widget for each state, collect captioned grabs in a list and save that list
// as one sheet; frames are shown and shot directly, and message boxes are shot from a timer while
// their exec() blocks. The tests share the skin manager's current part, so a part has to be chosen
// before an icon is loaded from it. The checks cover little more than that images were found and
// files written; judging the look is left to the viewer.
enum class State { Normal, Hover, Pressed, Disabled, Checked };
// The button tests walk this array, so its order is the order of the cells on a sheet, and a new
// enumerator gets no picture until it is added here and to stateName().
const State kAllStates[] = {State::Normal, State::Hover, State::Pressed, State::Disabled, State::Checked};

// Returns string literals, so the pointer stays valid however long a caller keeps it. The text
// becomes the caption of a cell.
const char* stateName(State s)
{
    switch (s) {
    case State::Normal: return "normal";
    case State::Hover: return "hover";
    case State::Pressed: return "pressed";
    case State::Disabled: return "disabled";
    case State::Checked: return "checked";
    }
    return "";
}

// Fakes a pointer over the widget in three ways, since a paint routine may consult the widget
// attribute, the real cursor position or its own mouse handler. The point is the centre by integer
// division, (16, 14) for a 32 x 28 button, so the widget must have its final size first.
void hover(QWidget& w)
{
    // This is the flag behind underMouse(), from which Qt's style options take their mouse-over
    // state. No enter event arrives here to set it.
    w.setAttribute(Qt::WA_UnderMouse, true);
    const QPointF at(w.width() / 2, w.height() / 2);
    QCursor::setPos(w.mapToGlobal(at.toPoint()));   // a button looks where the pointer is
    // A move with no button held, delivered by sendEvent(), so the widget has handled it before
    // this function returns and the grab can follow at once.
    QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

// Expects a newly built button: an earlier hover or checked state is not undone here. Size and
// icon should be set before, because hover() works from the size.
void putInState(QAbstractButton& b, State s)
{
    if (s == State::Hover)
        hover(b);
    if (s == State::Checked) {
        // setChecked() has no effect on a button that is not checkable, so this has to come first.
        b.setCheckable(true);
        b.setChecked(true);
    }
    // These two run for every state. Hover and Checked therefore also end up not down and enabled,
    // and only Pressed and Disabled differ.
    b.setDown(s == State::Pressed);
    b.setEnabled(s != State::Disabled);
}

// Pictures side by side on the window colour, each with its caption below.
QImage sheet(const QList<QPair<QString, QPixmap>>& cells)
{
    // Five 32 x 28 buttons give a width of 12 + 5 * (84 + 12) = 492 and a height of 28 + 18 + 2 *
    // 12 = 70.
    const int pad = 12, caption = 18;
    int w = pad, h = 0;
    for (const auto& c : cells) {
        // A cell is at least 84 wide, so a caption has room below a picture that is much narrower
        // than its text.
        w += qMax(c.second.width(), 84) + pad;
        h = qMax(h, c.second.height());
    }
    // An empty list still makes a 12 x 42 image, which saves without error. A sheet without cells
    // would therefore not show up as a failure.
    QImage out(w, h + caption + 2 * pad, QImage::Format_ARGB32);
    out.fill(QColor(30, 34, 40));
    QPainter p(&out);
    p.setPen(QColor(200, 205, 212));
    int x = pad;
    for (const auto& c : cells) {
        // Has to be the same width rule as in the measuring loop above, or the cells run past the
        // right edge of the image.
        const int cw = qMax(c.second.width(), 84);
        // Centred across the cell but aligned at the top: a 32-wide picture starts 26 pixels into
        // its 84-wide cell.
        p.drawPixmap(x + (cw - c.second.width()) / 2, pad, c.second);
        // Placed below the tallest picture, not below its own, so that all captions share one
        // line.
        p.drawText(QRect(x, pad + h + 2, cw, caption), Qt::AlignCenter, c.first);
        x += cw + pad;
    }
    return out;
}

// True only when the image was written and the file on disk has content. The name is appended
// directly to the folder, so the folder string must end in a separator.
bool saveSheet(const QList<QPair<QString, QPixmap>>& cells, const QString& name)
{
    const QString path = guitest::screenshotDir() + name + QStringLiteral(".png");
    return sheet(cells).save(path, "PNG") && QFileInfo(path).size() > 0;
}

class Screenshots : public ::testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running, so no control is drawn without
    // its skin.
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

// Makes eleven sheets of five cells, one sheet for each icon. The part and the icon name form a
// pair, as the name is looked up in the part chosen last.
TEST_F(Screenshots, SkinnedButtonsInEveryState)
{
    const struct {
        const char* part;
        const char* name;
    } images[] = {
        {"Common", "min"},    {"Common", "max"},  {"Common", "restore"},  {"Common", "exit"},
        {"Common", "setting"}, {"title", "settings"}, {"title", "help"},  {"title", "feedback"},
        {"title", "nvidia"},  {"title", "amd"},   {"title", "intel"},
    };
    for (const auto& image : images) {
        QList<QPair<QString, QPixmap>> cells;
        for (State s : kAllStates) {
            // Must precede changeIcon(), because the part is state of the shared skin manager and
            // not of the button.
            SkinManager::instance()->ChangePart(QString::fromLatin1(image.part));
            MyButton button;
            button.setProperty(STYLE_KEY, "CLOSE_BTN");   // the title bar's transparent look
            button.setFixedSize(32, 28);
            button.changeIcon(QString::fromLatin1(image.name));
            // Stops the test, naming the icon, when no state images were loaded. Without this the
            // sheet would be saved with bare buttons and still pass.
            ASSERT_FALSE(button.stateImages().isEmpty()) << image.name;
            putInState(button, s);
            cells.append({QString::fromLatin1(stateName(s)), button.grab()});
        }
        // The part belongs in the file name, for example "button_Common_min", so that equal icon
        // names from two parts could not overwrite each other.
        EXPECT_TRUE(saveSheet(cells, QStringLiteral("button_%1_%2").arg(QLatin1String(image.part),
                                                                          QLatin1String(image.name))));
    }
}

// Each turn of the loop builds four kinds of button in one state and adds one cell to each of four
// lists. The sheets can be saved only after the loop, when every list holds its five cells.
TEST_F(Screenshots, TextButtonsInEveryState)
{
    QList<QPair<QString, QPixmap>> attachment, blueGreen, plain, tool;
    for (State s : kAllStates) {
        // Needed on every turn and not just once, since the tool button further down leaves the
        // shared part at "Common".
        SkinManager::instance()->ChangePart(QStringLiteral("Popup"));
        MyButton attach;
        attach.resize(170, 32);
        attach.setButtonType(IconBesideText);
        attach.setIconMargin(6);
        attach.setTextMargin(6);
        attach.setText(QStringLiteral("Add an attachment"));
        attach.changeIcon(QStringLiteral("Attachment"));
        // The view that uses it gives it a flat look; the skinned paint does the rest.
        attach.setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
        putInState(attach, s);
        attachment.append({QString::fromLatin1(stateName(s)), attach.grab()});

        QPushButton message(QStringLiteral("Replace"));
        // This is a stock QPushButton without state images; the style property is what marks it
        // for the look of a message box button.
        message.setProperty(STYLE_KEY, "BLUE_GREEN_BTN");
        message.resize(100, 30);
        putInState(message, s);
        blueGreen.append({QString::fromLatin1(stateName(s)), message.grab()});

        PushButton push;
        push.setText(QStringLiteral("Plain"));
        push.resize(100, 30);
        putInState(push, s);
        plain.append({QString::fromLatin1(stateName(s)), push.grab()});

        SkinManager::instance()->ChangePart(QStringLiteral("Common"));
        MyToolButton toolButton;
        toolButton.changeIcon(QStringLiteral("setting"));
        toolButton.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toolButton.setText(QStringLiteral("Settings"));
        toolButton.resize(120, 36);
        toolButton.setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
        putInState(toolButton, s);
        tool.append({QString::fromLatin1(stateName(s)), toolButton.grab()});
    }
    EXPECT_TRUE(saveSheet(attachment, QStringLiteral("button_Popup_Attachment")));
    EXPECT_TRUE(saveSheet(blueGreen, QStringLiteral("button_message_box")));
    EXPECT_TRUE(saveSheet(plain, QStringLiteral("button_plain")));
    EXPECT_TRUE(saveSheet(tool, QStringLiteral("toolbutton_setting")));
}

// Draws a small downward chevron from (1.5, 5) through its tip at (5.5, 9) to (9.5, 5), centred
// across the 11-pixel width.
QPixmap arrowPixmap()
{
    QPixmap arrow(11, 14);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn on it.
    arrow.fill(Qt::transparent);
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(31, 181, 163), 2));
    p.drawPolyline(QPolygonF({QPointF(1.5, 5), QPointF(5.5, 9), QPointF(9.5, 5)}));
    return arrow;
}

// Combo boxes and sliders are not QAbstractButtons, so putInState() cannot take them and the
// states are set by hand. Three states give six combo cells, without and with the arrow, and three
// slider cells.
TEST_F(Screenshots, ComboBoxAndSliderInEveryState)
{
    // The combo boxes receive the address of this pixmap, so it is kept outside the loop, where it
    // outlives each of them.
    QPixmap arrow = arrowPixmap();
    QPixmap mark(8, 18);
    mark.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is handed to a slider; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&mark);
        p.fillRect(3, 0, 2, 18, QColor(31, 181, 163));
    }
    QList<QPair<QString, QPixmap>> combos, sliders;
    for (State s : {State::Normal, State::Hover, State::Disabled}) {
        for (bool withArrow : {false, true}) {
            CComBobox box;
            box.setProperty(STYLE_KEY, "OUTPUT_COMBOBOX");
            box.resize(170, 30);
            box.addItems({QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF")});
            if (withArrow)
                box.setArrowPixmap(&arrow);
            if (s == State::Hover)
                hover(box);
            box.setEnabled(s != State::Disabled);
            combos.append({QStringLiteral("%1%2").arg(QLatin1String(stateName(s)),
                                                      withArrow ? QStringLiteral(" + arrow") : QString()),
                           box.grab()});
        }
        ChaterSlider slider(Qt::Horizontal);
        slider.setRange(0, 100);
        // With 60 the handle stands between the marks, 25 and 50 on one side and 75 on the other.
        slider.setValue(60);
        slider.resize(220, 24);
        slider.show();
        slider.setMarkPixmap(mark);
        for (int v : {25, 50, 75})
            slider.addMark(v);
        if (s == State::Hover)
            hover(slider);
        slider.setEnabled(s != State::Disabled);
        // On the window colour of the sheet rather than the bare top-level's background.
        QPixmap shot(slider.size());
        shot.fill(QColor(30, 34, 40));
        // Passing DrawChildren alone leaves out DrawWindowBackground, which the default flags
        // include and which would paint over the colour just filled in.
        slider.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        sliders.append({QString::fromLatin1(stateName(s)), shot});
    }
    EXPECT_TRUE(saveSheet(combos, QStringLiteral("combobox")));
    EXPECT_TRUE(saveSheet(sliders, QStringLiteral("slider")));
}

TEST_F(Screenshots, FramesAndTitleBars)
{
    auto* content = new QWidget;
    content->resize(640, 400);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(QStringLiteral("Window content")), 0, Qt::AlignCenter);
    content->setWindowTitle(QStringLiteral("Lumaris"));
    // All title hints at once, so a single shot shows every optional button and badge together.
    // The frame takes the content as its child.
    CCommonFrame main(content, nullptr,
                      CAbstractFrame::MainFrameHint | CAbstractFrame::ResizableHint |
                          CAbstractFrame::CloseHint | CAbstractFrame::MaximizeHint |
                          CAbstractFrame::MinimizeHint | CAbstractFrame::SettingHint |
                          CAbstractFrame::HelpHint | CAbstractFrame::FeedbackHint |
                          CAbstractFrame::IntelHint | CAbstractFrame::AmdHint | CAbstractFrame::NvidiaHint);
    main.setTitleObjectName(QStringLiteral("mainframe"));
    main.show();
    // Lets pending layout and paint events run, so that the shot shows the settled frame.
    QApplication::processEvents();
    EXPECT_TRUE(guitest::saveShot(&main, QStringLiteral("frame_main_all_title_widgets")));
    // Changes the frame already on screen; the second shot covers the title bar alone, the only
    // part that differs.
    main.setGpuBadgesEnabled(false);
    EXPECT_TRUE(guitest::saveShot(main.titleBar(), QStringLiteral("titlebar_badges_disabled")));

    auto* view = new QWidget;
    // The fixed size of the view decides the size of this dialog, which has no resizable bit.
    view->setFixedSize(420, 260);
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->addWidget(new QLabel(QStringLiteral("About Lumaris")), 0, Qt::AlignCenter);
    view->setWindowTitle(QStringLiteral("About"));
    CCommonFrame dialog(view, nullptr, CAbstractFrame::CloseHint);
    dialog.setProperty(STYLE_KEY, "ABOUT_FRAME");
    dialog.setTitleObjectName(QStringLiteral("aboutFrame"));
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(guitest::saveShot(&dialog, QStringLiteral("frame_dialog")));
}

// The timer is started first because run() blocks in the box's own event loop. After 60 ms the
// timer fires inside that loop, takes the picture and closes the frame, which ends the loop and
// lets run() return. The references stay valid because this function is still waiting at that
// moment.
void shootWhileOpen(CMessageBox& box, const QString& name, const std::function<int()>& run)
{
    QTimer::singleShot(60, &box, [&box, name] {
        // Looked up only when the timer fires: the boxes are built with a null parent and are
        // expected to sit inside a CMsgFrame once they run.
        auto* frame = qobject_cast<CMsgFrame*>(box.parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(guitest::saveShot(frame, name));
        frame->close();
    });
    // Closing the frame counts as Cancel, even for the box that offers nothing but an Ok button.
    EXPECT_EQ(run(), QMessageBox::Cancel);
}

// The four boxes run one after another, since each call returns only when its box has closed.
TEST_F(Screenshots, MessageBoxes)
{
    MyMessageBox input(QStringLiteral("Rename"), QStringLiteral("Give the new preset a name."),
                       QStringLiteral("Name"), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                       nullptr, Qt::FramelessWindowHint);
    shootWhileOpen(input, QStringLiteral("message_box_input"), [&input] { return input.exec(); });

    MyMessageBox link(QStringLiteral("Bug report"),
                      QStringLiteral("The report could not be sent. Write to "
                                     "<a href=\"support@example.invalid\">support@example.invalid</a>."),
                      QMessageBox::Ok, nullptr, Qt::FramelessWindowHint);
    shootWhileOpen(link, QStringLiteral("message_box_link"), [&link] { return link.exec(); });

    KQMessageBox exitBox(QStringLiteral("Information"),
                         QStringLiteral("Photos are still being exported. Do you want to exit anyway?"),
                         QMessageBox::Ok | QMessageBox::Cancel, nullptr, false, Qt::FramelessWindowHint);
    // Changes the label only; the button is still addressed by its standard code, Ok.
    exitBox.setButtonText(QMessageBox::Ok, QStringLiteral("Exit"));
    shootWhileOpen(exitBox, QStringLiteral("kq_message_box"), [&exitBox] { return exitBox.exec(); });

    // The fifth argument is true here and false for the box above; this is the variant shown with
    // a check box, whose text is set below.
    KQMessageBox names(QStringLiteral("Duplicate file"),
                       QStringLiteral("A file of the same name is in the target folder.\nReplace it?"),
                       QMessageBox::Yes | QMessageBox::No, nullptr, true, Qt::FramelessWindowHint);
    names.setObjectName(QStringLiteral("Duplicate name"));
    names.setButtonText(QMessageBox::Yes, QStringLiteral("Replace"));
    names.setButtonText(QMessageBox::No, QStringLiteral("Keep Both"));
    names.setCheckBoxText(QStringLiteral("Do not ask again"));
    shootWhileOpen(names, QStringLiteral("kq_message_box_check_box"), [&names] { return names.exec(); });
}

}  // namespace
