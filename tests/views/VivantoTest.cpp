// The enhancement view: fitting pictures, the slider end to end, the feature-button rule,
// the mask and its loading band, the hover hint, the panes and the spinner.
#include "ViewsTestSupport.h"

#include "gui/frame/CCommonFrame.h"
#include "views/vivanto/Loading.h"
#include "views/vivanto/MySlider.h"
#include "views/vivanto/PreviewPanes.h"
#include "views/vivanto/Vivanto.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Tests run from pure arithmetic up to a rendered window: fitPicture is checked with a table of
// numbers, then MySlider and the panes are driven alone, then a whole Vivanto is loaded, masked
// and grabbed. Two things outlive a single widget, the pinned display scale and the preview cache
// folder, so both are set before the widgets that depend on them are built and put back
// afterwards. Small pictures are written into temporary folders, go through loadImage or the
// panes, and are checked by size and by single pixels. Where pictures are made on other threads, a
// test has to turn the event loop before it looks at the result.
struct FitCase {
    const char* name;
    QSize picture;
    QSize available;
    double scale;
    QSize container, view;
    int slider;
};

// The fixture holds no state, because fitPicture is called without a view; each row of the table
// becomes a test of its own.
class VivantoFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(VivantoFit, PictureFitsWithoutCropping)
{
    const FitCase c = GetParam();
    const Vivanto::Fit fit = Vivanto::fitPicture(c.picture, c.available, c.scale);
    EXPECT_EQ(fit.container, c.container);
    EXPECT_EQ(fit.view, c.view);
    EXPECT_EQ(fit.sliderWidth, c.slider);
    // An empty picture would give 0/0 here, and NaN fails the comparison, so the ratio is checked
    // for real pictures only. The tolerance of 0.01 leaves room for rounding to whole pixels.
    if (!c.picture.isEmpty()) {
        // Proportions kept to the pixel.
        EXPECT_NEAR(double(fit.container.width()) / fit.container.height(),
                    double(c.picture.width()) / c.picture.height(), 0.01);
        // The whole view has to fit, not just the picture: the margins and the rows of controls
        // count too.
        EXPECT_LE(fit.view.width(), c.available.width());
        EXPECT_LE(fit.view.height(), c.available.height());
    }
}

// At scale 1.0 the view is 40 wider and 140 higher than the picture, so 1880 x 900 is the most
// this area could ever leave for one.
const QSize kScreen(1920, 1040);

// In these rows the view adds 40 x 140 times the scale to the picture, and the slider is the
// picture's width less 130 times the scale, at most 500 times the scale and at least 0. Panorama:
// 1920 - 40 = 1880 wide, a quarter of that is 470 high, and the slider stops at 500. Narrow: 560 -
// 130 = 430. Scaled: 1200 + 60 = 1260 and 800 + 210 = 1010. On the low screen 636 - 195 = 441. The
// last argument names each test after its row, so a name must be unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Pictures, VivantoFit,
    ::testing::Values(FitCase{"fits", QSize(1200, 800), kScreen, 1.0, QSize(1200, 800), QSize(1240, 940), 500},
                      FitCase{"tooTall", QSize(1500, 1000), kScreen, 1.0, QSize(1170, 780), QSize(1210, 920), 500},
                      FitCase{"portrait", QSize(1000, 3000), kScreen, 1.0, QSize(260, 780), QSize(300, 920), 130},
                      FitCase{"panorama", QSize(4000, 1000), kScreen, 1.0, QSize(1880, 470), QSize(1920, 610), 500},
                      FitCase{"narrow", QSize(560, 400), kScreen, 1.0, QSize(560, 400), QSize(600, 540), 430},
                      FitCase{"empty", QSize(0, 0), kScreen, 1.0, QSize(0, 0), QSize(40, 140), 0},
                      FitCase{"scaled", QSize(1200, 800), QSize(2880, 1560), 1.5, QSize(1200, 800),
                              QSize(1260, 1010), 750},
                      // Scale 1.5 on a 5760 x 1080 screen: the picture as large as at 1.0.
                      FitCase{"scaledLowScreen", QSize(960, 1200), QSize(5760, 1080), 1.5, QSize(636, 795),
                              QSize(696, 1005), 441}),
    [](const ::testing::TestParamInfo<FitCase>& i) { return std::string(i.param.name); });

