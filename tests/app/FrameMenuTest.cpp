// The main frame's settings menu: entries, first-run state, the coupling of face
// enhancement and eye enlargement, the language choice and where the menu opens.
#include "app/MyFrame.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "gui/controls/CPushButton.h"
#include "gui/frame/SkinForTests.h"
#include "gui/frame/TitleBar.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using F = CAbstractFrame;

// Gives each test its own settings folder. APPDATA is pointed into the temporary directory before
// the application data and MyConfig are created, and TearDown takes them down in reverse order.
// Frames are locals of the test bodies, so they are gone before TearDown deletes g_config.
class FrameMenuTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QByteArray savedAppData;

    void SetUp() override
    {
        ASSERT_TRUE(guitest::loadSkin());
        savedAppData = qgetenv("APPDATA");
        qputenv("APPDATA", root.filePath("appdata").toUtf8());
        ASSERT_TRUE(createApplicationData());
        g_config = new MyConfig(nullptr);
    }
    void TearDown() override
    {
        delete g_config;
        g_config = nullptr;
        destroyApplicationData();
        qputenv("APPDATA", savedAppData);
    }

    // Reads the file on disk, not the values in memory, so a test can tell whether something was
    // really written. A file that cannot be opened gives an empty text.
    QString settingsText() const
    {
        QFile f(g_config->filePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Settings as a later start reads them.
    void restart()
    {
        // Only the settings object is replaced; the application data and the folder stay, so the
        // new object has to find the values in what was stored.
        delete g_config;
        g_config = new MyConfig(nullptr);
    }

    static std::unique_ptr<MyFrame> makeFrame()
    {
        auto* content = new QWidget;
        content->resize(800, 500);
        return std::make_unique<MyFrame>(content, nullptr,
                                         F::MainFrameHint | F::ResizableHint | F::CloseHint |
                                             F::MaximizeHint | F::MinimizeHint,
                                         QPixmap(), 0);
    }
};

// Separators come out as "-", so comparing the list checks their position as well as the order of
// the entries.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

}  // namespace

TEST_F(FrameMenuTest, MenuEntriesAndFirstRun)
{
    ASSERT_TRUE(g_config->isFirstRun());
    // Switched off on purpose before the frame is built: the checks for "on" below then show that
    // building the frame on a first run overrides the stored value.
    g_config->setFaceEnhance(false, false);
    auto frame = makeFrame();
    EXPECT_EQ(texts(frame->settingsMenu()),
              QStringList({"Language", "Settings", "-", "User guide", "Bug report", "About", "Check for update"}));
    EXPECT_EQ(texts(frame->languageMenu()),
              QStringList({QString::fromUtf8("简体中文"), "English", QString::fromUtf8("Français"),
                           QString::fromUtf8("日本語"), "Deutsch"}));
    // The first start turns every feature on, in the menu and in the settings.
    for (QAction* a : {frame->autoCorrectAction(), frame->faceEnhanceAction(), frame->eyesEnlargeAction()})
        EXPECT_TRUE(a->isChecked()) << a->text().toStdString();
    EXPECT_TRUE(g_config->faceEnhance());
    EXPECT_EQ(frame->property(STYLE_KEY).toString(), QStringLiteral("HOME_BACK"));
    EXPECT_EQ(frame->titleBar()->backgroundWidget()->objectName(), QStringLiteral("mainframe"));
    // The int casts cut off fractions: a scale of 1.5 gives 48 x 42, while 1.1 gives 35 x 30 from
    // 35.2 and 30.8.
    EXPECT_EQ(frame->settingsButton()->size(), QSize(int(32 * g_scaleFactor), int(28 * g_scaleFactor)));
}

TEST_F(FrameMenuTest, LaterStartShowsStoredStates)
{
    // A mixed state, unlike the all-on state of a first run, so a frame that applied the first-run
    // defaults here would fail the checks.
    g_config->setAutoCorrection(false, false);
    g_config->setFaceEnhance(true, false);
    g_config->setEyesEnlarge(false, false);
    restart();
    ASSERT_FALSE(g_config->isFirstRun());
    auto frame = makeFrame();
    EXPECT_FALSE(frame->autoCorrectAction()->isChecked());
    EXPECT_TRUE(frame->faceEnhanceAction()->isChecked());
    EXPECT_FALSE(frame->eyesEnlargeAction()->isChecked());
}

