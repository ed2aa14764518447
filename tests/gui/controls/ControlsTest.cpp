// Skinned buttons, combo box and slider: which state image and colour a paint uses, tool
// tips and eliding, margins and layouts, item tool tips and value marks.
#include "gui/controls/CComBobox.h"
#include "gui/controls/CPushButton.h"
#include "gui/controls/ChaterSlider.h"
#include "gui/controls/MyToolButton.h"
#include "gui/controls/PushButton.h"
#include "gui/frame/SkinForTests.h"
#include "support/TestData.h"

#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor kNormal(220, 30, 30), kOn(30, 200, 60), kDown(30, 60, 220), kDisable(128, 128, 128),
    kHover(240, 220, 20), kOther(250, 140, 0), kBadge(255, 0, 255);

// A small atlas of solid cells, so a paint shows which state image it used.
class SolidAtlas : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guitest::loadSkin());
        QImage atlas(6 * 64, 56, QImage::Format_ARGB32);
        const QColor cells[] = {kNormal, kOn, kDown, kDisable, kHover, kOther};
        QPainter p(&atlas);
        for (int i = 0; i < 6; ++i)
            p.fillRect(i * 64, 0, 64, 56, cells[i]);
        p.end();
        const QString png = QString::fromStdString(scratch.file("atlas.png"));
        const QString xml = QString::fromStdString(scratch.file("atlas.xml"));
        ASSERT_TRUE(atlas.save(png));
        QFile f(xml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        auto cell = [](const char* tag, int i) {
            return QStringLiteral("<%1 x=\"%2\" y=\"0\" width=\"64\" height=\"56\"/>").arg(QLatin1String(tag)).arg(i * 64);
        };
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><AllImage><Test>"
                               "<solid>%1%2%3%4%5</solid><noDown>%1%2%4</noDown>"
                               "<NormalHover>%6%5</NormalHover></Test></AllImage>")
                    .arg(cell("Normal", 0), cell("On", 1), cell("Down", 2), cell("Disable", 3),
                         cell("Hover", 4), cell("Normal", 5))
                    .toUtf8());
        f.close();
        SkinManager* skin = SkinManager::instance();
        skin->loadAtlasImage(png);
        skin->loadAtlasDocument(xml);
        skin->ChangePart(QStringLiteral("Test"));
    }
    void TearDown() override
    {
        SkinManager* skin = SkinManager::instance();
        skin->loadAtlasImage(skin->skinFolder() + QStringLiteral("AllImage.png"));
        skin->loadAtlasDocument(skin->skinRootPath() + QStringLiteral("AllImage.xml"));
        skin->ChangePart(QStringLiteral("Common"));
    }
    testsupport::ScratchDir scratch{"atlas"};
};

QColor pixelAt(QWidget* w, const QPoint& p) { return w->grab().toImage().pixelColor(p); }

enum class State { Normal, Hover, Pressed, Checked, Disabled, DisabledPressed };

void putInState(QAbstractButton& b, State s)
{
    // The pointer over the button: what entering and moving over it leave behind.
    b.setAttribute(Qt::WA_UnderMouse, s == State::Hover);
    if (s == State::Hover) {
        const QPointF at(b.width() / 2, b.height() / 2);
        QCursor::setPos(b.mapToGlobal(at.toPoint()));   // a button looks where the pointer is
        QMouseEvent move(QEvent::MouseMove, at, b.mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&b, &move);
    }
    b.setCheckable(s == State::Checked);
    b.setChecked(s == State::Checked);
    b.setDown(s == State::Pressed || s == State::DisabledPressed);
    b.setEnabled(s != State::Disabled && s != State::DisabledPressed);
}

TEST_F(SolidAtlas, PushButtonPaintsTheImageOfItsState)
{
    const struct {
        const char* element;
        State state;
        QColor expected;
    } cases[] = {
        {"solid", State::Normal, kNormal},
        {"solid", State::Hover, kOn},   // "On" is the mouse-over image
        {"solid", State::Pressed, kDown},
        {"solid", State::Checked, kDown},   // toggled on shows "Down", never "On"
        {"solid", State::Disabled, kDisable},
        {"solid", State::DisabledPressed, kDisable},
        {"noDown", State::Pressed, kNormal},
        {"noDown", State::Checked, kNormal},
        {"NormalHover", State::Hover, kOther},   // no "On": the normal image; "Hover" unused
        {"NormalHover", State::Disabled, kOther},
    };
    for (const auto& c : cases) {
        MyButton button;
        button.resize(32, 28);
        button.changeIcon(QString::fromLatin1(c.element));
        putInState(button, c.state);
        EXPECT_EQ(pixelAt(&button, {16, 14}), c.expected) << c.element << " state " << int(c.state);
    }
}