// Gives each test an empty cache folder of its own, so a copy cached by one test cannot serve as
// the fallback picture of another.
class VivantoView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no view is built without
        // its skin or cache folder.
        ASSERT_TRUE(guitest::loadSkin());
        ASSERT_TRUE(cache.isValid());
        setPreviewCacheFolder(cache.path());
    }
    // Runs before the fixture's temporary folder is deleted, so the global setting does not go on
    // pointing at a folder that is gone.
    void TearDown() override { setPreviewCacheFolder(QString()); }
    QTemporaryDir cache;
};

// Checks the state before any picture is loaded. At scale 1.5 the sizes are multiples of a base
// layout: 1440 x 1080 is 960 x 720, and the margins 30, 15, 30, 27 are 20, 10, 20, 18.
TEST_F(VivantoView, ConstructionLaysOutPictureSliderAndButtons)
{
    // The pin has to come before the view, whose constructor works out its sizes from the scale.
    viewtest::PinnedScale pin(1.5);
    Vivanto v(noPhotoActions());
    EXPECT_EQ(v.size(), QSize(1440, 1080));
    EXPECT_EQ(v.form().verticalLayout_2->contentsMargins(), QMargins(30, 15, 30, 27));
    EXPECT_EQ(v.form().horizontalLayout->spacing(), 30);
    // 255 is 170 x 1.5: the two side margins of 30 and the 195 that the slider stays narrower than
    // the picture area. The limit of 750 from the fit table does not apply to this first layout.
    EXPECT_EQ(v.slider()->width(), 1440 - 255);
    QVBoxLayout* column = v.form().verticalLayout_2;
    // Fatal, because itemAt gives null past the end and the next lines follow its result.
    ASSERT_EQ(column->count(), 5);
    EXPECT_EQ(column->itemAt(0)->widget(), v.container());
    EXPECT_EQ(column->itemAt(4)->layout(), v.form().horizontalLayout_3);
    // The skin picks its rules by this property, so a changed key would leave the widget unstyled
    // without any other error.
    const QList<QPair<QWidget*, const char*>> keys = {
        {v.slider(), "SLIDERWIDGET"}, {v.container(), "PREVIEW_LRWIDGET"}, {v.form().OutputBtn, "OUTPUTBTN"},
        {v.form().FaceEnhanceBtn, "FUNCBTN"}, {v.reminderLabel(), "REMINDTEXT"}};
    for (const auto& k : keys)
        EXPECT_EQ(k.first->property(STYLE_KEY).toString(), QString::fromLatin1(k.second));

    // Setting the texts again must leave this button without one.
    v.retranslate();
    EXPECT_TRUE(v.form().FaceEnhanceBtn->text().isEmpty());
}

// The rule works in both directions: switching eyes on pulls face on with it, and switching face
// off takes eyes away, so eyes without face cannot be reached by clicking.
TEST_F(VivantoView, EyesNeedFaceAndFaceOffDropsEyes)
{
    Vivanto v(noPhotoActions());
    // Both start from a known state whatever the view's defaults are. The steps under test use
    // click(), which also emits clicked(); setChecked() does not.
    v.form().FaceEnhanceBtn->setChecked(false);
    v.form().EyesEnlargeBtn->setChecked(false);
    v.form().EyesEnlargeBtn->click();
    EXPECT_TRUE(v.form().FaceEnhanceBtn->isChecked());
    EXPECT_TRUE(v.form().EyesEnlargeBtn->isChecked());
    v.form().FaceEnhanceBtn->click();
    EXPECT_FALSE(v.form().FaceEnhanceBtn->isChecked());
    EXPECT_FALSE(v.form().EyesEnlargeBtn->isChecked());
}