TEST_F(FrameMenuTest, EyesNeverStayOnWithoutFace)
{
    auto frame = makeFrame();
    QAction* face = frame->faceEnhanceAction();
    QAction* eyes = frame->eyesEnlargeAction();
    // The steps build on each other, starting from the first run with both features on. The first
    // click on face gives off/off, the second on/off, and the click on eyes on/on. No row has eyes
    // on with face off, so reordering the rows would change the expected values.
    struct Step { QAction* clicked; bool faceAfter, eyesAfter; } steps[] = {
        {face, false, false},   // face off takes the eyes with it
        {face, true, false},    // face on leaves the eyes off
        {eyes, true, true},
        {eyes, true, false},    // eyes off leaves face on
        {face, false, false},
        {eyes, true, true},     // eyes on turns face on
    };
    for (const Step& s : steps) {
        s.clicked->trigger();   // what a click does: toggles, then triggered
        EXPECT_EQ(face->isChecked(), s.faceAfter);
        EXPECT_EQ(eyes->isChecked(), s.eyesAfter);
        // The settings are compared after every click too, so the menu and g_config cannot drift
        // apart unnoticed.
        EXPECT_EQ(g_config->faceEnhance(), s.faceAfter);
        EXPECT_EQ(g_config->eyesEnlarge(), s.eyesAfter);
    }
    // Checking from code runs no slot and leaves the settings alone.
    face->setChecked(false);
    // The last step left both features on. setChecked emits toggled but not triggered, so the
    // setting is still true while the menu entry is off; syncFeatureActions then brings the entry
    // back in line with the setting.
    EXPECT_TRUE(g_config->faceEnhance());
    frame->syncFeatureActions();
    EXPECT_TRUE(face->isChecked());
}

TEST_F(FrameMenuTest, LanguageChoice)
{
    g_config->setLanguage(QStringLiteral("EN"), true);
    auto frame = makeFrame();
    QAction* checked = frame->languageGroup()->checkedAction();
    ASSERT_NE(checked, nullptr);   // "EN" still checks English
    // The action carries the lower-case code as its data, although the setting was stored as "EN".
    EXPECT_EQ(checked->data().toString(), QStringLiteral("en"));

    g_config->setLanguage(QStringLiteral("de"), true);
    // Positions follow the menu order checked in MenuEntriesAndFirstRun: 2 is Français and 4 is
    // Deutsch. Adding or moving a language means changing these indexes.
    QAction* german = frame->languageMenu()->actions().at(4);
    const QString before = settingsText();
    german->trigger();   // already configured: nothing written
    EXPECT_EQ(settingsText(), before);

    // The counterpart to the German click: a language that differs from the setting must reach
    // both g_config and the file, without a restart.
    frame->languageMenu()->actions().at(2)->trigger();
    EXPECT_EQ(g_config->language(), QStringLiteral("fr"));
    EXPECT_TRUE(settingsText().contains(QStringLiteral("<Language>fr</Language>")));
}

TEST_F(FrameMenuTest, MenuOpensBelowTheSettingsButton)
{
    auto frame = makeFrame();
    // Room for the menu on the screen, which Qt would otherwise shift it back onto.
    frame->setGeometry(0, 0, 500, 400);
    frame->show();
    // The button's global position is compared below, so the window has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    MyButton* button = frame->settingsButton();
    QPoint opened;
    // Armed before the click because the open menu holds up the call below. The timer fires while
    // the menu is open, notes its position and closes it, which lets the call return. Without that
    // wait, opened would still be (0, 0) at the comparison.
    QTimer::singleShot(100, [&] {
        opened = frame->settingsMenu()->pos();
        frame->settingsMenu()->close();
    });
    QMetaObject::invokeMethod(button, "clicked");
    // The menu's top left corner belongs at the button's lower left one: for a button 28 high,
    // that is its local point (0, 28) in screen coordinates.
    EXPECT_EQ(opened, button->mapToGlobal(QPoint(0, button->height())));

    // The settings button counts as a title button, so switching those off must disable it too.
    frame->setTitleButtonsEnabled(false);
    EXPECT_FALSE(button->isEnabled());
}
