// Start-up pieces: the counting command line, the splash view and its form, the waits.
#include "app/StartUp.h"
#include "config/AppServices.h"
#include "gui/frame/SkinForTests.h"
#include "views/dialogs/SplashScreenView.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct CounterCase {
    QStringList args;
    bool counts;
};

class ScopedScaleFactor {
public:
    explicit ScopedScaleFactor(double s) : m_saved(g_scaleFactor) { g_scaleFactor = s; }
    ~ScopedScaleFactor() { g_scaleFactor = m_saved; }
private:
    double m_saved;
};

}  // namespace

TEST(StartUp, CounterCommandLine)
{
    const QString p = QStringLiteral("Lumaris");
    const CounterCase cases[] = {
        {{p, "--count--url--", "install"}, true},
        {{p, "--COUNT--Url--", "uninstall"}, true},   // first argument in any letter case
        {{p, "--count--url--", "Install"}, false},    // second one exactly as written
        {{p, "--count--url--", "install", "x"}, false},
        {{p, "--count--url--"}, false},
        {{p, "--count-url--", "install"}, false},
        {{p}, false},
    };
    for (const CounterCase& c : cases)
        EXPECT_EQ(isCounterCommand(c.args), c.counts) << c.args.join(' ').toStdString();
}

TEST(StartUp, HandOverMessageCarriesTheArgumentsWithoutTheProgram)
{
    EXPECT_EQ(handOverMessage({"Lumaris"}), QString());
    EXPECT_EQ(handOverMessage({"Lumaris", "/a/b c.jpg", "-x"}), QStringLiteral("/a/b c.jpg\n-x"));
}

TEST(StartUp, FirstWaitLastsAtLeastOneWholeSecond)
{
    QElapsedTimer clock;
    clock.start();
    const QDateTime start = QDateTime::currentDateTime();
    bool ticked = false;
    QTimer::singleShot(50, [&ticked] { ticked = true; });
    waitOneWholeSecond();
    EXPECT_GE(start.secsTo(QDateTime::currentDateTime()), 1);
    EXPECT_GE(clock.elapsed(), 1000);
    // A ceiling only: a second or two, not a wait that goes on (a loaded machine may hold
    // the loop's last turn for a while).
    EXPECT_LT(clock.elapsed(), 30000) << "the wait went on far past its second";
    EXPECT_TRUE(ticked);   // events are delivered while it waits
}

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

TEST_F(SplashTest, FormBuildsNamedTreeWithItsTexts)
{
    QDialog dialog;
    Ui_SplashScreenView form;
    form.setupUi(&dialog);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("SplashScreenView"));
    EXPECT_EQ(dialog.size(), QSize(604, 308));
    EXPECT_EQ(form.NameLabel->text(), QStringLiteral("Lumaris"));
    EXPECT_EQ(form.ScheduleLabel->text(), QStringLiteral("50%..."));
    EXPECT_EQ(form.NameLabel->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(form.verticalLayout->spacing(), 20);
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
}

TEST_F(SplashTest, CountsUpAndStopsAbove100)
{
    MySplashScreenView splash(nullptr, Qt::FramelessWindowHint);
    EXPECT_EQ(splash.ScheduleLabel->text(), QStringLiteral("0%..."));   // not the form's 50 %
    EXPECT_EQ(splash.property(STYLE_KEY).toString(), QStringLiteral("SPLASH_SCREEN"));
    EXPECT_EQ(splash.ScheduleLabel->property(STYLE_KEY).toString(), QStringLiteral("SCHEDULE"));
    EXPECT_TRUE(splash.isCounting());

    // Ticks arrive only while events are processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.progressCount() >= 1; }, 30000)) << "the splash never ticked";
    const int count = splash.progressCount();
    EXPECT_EQ(splash.ScheduleLabel->text(), QStringLiteral("%1%...").arg(count));

    // 100 from start-up changes only the text; the next tick shows the count again.
    splash.setProgress(100);
    EXPECT_EQ(splash.ScheduleLabel->text(), QStringLiteral("100%..."));
    EXPECT_EQ(splash.progressCount(), count);
    splash.SltTimeout();
    EXPECT_EQ(splash.ScheduleLabel->text(), QStringLiteral("%1%...").arg(count + 1));

    for (int v : {0, -7}) {
        splash.setProgress(v);
        EXPECT_EQ(splash.ScheduleLabel->text(), QStringLiteral("%1%...").arg(v));
    }
    splash.setProgress(101);
    EXPECT_FALSE(splash.isCounting());
    EXPECT_EQ(splash.ScheduleLabel->text(), QStringLiteral("-7%..."));
}

TEST_F(SplashTest, SizeAndLogoFollowTheScale)
{
    for (double scale : {1.0, 1.5}) {
        ScopedScaleFactor s(scale);
        MySplashScreenView splash(nullptr, Qt::FramelessWindowHint);
        EXPECT_EQ(splash.size(), QSize(int(604 * scale), int(308 * scale))) << scale;
        const QPixmap logo = splash.NameLabel->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(logo.isNull());
        // The logo keeps its aspect ratio inside 192 x 36 design pixels.
        EXPECT_LE(logo.width(), int(192 * scale));
        EXPECT_LE(logo.height(), int(36 * scale));
        EXPECT_TRUE(logo.width() == int(192 * scale) || logo.height() == int(36 * scale));
        EXPECT_TRUE(splash.NameLabel->text().isEmpty());
    }
}

TEST_F(SplashTest, CentredOnTheScreen)
{
    MySplashScreenView splash(nullptr, Qt::FramelessWindowHint);
    centreOnScreen(&splash);
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash.pos(), QPoint((g.width() - splash.width()) / 2, (g.height() - splash.height()) / 2));
}