// The view keeps the strength in steps of ten: 57 becomes 5, with the remainder dropped. The
// handle position of -3 plays no part in that.
TEST_F(VivantoView, SliderValueAndStoredPosition)
{
    Vivanto v(noPhotoActions());
    v.SltSliderChange(-3, 57);
    EXPECT_EQ(v.aiValue(), 5);
    {
        // At scale 1.0 the stored position decides and the second argument is passed over: 1000 /
        // 100 = 10, not 4.
        viewtest::PinnedScale pin(1.0);
        v.setSlider(1000, 4);
        EXPECT_EQ(v.aiValue(), 10);
    }
    {
        // At scale 2.0 the same call gives the second argument, 4. The view still holds 10 from
        // the block above, so the 4 can only come from this call.
        viewtest::PinnedScale pin(2.0);
        v.setSlider(1000, 4);
        EXPECT_EQ(v.aiValue(), 4);
    }
}

// While the mask is up, setViewState must not bring the splitter back; closing the mask is what
// shows it again.
TEST_F(VivantoView, MaskBlocksStateChangesUntilClosed)
{
    QTemporaryDir dir;
    const QString picture = viewtest::writePicture(dir, QStringLiteral("p.png"), 600, 400, Qt::darkGreen);
    Vivanto v(noPhotoActions());
    v.loadImage(picture);
    v.show();
    v.showMaskView();
    // Fatal, since the checks below mean nothing unless the mask is really up.
    ASSERT_TRUE(v.isBusy());
    EXPECT_TRUE(v.splitter()->isHidden());
    v.setViewState(3);
    EXPECT_TRUE(v.splitter()->isHidden());
    v.setViewState(4);
    EXPECT_TRUE(v.splitter()->isHidden());

    // The band starts at the top, moves 10 a tick and lands exactly on the bottom.
    QLabel* band = v.loadingLabel();
    ASSERT_TRUE(band);
    // The band moves in the view's coordinates, so its lowest place is the container's y plus the
    // container's height less its own.
    const int top = v.container()->y();
    const int bottom = top + v.container()->height() - band->height();
    EXPECT_EQ(band->y(), top);
    // The tick slot is called by hand, so the steps do not depend on a running timer.
    v.SltUpdateValue();
    EXPECT_EQ(band->y(), top + 10);
    int ticks = 0;
    // The limit of 100 ticks, enough for 1000 pixels, ends the loop if the band ever jumps past
    // the bottom instead of stopping on it. The last step may be shorter than 10.
    while (band->y() != bottom && ticks++ < 100)
        v.SltUpdateValue();
    EXPECT_EQ(band->y(), bottom);
    // From the bottom the band turns round and climbs a full step, whatever the length of the step
    // that brought it there.
    v.SltUpdateValue();
    EXPECT_EQ(band->y(), bottom - 10);

    // With no picture to wait for, the mask goes within the call itself; compare the test further
    // down, where it stays until both panes are ready.
    v.SltCloseMaskView(QString());
    EXPECT_FALSE(v.isBusy());
    EXPECT_FALSE(v.splitter()->isHidden());
    v.setViewState(4);
    EXPECT_FALSE(v.splitter()->isHidden());
}