// Shown in a window with the real pointer: the mouse-over image goes when the pointer is
// no longer over the button, also where Qt tells the button nothing (a popup menu holds
// the pointer; the button moves away under a still pointer, as maximise does).
TEST_F(SolidAtlas, TheMouseOverImageGoesWithThePointer)
{
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* button = new MyButton(&window);
    button->setGeometry(20, 20, 32, 28);
    button->changeIcon(QStringLiteral("solid"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto shown = [&] {
        const QPoint at = button->mapTo(&window, QPoint(16, 14));
        return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().pixelColor(at);
    };
    auto pointTo = [&](const QPoint& global) {
        QCursor::setPos(global);
        QCoreApplication::processEvents();
    };
    pointTo(button->mapToGlobal(QPoint(16, 14)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == kOn; }, 5000)) << "no mouse-over image to begin with";

    // A menu pops up beside it and takes the pointer.
    QMenu menu;
    menu.addAction(QStringLiteral("Language"));
    menu.addAction(QStringLiteral("About"));
    menu.popup(window.mapToGlobal(QPoint(120, 60)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    pointTo(menu.mapToGlobal(QPoint(20, 10)));
    menu.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == kNormal; }, 5000))
        << "lit after the menu took the pointer: " << shown().name().toStdString();

    // Back over it, then it moves away from the pointer.
    pointTo(button->mapToGlobal(QPoint(16, 14)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == kOn; }, 5000));
    button->move(200, 120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == kNormal; }, 5000))
        << "lit after it moved from under the pointer: " << shown().name().toStdString();
}

TEST_F(SolidAtlas, ChangeIconUsesTheObjectNameAndKeepsMissingStates)
{
    MyButton button;
    button.setObjectName(QStringLiteral("solid"));
    button.changeIcon();
    EXPECT_EQ(button.stateImages().size(), 5);
    EXPECT_EQ(button.stateImages().value(1).size(), QSize(32, 28));
    button.changeIcon(QStringLiteral("NormalHover"));
    EXPECT_EQ(button.stateImages().value(1).toImage().pixelColor(5, 5), kOther);
    EXPECT_EQ(button.stateImages().value(3).toImage().pixelColor(5, 5), kDown);   // kept
    button.changeIcon(QStringLiteral("missing"));
    EXPECT_EQ(button.stateImages().size(), 5);
}

TEST_F(SolidAtlas, ImagesShrinkIntoSmallButtonsAndCentreInLargeOnes)
{
    MyButton small;
    small.resize(16, 28);
    small.changeIcon(QStringLiteral("solid"));
    const QImage s = small.grab().toImage();
    EXPECT_EQ(s.pixelColor(8, 14), kNormal);
    EXPECT_NE(s.pixelColor(8, 2), kNormal);   // 16 × 14 kept in proportion, centred

    MyButton large;
    large.resize(64, 56);
    large.changeIcon(QStringLiteral("solid"));
    const QImage l = large.grab().toImage();
    EXPECT_EQ(l.pixelColor(32, 28), kNormal);
    EXPECT_EQ(l.pixelColor(17, 15), kNormal);
    EXPECT_NE(l.pixelColor(10, 10), kNormal);   // own size, not stretched
}

TEST_F(SolidAtlas, IconBesideTextPlacesImageTextAndBadge)
{
    MyButton button;
    button.resize(200, 40);
    button.changeIcon(QStringLiteral("solid"));
    button.setButtonType(IconBesideText);
    button.setText(QStringLiteral("Attach"));
    QPixmap badge(11, 14);
    badge.fill(kBadge);
    button.setBadgePixmap(&badge);
    const QImage img = button.grab().toImage();
    // Image centred in (0, 0, 15 + 15 + 32, 40): x 15 to 46.
    EXPECT_EQ(img.pixelColor(16, 20), kNormal);
    EXPECT_EQ(img.pixelColor(45, 20), kNormal);
    EXPECT_NE(img.pixelColor(50, 20), kNormal);
    // Badge: text rectangle left (32 + 15 + 15) minus the text margin, bottom minus 20.
    EXPECT_EQ(img.pixelColor(47 + 5, 39 - 20 + 7), kBadge);
    button.setBadgePixmap(nullptr);
    EXPECT_NE(button.grab().toImage().pixelColor(52, 26), kBadge);
}