TEST_F(VivantoView, HintNearTheLeftEdgeStaysInside)
{
    Vivanto v(noPhotoActions());
    v.show();
    QPushButton* ai = v.form().AIEnhanceBtn;
    // Moved by hand after show(), and no events are processed afterwards, so the layout cannot put
    // the button back before the hint is placed.
    ai->move(2, ai->y());
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so the hint can be checked on the next line without a real
    // pointer or a turn of the event loop.
    QApplication::sendEvent(ai, &enter);
    EXPECT_TRUE(v.reminderLabel()->isVisible());
    // Exactly 0: a hint that would begin left of the view is pushed back to its edge.
    EXPECT_EQ(v.reminderLabel()->x(), 0);
    EXPECT_EQ(v.reminderLabel()->text(), QStringLiteral("AI Enhance"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ai, &leave);
    EXPECT_FALSE(v.reminderLabel()->isVisible());
}

// ---- the strength slider, dragged as a person drags it ----

class Slider : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

// A move with the left button held (QTest's moves carry no button here).
void moveHeld(QWidget& w, int x)
{
    // A move names no button as its cause; the held one goes into the set of pressed buttons,
    // which is the argument after it. Height 20 is the middle of the 40 pixel slider.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 20), w.mapToGlobal(QPoint(x, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

// pos and num are the two arguments of the last ValueChanged: the place along the slider in
// pixels, and the strength from 0 to 100.
struct Drag {
    QList<int> xs;   // press at the first, move through the rest
    int pos, num;
};

TEST_F(Slider, DragReachesBothEnds)
{
    viewtest::PinnedScale pin(1.0);
    // On a ruler of 500 pixels the strength is the place divided by 5, rounded down: 497 gives 99.
    // The end is a case of its own, as 499 / 5 would also give 99 but has to report 100. A drag
    // past the right end stops at 499 and one past the left end at 2, while a plain press at 0
    // stays at 0.
    const QList<Drag> drags = {{{250}, 250, 50},
                               {{250, 600}, 499, 100},
                               {{250, 500}, 499, 100},
                               {{300, -20}, 2, 0},
                               {{0}, 0, 0},
                               {{100, 497}, 497, 99}};
    for (const Drag& d : drags) {
        MySlider s;
        s.setFixedSize(500, 40);
        s.show();
        // The order matters: the ruler's ends are taken only after the slider has its size and its
        // pixmaps.
        s.updatePixmaps();
        s.updateRulerStart();
        s.updateRulerEnd();
        ASSERT_EQ(s.rulerStart(), 0);
        ASSERT_EQ(s.rulerEnd(), 500);
        // Made after the setup, so that only the signals of the drag are counted.
        QSignalSpy values(&s, &MySlider::ValueChanged);
        QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(d.xs.first(), 20));
        for (int i = 1; i < d.xs.size(); ++i)
            moveHeld(s, d.xs[i]);
        QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(d.xs.last(), 20));
        // last() on an empty list is not allowed, so this has to be fatal.
        ASSERT_FALSE(values.isEmpty());
        EXPECT_EQ(values.last().at(0).toInt(), d.pos) << d.xs.last();
        EXPECT_EQ(values.last().at(1).toInt(), d.num) << d.xs.last();
        // The handle's label begins 2 pixels left of the place it marks, so at place 0 it sits at
        // -2.
        EXPECT_EQ(s.handleLabel()->x(), d.pos - 2);
    }
}

// Two inputs that must do no harm: a move that no press came before, which reports nothing, and a
// press on a slider of zero width, whose ruler has no length to measure against.
TEST_F(Slider, MovesWithoutPressAndEmptyRulerAreQuiet)
{
    MySlider s;
    s.setFixedSize(500, 40);
    s.show();
    s.updatePixmaps();
    s.updateRulerStart();
    s.updateRulerEnd();
    QSignalSpy values(&s, &MySlider::ValueChanged);
    moveHeld(s, 200);
    EXPECT_TRUE(values.isEmpty());

    MySlider empty;
    empty.setFixedSize(0, 40);
    empty.updatePixmaps();
    empty.updateRulerStart();
    empty.updateRulerEnd();
    QSignalSpy emptyValues(&empty, &MySlider::ValueChanged);
    // Built by hand because the point lies outside a widget of zero width. The press still reports
    // once, with strength 0.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&empty, &press);
    ASSERT_EQ(emptyValues.size(), 1);
    EXPECT_EQ(emptyValues.last().at(1).toInt(), 0);
}

// The ruler stays 500 wide in a slider of 790, so (790 - 500) / 2 = 145 is left on each side and
// it runs from 145 to 645.
TEST_F(Slider, WideSliderCentresTheRulerAndCountsFromItsStart)
{
    viewtest::PinnedScale pin(1.0);
    MySlider s;
    s.setFixedSize(790, 40);
    s.show();
    s.updatePixmaps();
    s.updateRulerStart();
    s.updateRulerEnd();
    EXPECT_EQ(s.rulerLabel()->width(), 500);
    EXPECT_EQ(s.rulerStart(), 145);
    QSignalSpy values(&s, &MySlider::ValueChanged);
    // 395 - 145 = 250, half of the ruler, hence 50. Counted from the slider's own edge it would be
    // 79.
    QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(145 + 250, 20));
    EXPECT_EQ(values.last().at(1).toInt(), 50);
    moveHeld(s, 789);
    EXPECT_EQ(values.last().at(1).toInt(), 100);
    // setHandlePosition takes the slider's coordinates, not the ruler's. 1000 is held at the last
    // place, 644, and the label begins 2 before it at 642; 300 lies inside and gives 298.
    s.setHandlePosition(1000);
    EXPECT_EQ(s.handleLabel()->x(), 645 - 3);
    s.setHandlePosition(300);
    EXPECT_EQ(s.handleLabel()->x(), 298);
}

// A photo at full strength, then one at less in a narrower view, as the controller opens
// them: once the view has been laid out and shown, the handle is where the strength puts it.
TEST_F(VivantoView, SliderHandleFollowsTheNextPhotoInANarrowerView)
{
    viewtest::PinnedScale pin(1.0);
    QTemporaryDir dir;
    Vivanto v(noPhotoActions());
    auto open = [&](const QString& name, int w, int h, int position) {
        const QString picture = viewtest::writePicture(dir, name, w, h, Qt::darkGreen);
        v.loadImage(picture);
        v.setSlider(position, position / 100);
        v.show();
        // The layout and show events must have been delivered before the handle is measured; the
        // second pass picks up what the first leaves behind.
        QApplication::processEvents();
        QApplication::processEvents();
    };
    open(QStringLiteral("wide.png"), 600, 300, 1000);
    // 600 - 130 = 470. That is below 500, so the ruler begins at 0, and position 1000 is held at
    // the end: 470 - 3 = 467.
    ASSERT_EQ(v.slider()->width(), 470);
    EXPECT_EQ(v.slider()->handleLabel()->x(), 467);
    // Hidden in between, so the second photo goes through a layout and a show of its own.
    v.hide();
    open(QStringLiteral("narrow.png"), 300, 300, 100);
    // 300 - 130 = 170, and position 100 fits inside it: 100 - 2 = 98. A handle left over from the
    // first photo would lie outside the slider.
    ASSERT_EQ(v.slider()->width(), 170);
    EXPECT_EQ(v.slider()->handleLabel()->x(), 98);
    EXPECT_EQ(v.slider()->handleLabel()->y(), 0);
}

// ---- the two panes ----

TEST_F(VivantoView, PanesShowTheirSideOfOnePicture)
{
    QTemporaryDir dir;
    QImage picture(900, 200, QImage::Format_RGB32);
    // Red carries the column, so a grabbed pixel tells which part of the picture a pane shows;
    // green steps up every 256 columns, where red starts again. PNG keeps the values exact.
    for (int x = 0; x < 900; ++x)
        for (int y = 0; y < 200; ++y)
            picture.setPixel(x, y, qRgb(x % 256, x / 256 * 60, 0));
    const QString path = dir.filePath(QStringLiteral("a.b.png"));
    ASSERT_TRUE(picture.save(path));

    QSplitter splitter;
    splitter.resize(900, 200);
    auto* left = new LeftWidget(&splitter, QString());
    auto* right = new RightWidget(&splitter, QString());
    splitter.addWidget(left);
    splitter.addWidget(right);
    splitter.setHandleWidth(8);
    splitter.show();
    // 300 + 8 for the handle + 592 = 900, so one pixel of the splitter stands for one column of
    // the picture.
    splitter.setSizes({300, 592});
    QApplication::processEvents();
    left->setPicture(path);
    right->setPicture(path);
    // The copy is named after the side and takes only the part after the last dot, so "a.b.png"
    // becomes left.png.
    EXPECT_EQ(left->picturePath(), previewCacheFolder() + QStringLiteral("left.png"));
    EXPECT_TRUE(QFileInfo::exists(left->picturePath()));
    EXPECT_EQ(left->picture().size(), QSize(900, 200));

    const QImage l = left->grab().toImage(), r = right->grab().toImage();
    EXPECT_EQ(l.width(), 300);
    EXPECT_EQ(r.width(), 592);
    // Column 100 of the left pane is picture column 100; column 0 of the right pane is 308.
    EXPECT_EQ(qRed(l.pixel(100, 10)), 100);
    EXPECT_EQ(qRed(r.pixel(100, 10)), (308 + 100) % 256);
}