TEST(CPushButtonText, ElidingAndToolTipsOnlyForIconBesideText)
{
    ASSERT_TRUE(guitest::loadSkin());
    const QString longText = QStringLiteral("A caption far too long for such a narrow button");
    MyButton beside;
    beside.resize(90, 30);
    beside.setButtonType(IconBesideText);
    beside.setText(longText);
    beside.setToolTip(QStringLiteral("old"));
    beside.grab();
    EXPECT_EQ(beside.toolTip(), longText);
    beside.setText(QStringLiteral("Ok"));
    beside.grab();
    EXPECT_EQ(beside.toolTip(), QString());

    MyButton behind;
    behind.resize(90, 30);
    behind.setText(longText);
    behind.setToolTip(QStringLiteral("caller's"));
    behind.grab();
    EXPECT_EQ(behind.toolTip(), QStringLiteral("caller's"));
    EXPECT_EQ(behind.text(), longText);
}

// Without state images the style still draws the button, and its text comes once, where
// the button's own alignment puts it (at the left here, never also in the middle): a flat
// skin rule lets anything drawn under the button show through.
TEST(CPushButtonText, AButtonWithoutImagesDrawsItsTextOnce)
{
    ASSERT_TRUE(guitest::loadSkin());
    MyButton button;
    button.setStyleSheet(QStringLiteral("MyButton { background: transparent; border: none; color: #eef1f5; }"));
    button.resize(240, 32);
    button.setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ASSERT_TRUE(button.stateImages().isEmpty());
    const QImage blank = button.grab().toImage();
    button.setText(QStringLiteral("Go"));
    const QImage shown = button.grab().toImage();
    ASSERT_EQ(blank.size(), shown.size());
    QRect changed;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != blank.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty()) << "no text at all";
    const int textWidth = button.fontMetrics().horizontalAdvance(button.text());
    EXPECT_GE(changed.left(), button.iconMargin() - 1);
    EXPECT_LE(changed.right(), button.iconMargin() + textWidth + 1) << "a second text further right";
    guitest::saveShot(&button, QStringLiteral("button_without_images"));
}

TEST(CPushButtonText, ColoursFollowThePaletteUntilSet)
{
    ASSERT_TRUE(guitest::loadSkin());
    MyButton button;
    button.resize(80, 30);
    button.setText(QStringLiteral("Go"));
    EXPECT_FALSE(button.property("hovercolor").value<QColor>().isValid());
    button.setProperty("selectcolor", QColor(1, 2, 3));
    button.setProperty("normalcolor", QColor(4, 5, 6));
    button.grab();
    const QPalette pal = button.palette();
    EXPECT_EQ(button.hoverColor(), pal.color(QPalette::WindowText));
    EXPECT_EQ(button.disableColor(), pal.color(QPalette::Disabled, QPalette::WindowText));
    EXPECT_EQ(button.selectColor(), QColor(1, 2, 3));
    EXPECT_EQ(button.normalColor(), QColor(4, 5, 6));   // a set normal colour is kept

    MyButton plain;
    plain.resize(80, 30);
    plain.grab();
    EXPECT_EQ(plain.normalColor(), plain.palette().color(QPalette::WindowText));
}