// A picture that cannot be read leaves the pane its cached copy of the last one it showed on
// that side; with nothing cached yet the pane stays empty, and rescaling it trips on nothing.
TEST_F(VivantoView, UnreadablePictureFallsBackToTheCachedCopy)
{
    QSplitter splitter;
    splitter.resize(400, 300);
    auto* left = new LeftWidget(&splitter, QString());
    left->setPicture(QStringLiteral("/nonexistent/x.png"));
    EXPECT_TRUE(left->picture().isNull()) << "nothing cached yet";
    left->rescale();
    EXPECT_TRUE(left->picture().isNull());

    QTemporaryDir photos;
    const QString shown = viewtest::writePicture(photos, QStringLiteral("shown.png"), 200, 150, QColor(200, 60, 40));
    left->setPicture(shown);
    const QImage before = left->picture();
    ASSERT_FALSE(before.isNull());
    ASSERT_TRUE(QFileInfo::exists(cache.filePath(QStringLiteral("left.png")))) << "no cached copy written";

    // Unreadable: a file of that name with no picture in it, then one that is gone.
    const QString broken = photos.filePath(QStringLiteral("broken.png"));
    {
        // The block closes the file, so its text is on disk before the pane tries to read it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    for (const QString& path : {broken, QStringLiteral("/nonexistent/x.png")}) {
        SCOPED_TRACE(path.toStdString());
        left->setPicture(path);
        ASSERT_FALSE(left->picture().isNull()) << "the cached copy was not used";
        EXPECT_EQ(left->picture().size(), before.size());
        // The middle is compared because writePicture darkens the top and bottom rows.
        EXPECT_EQ(left->picture().pixelColor(before.width() / 2, before.height() / 2),
                  before.pixelColor(before.width() / 2, before.height() / 2));
        left->rescale();   // from the cached copy too
        EXPECT_FALSE(left->picture().isNull());
    }
}

// The view hands the panes' loading and scaling to their own threads: the GUI thread returns
// at once, the outgoing pictures stay until the new ones are in place, and the mask goes only
// when both panes hold theirs.
TEST_F(VivantoView, PanesMakeTheirPicturesOffTheGuiThreadAndTheMaskWaitsForThem)
{
    QTemporaryDir dir;
    const QString old = viewtest::writePicture(dir, QStringLiteral("old.bmp"), 600, 400, QColor(20, 20, 200));
    const QString before = viewtest::writePicture(dir, QStringLiteral("before.bmp"), 600, 400, QColor(90, 90, 90));
    const QString after = viewtest::writePicture(dir, QStringLiteral("after.bmp"), 600, 400, QColor(230, 140, 40));
    Vivanto v(noPhotoActions());
    // setPicture fills the panes at once, which gives the later checks a blue picture that must
    // still be there while the new ones are being made.
    v.loadImage(old);
    v.show();
    v.beforePane()->setPicture(old);
    v.afterPane()->setPicture(old);
    const QImage outgoing = v.afterPane()->picture();
    ASSERT_FALSE(outgoing.isNull());

    v.showMaskView();
    // The spy has to exist before the close is asked for, or the signal could be missed.
    QSignalSpy closed(&v, &Vivanto::SglMaskClosed);
    v.setBeforeImage(before);
    v.SltCloseMaskView(after);
    // Nothing is placed before the event loop turns: the results come back queued.
    EXPECT_TRUE(v.isBusy()) << "the mask went before the panes had their pictures";
    EXPECT_TRUE(v.splitter()->isHidden());
    EXPECT_EQ(v.afterPane()->picture().pixelColor(10, 10), outgoing.pixelColor(10, 10));
    EXPECT_EQ(closed.count(), 0);

    // wait() turns the event loop, which lets the queued results in. The 60 seconds are a ceiling
    // for slow machines and not a delay.
    ASSERT_TRUE(closed.wait(60000)) << "the panes' pictures never came";
    EXPECT_FALSE(v.isBusy());
    EXPECT_FALSE(v.splitter()->isHidden());
    EXPECT_TRUE(v.beforePane()->isPictureReady() && v.afterPane()->isPictureReady());
    EXPECT_EQ(v.beforePane()->picture().pixelColor(10, 10), QColor(90, 90, 90));
    EXPECT_EQ(v.afterPane()->picture().pixelColor(10, 10), QColor(230, 140, 40));
    EXPECT_EQ(v.afterPane()->picture().size(), v.container()->size());
    EXPECT_EQ(v.afterPane()->picturePath(), previewCacheFolder() + QStringLiteral("right.bmp"));
}

// Pictures asked one after the other, faster than they are made: what a later one replaced
// before its turn is never made, a picture made meanwhile shows only while nothing newer
// does, and the last one asked is the one that stays. Pictures handed as file contents (the
// slider's steps) are written where they were asked to be, and a replaced one never is.
TEST_F(VivantoView, ALaterPictureSupersedesOneStillBeingMade)
{
    QTemporaryDir dir;
    const QList<QColor> colours = {QColor(200, 0, 0), QColor(0, 0, 200), QColor(200, 200, 0), QColor(0, 200, 200),
                                   QColor(0, 200, 0)};
    QStringList paths, targets;
    QList<QByteArray> contents;
    for (int i = 0; i < colours.size(); ++i) {
        paths << viewtest::writePicture(dir, QStringLiteral("p%1.bmp").arg(i), 600, 400, colours[i]);
        targets << dir.filePath(QStringLiteral("step%1.bmp").arg(i));
        QFile file(paths.last());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The encoded bytes of the file, not its pixels: the pane has to decode them itself and
        // write them to the target unchanged.
        contents << file.readAll();
    }
    for (const bool handed : {false, true}) {
        SCOPED_TRACE(handed ? "handed as contents" : "read from files");
        QSplitter splitter;
        splitter.resize(600, 400);
        auto* pane = new RightWidget(&splitter, QString());
        splitter.addWidget(pane);
        QList<QColor> shown;
        // The colour is read when the signal comes, so the list records what was on show each time
        // and in which order.
        QObject::connect(pane, &PreviewPane::pictureReady, pane,
                         [&] { shown << pane->picture().pixelColor(10, 10); });
        for (int i = 0; i < colours.size(); ++i) {
            if (handed)
                pane->setPictureLater(targets[i], contents[i]);
            else
                pane->setPictureLater(paths[i]);
        }
        EXPECT_FALSE(pane->isPictureReady());
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isPictureReady(); }, 60000));
        // The first may have begun before the others came; the ones between never do.
        EXPECT_LE(pane->picturesMade(), 2);
        EXPECT_EQ(shown.size(), pane->picturesMade()) << "a picture was made and not shown";
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), colours.last());
        EXPECT_EQ(pane->picture().pixelColor(10, 10), colours.last());
        if (handed) {
            // The targets do not exist before this pass, as the first pass only reads the sources,
            // so each file found was written by the pane.
            int written = 0;
            for (const QString& target : targets)
                written += QFileInfo::exists(target);
            EXPECT_EQ(written, pane->picturesMade()) << "a replaced picture was written";
            QFile last(targets.last());
            ASSERT_TRUE(last.open(QIODevice::ReadOnly));
            EXPECT_EQ(last.readAll(), contents.last());
        }
    }
}

// ---- the spinner ----

TEST(LoadingSpinner, DotsOnTheCircle)
{
    Loading spinner;
    spinner.resize(30, 30);
    // A hidden widget gets its resize event only when it is shown, so the event is sent by hand.
    QResizeEvent resize(QSize(30, 30), QSize());
    QApplication::sendEvent(&spinner, &resize);
    ASSERT_EQ(spinner.centres().size(), 8);
    // Centre (15, 15) and radius 10, with 45 degrees between the 8 dots: dot 0 at x = 25, dot 1 at
    // 15 + 7.07 = 22.07, dot 2 at y = 25, which is clockwise on screen.
    EXPECT_NEAR(spinner.centres()[0].x(), 25, 1e-4);
    EXPECT_NEAR(spinner.centres()[0].y(), 15, 1e-4);
    EXPECT_NEAR(spinner.centres()[1].x(), 22.07, 0.01);
    EXPECT_NEAR(spinner.centres()[2].y(), 25, 1e-4);
    EXPECT_FLOAT_EQ(spinner.radii().first(), 3.0f);
    EXPECT_FLOAT_EQ(spinner.radii().last(), 0.5f);

    spinner.resize(40, 30);
    QResizeEvent wide(QSize(40, 30), QSize(30, 30));
    QApplication::sendEvent(&spinner, &wide);
    // Still 15 and not 40 / 2 = 20: the circle is placed by the shorter side.
    EXPECT_NEAR(spinner.centres()[2].x(), 15, 1e-4);
}