TEST(CPushButtonText, ButtonTypeZeroAlignsLeftUntilAlignmentIsSetAgain)
{
    ASSERT_TRUE(guitest::loadSkin());
    MyButton button;
    EXPECT_EQ(button.buttonType(), 1);
    EXPECT_EQ(button.textAlignment(), Qt::AlignCenter);
    EXPECT_EQ(button.iconMargin(), 15);
    EXPECT_EQ(button.textMargin(), 15);
    EXPECT_TRUE(button.hasMouseTracking());
    button.setTextAlignment(Qt::AlignRight);
    button.setButtonType(IconBesideText);
    EXPECT_EQ(button.textAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    button.setTextAlignment(Qt::AlignHCenter);
    EXPECT_EQ(button.textAlignment(), Qt::AlignHCenter);
    button.setIconMargin(3);
    button.setTextMargin(4);
    EXPECT_EQ(button.iconMargin(), 3);
    EXPECT_EQ(button.textMargin(), 4);
}

TEST(CPushButtonText, MarginsFollowTheScale)
{
    ASSERT_TRUE(guitest::loadSkin());
    guitest::ScopedScale scale(2880);
    MyButton button;
    EXPECT_EQ(button.iconMargin(), 22);   // 22.5 truncated
}

TEST(PushButtonSlots, EverySlotLeavesTheButtonUnchanged)
{
    ASSERT_TRUE(guitest::loadSkin());
    PushButton button;
    button.resize(90, 30);
    button.setText(QStringLiteral("Plain"));
    const QImage before = button.grab().toImage();
    button.changeIcon(QStringLiteral("setting"));
    button.setButtonType(0);
    button.setTextAlignment(Qt::AlignLeft);
    button.setIconMargin(40);
    button.setTextMargin(40);
    EXPECT_EQ(button.grab().toImage(), before);
    EXPECT_EQ(button.text(), QStringLiteral("Plain"));
}

TEST_F(SolidAtlas, ToolButtonDrawsTheStateImageAsItsIcon)
{
    const struct {
        State state;
        QColor expected;
    } cases[] = {
        {State::Normal, kNormal}, {State::Hover, kOn},          {State::Pressed, kDown},
        {State::Checked, kDown},  {State::Disabled, kDisable},
    };
    for (const auto& c : cases) {
        MyToolButton button;
        button.resize(40, 40);
        button.changeIcon(QStringLiteral("solid"));
        putInState(button, c.state);
        EXPECT_EQ(pixelAt(&button, {20, 20}), c.expected) << int(c.state);
    }
}

TEST_F(SolidAtlas, ToolButtonLimitImageStyleAndEliding)
{
    MyToolButton button;
    button.resize(120, 40);
    button.changeIcon(QStringLiteral("solid"));
    QPixmap limit(19, 22);
    limit.fill(kBadge);
    button.SetLimitPixmap(&limit);
    EXPECT_EQ(pixelAt(&button, {120 - 50 + 9, 9 + 11}), kBadge);
    button.SetLimitPixmap(nullptr);
    EXPECT_NE(pixelAt(&button, {120 - 50 + 9, 9 + 11}), kBadge);

    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(button.storedToolButtonStyle(), Qt::ToolButtonTextOnly);
    const QString longText = QStringLiteral("A tool button text that cannot fit in 120 pixels at all");
    button.setText(longText);
    button.grab();
    EXPECT_EQ(button.toolTip(), longText);
    button.setText(QStringLiteral("Ok"));
    button.grab();
    EXPECT_EQ(button.toolTip(), QString());
}

// ---- combo box ----

TEST(CComBoboxToolTips, OnlyTextsWiderThanTheBoxGetTheirTextAsToolTip)
{
    ASSERT_TRUE(guitest::loadSkin());
    CComBobox box;
    box.resize(120, 26);
    const QString wide = QStringLiteral("A very long item text that is much wider than the box");
    box.addItem(QStringLiteral("JPEG"), 1);
    box.addItem(wide, 2);
    box.addItems({QStringLiteral("PNG"), wide + QStringLiteral(" 2")});
    box.insertItem(1, QIcon(), wide + QStringLiteral(" 3"));
    box.insertItems(0, {wide + QStringLiteral(" 4"), QStringLiteral("TIFF")});
    box.insertItem(99, QStringLiteral("BMP"));   // past the end: appended
    const QStringList texts = {wide + " 4", "TIFF", "JPEG", wide + " 3", wide, "PNG", wide + " 2", "BMP"};
    ASSERT_EQ(box.count(), texts.size());
    for (int i = 0; i < box.count(); ++i) {
        EXPECT_EQ(box.itemText(i), texts[i]);
        const bool tooWide = box.fontMetrics().horizontalAdvance(texts[i]) > 120;
        EXPECT_EQ(box.itemData(i, Qt::ToolTipRole).toString(), tooWide ? texts[i] : QString()) << i;
    }
    EXPECT_EQ(box.itemData(2).toInt(), 1);   // user data stays in the user role
    EXPECT_EQ(box.itemData(4).toInt(), 2);
}

TEST(CComBoboxToolTips, TheRuleUsesTheWidthAtTheTimeOfAdding)
{
    ASSERT_TRUE(guitest::loadSkin());
    CComBobox box;
    box.resize(300, 26);
    box.addItem(QStringLiteral("Medium length item"));
    box.resize(20, 26);
    EXPECT_FALSE(box.itemData(0, Qt::ToolTipRole).isValid());
    box.addItem(QStringLiteral("Short"));
    box.resize(300, 26);
    EXPECT_EQ(box.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Short"));
}

TEST(CComBoboxToolTips, SetItemDataStoresAToolTipOnlyWhenItDoesNotFit)
{
    ASSERT_TRUE(guitest::loadSkin());
    CComBobox box;
    box.resize(100, 26);
    box.addItem(QStringLiteral("A"));
    box.setItemData(0, QStringLiteral("a tool tip far wider than one hundred pixels"), Qt::ToolTipRole);
    box.setItemData(0, QStringLiteral("fits"), Qt::ToolTipRole);
    EXPECT_EQ(box.itemData(0, Qt::ToolTipRole).toString(),
              QStringLiteral("a tool tip far wider than one hundred pixels"));
    box.setItemData(0, 42);
    EXPECT_EQ(box.itemData(0).toInt(), 42);
}

TEST(CComBoboxPaint, WithoutArrowItPaintsLikeAComboBoxWithArrowItAddsIt)
{
    ASSERT_TRUE(guitest::loadSkin());
    CComBobox mine;
    QComboBox plain;
    for (QComboBox* b : {static_cast<QComboBox*>(&mine), &plain}) {
        b->resize(160, 30);
        b->addItem(QStringLiteral("JPEG"));
    }
    {
        // The skin styles plain combo boxes (".QComboBox") and not ours: compare the bare paint.
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        EXPECT_EQ(mine.grab().toImage(), plain.grab().toImage());
        qApp->setStyleSheet(sheet);
    }
    QPixmap arrow(11, 14);
    arrow.fill(kBadge);
    mine.setArrowPixmap(&arrow);
    // x = 160 - 35, y = (30 - 9) / 3.
    EXPECT_EQ(mine.grab().toImage().pixelColor(125 + 5, 7 + 7), kBadge);
}

// ---- slider ----

TEST(ChaterSliderMarks, MarkRectanglesFollowValueAndWidth)
{
    ASSERT_TRUE(guitest::loadSkin());
    ChaterSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(400, 20);
    slider.show();
    slider.addMark(50);
    ASSERT_EQ(slider.marks().size(), 1);
    EXPECT_EQ(slider.marks()[0].rect, QRect(QPoint(196, 0), QPoint(203, 17)));
    slider.resize(200, 20);
    QApplication::processEvents();
    EXPECT_EQ(slider.marks()[0].rect, QRect(QPoint(96, 0), QPoint(103, 17)));

    slider.addMark(20);
    slider.addMark(50);
    slider.removeMark(50);
    ASSERT_EQ(slider.marks().size(), 1);
    EXPECT_EQ(slider.marks()[0].value, 20);
    slider.clearMarks();
    EXPECT_TRUE(slider.marks().isEmpty());
}

TEST(ChaterSliderMarks, OutOfRangeValuesAndAZeroMaximumStayOnTheSlider)
{
    EXPECT_EQ(ChaterSlider::markRect(0, 0, 0, 300).x(), -4);
    EXPECT_EQ(ChaterSlider::markRect(150, 0, 100, 300).x(), 296);
    EXPECT_EQ(ChaterSlider::markRect(-20, 0, 100, 300).x(), -4);
    EXPECT_EQ(ChaterSlider::markRect(25, 10, 100, 300).x(), 71);   // the minimum does not enter
}

TEST(ChaterSliderMarks, MarksAppearOnceAnImageIsSet)
{
    ASSERT_TRUE(guitest::loadSkin());
    ChaterSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(400, 24);
    slider.show();
    slider.addMark(25);
    const QPoint inside(100, 9);
    EXPECT_NE(slider.grab().toImage().pixelColor(inside), kBadge);
    QPixmap mark(8, 18);
    mark.fill(kBadge);
    slider.setMarkPixmap(mark);
    EXPECT_EQ(slider.grab().toImage().pixelColor(inside), kBadge);
}

}  // namespace