TEST(LoadingSpinner, OneOrNoDotsPaint)
{
    // Counts below one are treated as one. grab() runs the paint code without showing the widget,
    // which covers the case of a single dot with no second one to space it from.
    for (int n : {1, 0, -3}) {
        Loading spinner;
        spinner.setDotCount(n);
        spinner.resize(30, 30);
        QResizeEvent resize(QSize(30, 30), QSize());
        QApplication::sendEvent(&spinner, &resize);
        EXPECT_EQ(spinner.centres().size(), 1) << n;
        spinner.grab();
        EXPECT_EQ(spinner.step(), 1);
    }
}

}  // namespace

namespace {

class VivantoShot : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

// The view in its frame after a preview: before on the left, after on the right, captions.
TEST_P(VivantoShot, CompareScreenshot)
{
    const double scale = GetParam();
    // The frame and the view are declared after the pin and the folders, so they are destroyed
    // before the scale goes back and the folders are deleted.
    viewtest::PinnedScale pin(scale);
    QTemporaryDir dir, cache;
    setPreviewCacheFolder(cache.path());
    const QString before = viewtest::writePicture(dir, QStringLiteral("before.bmp"), 400, 300, QColor(90, 90, 90));
    const QString after = viewtest::writePicture(dir, QStringLiteral("after.bmp"), 400, 300, QColor(230, 140, 40));

    auto* v = new Vivanto(noPhotoActions());
    CCommonFrame frame(v, nullptr, CAbstractFrame::MinimizeHint | CAbstractFrame::CloseHint |
                                       CAbstractFrame::MainFrameHint);
    frame.setProperty(STYLE_KEY, "PREVIEW_PAGE");
    frame.setTitleObjectName(QStringLiteral("mainframe"));
    v->setupFrameButtons(&frame);
    v->loadImage(before);
    v->setBeforeImage(before);
    v->setSlider(1000, 10);
    frame.show();
    v->showMaskView();
    QApplication::processEvents();
    QSignalSpy closed(v, &Vivanto::SglMaskClosed);
    v->SltCloseMaskView(after);
    // wait() only sees signals that come after it starts, so one that has already arrived is
    // looked for first.
    ASSERT_TRUE(closed.count() > 0 || closed.wait(60000)) << "the panes' pictures never came";
    // Equal sizes share the width evenly and put the border near x = 200, so the samples at 60 and
    // 340 fall clearly on different sides.
    v->splitter()->setSizes({1, 1});
    QApplication::processEvents();

    // The picture keeps its own pixels at both scales; only what surrounds it grows.
    EXPECT_EQ(v->container()->size(), QSize(400, 300));
    const QImage shot = frame.grab().toImage();
    shot.save(guitest::screenshotDir() + QStringLiteral("vivanto_compare_") + viewtest::scaleName(scale) +
              QStringLiteral(".png"));
    const QPoint origin = v->container()->mapTo(&frame, QPoint(0, 0));
    const QColor left = shot.pixelColor(origin + QPoint(60, 60));
    const QColor right = shot.pixelColor(origin + QPoint(340, 60));
    EXPECT_EQ(left, QColor(90, 90, 90));
    EXPECT_EQ(right, QColor(230, 140, 40));
    // "Before" is white text near the lower left of the picture.
    int white = 0;
    for (int y = origin.y() + 200; y < origin.y() + 300; ++y)
        for (int x = origin.x() + 20; x < origin.x() + 120; ++x)
            white += shot.pixelColor(x, y) == QColor(Qt::white);
    // Only pure white counts, which leaves out the softened edges of the letters. The low limit
    // allows for different fonts.
    EXPECT_GT(white, 20);
    // The slider row sits below the picture, inside the view.
    EXPECT_GT(v->slider()->y(), v->container()->geometry().bottom());
    EXPECT_LE(v->slider()->geometry().right(), v->width());
    setPreviewCacheFolder(QString());
}

INSTANTIATE_TEST_SUITE_P(Scales, VivantoShot, ::testing::Values(1.0, 1.5));

}  // namespace
