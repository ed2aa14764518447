// The output settings dialog on a real X server, driven by clicks and key presses as a person
// meets it: every control reaches config.xml, the choices survive a restart and a language
// change, the example name follows the typing, and refused values change nothing.
#include "views/ViewsTestSupport.h"

#include "common/SystemUtils.h"
#include "config/MyConfig.h"
#include "gui/frame/CCommonFrame.h"
#include "gui/controls/CPushButton.h"
#include "gui/frame/TitleBar.h"
#include "views/dialogs/MyOutputSettingView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Operates the output settings dialog inside its frame and compares three places where a choice
// can be seen: the widget, the settings object in memory, and config.xml as read by a fresh
// object. Each test gets its own temporary settings folder through APPDATA. SetUp() loads the
// settings, open() builds the dialog on them, and restart() drops both and loads again from the
// file. The global g_config points at the object that config owns, so the two are always changed
// together.
const bool kHaveDisplay = [] {
    // This runs during static initialisation, so the platform is already chosen when an
    // application object created in main() looks for it.
    const bool have = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!have)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return have;
}();

// A generous bound: on a heavily loaded machine the X server's answers took seconds.
template <class Cond>
bool waitUntil(Cond done, int ms = 30000)
{
    // The wait handles events between its looks at the condition and returns as soon as it holds,
    // so the long bound costs time only when a test fails.
    return QTest::qWaitFor(done, ms);
}

const QString kLanguages = QStringLiteral(LUMARIS_PROGRAM_DIR "/Language");

// The fixture owns the settings and the frame with the dialog. A frame must never outlive the
// settings it was opened on, so both are taken down in that order everywhere.
class OutputSettingWindow : public ::testing::Test {
protected:
    // APPDATA has to point at the temporary folder before restart() creates the settings, or they
    // would come from the user's own folder. TearDown() runs even after a skip and copes with it,
    // since resetting an empty pointer does nothing.
    void SetUp() override
    {
        if (!kHaveDisplay || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X server that scripts/test.sh starts (DISPLAY)";
        ASSERT_TRUE(guitest::loadSkin());
        ASSERT_TRUE(home.isValid());
        qputenv("APPDATA", home.path().toUtf8());
        restart();
    }
    void TearDown() override
    {
        // The dialog goes first because it may still use the settings, and the global pointer is
        // cleared before the object behind it is deleted. The translators belong to the whole
        // process, so English is loaded again for the next test.
        frame.reset();
        g_config = nullptr;
        config.reset();
        qunsetenv("APPDATA");
        loadTranslators(QStringLiteral("en"), kLanguages, QStringLiteral("vivanto"));
    }
    /** A fresh settings load from the same config.xml, as at the next start. */
    void restart()
    {
        frame.reset();
        g_config = nullptr;
        config.reset();
        // The old object is gone before the new one reads the file, so a value can survive only by
        // having been written to config.xml.
        config = std::make_unique<MyConfig>();
        g_config = config.get();
    }
    /** The dialog as the controller shows it: in its frame, the advanced rows open. */
    MyOutputSettingView* open()
    {
        // The view is handed to the frame below. Use the returned pointer only while that frame
        // lives: restart(), another open() and TearDown() all drop or replace it.
        auto* view = new MyOutputSettingView(noPhotoActions(), nullptr, Qt::FramelessWindowHint);
        view->retranslate();
        view->setPhotoCount(2);
        view->setResizeType(config->resizeType());
        view->AdvancedBtn->setChecked(true);
        // Setting a button checked from code does not emit clicked(), so the slot is called
        // directly to open the rows.
        view->SltAdvancedBtn(true);
        view->adjustNamingWidgets();
        frame = std::make_unique<CCommonFrame>(view, nullptr, CAbstractFrame::CloseHint);
        frame->setProperty(STYLE_KEY, "OUTPUTVIEW_WIDGET");
        frame->show();
        // Clicks and keys are sent only to a window that is really on the screen, so the exposure
        // is awaited first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get(), 30000));
        frame->activateWindow();
        return view;
    }
    // Waits until the frame is hidden, so what a caller reads from config.xml afterwards includes
    // anything written on closing. A failed assertion leaves only this helper, not the test that
    // called it.
    void closeByTitleBar()
    {
        ASSERT_TRUE(frame->titleBar() && frame->titleBar()->closeButton());
        QTest::mouseClick(frame->titleBar()->closeButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !frame->isVisible(); }));
    }
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Selects the whole text, deletes it and types the new one. Return commits the value; with
    // finish false the text stays uncommitted, so a caller can watch the example change. An empty
    // text with finish false just clears the field.
    static void retype(QLineEdit* edit, const QString& text, bool finish = true)
    {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        type(edit, text);
        if (finish)
            QTest::keyClick(edit, Qt::Key_Return);
    }
    /** Key presses for each character, letters beyond ASCII included. */
    static void type(QWidget* w, const QString& text)
    {
        for (const QChar c : text) {
            // Qt's key codes for Latin-1 letters are the Unicode values of the capitals, so "é"
            // (E9) is sent as key C9, while the event's text keeps the small letter.
            const auto key = Qt::Key(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
        }
    }
    // Moves relative to the current entry, so the result depends on where the box stands: two
    // steps from the first entry end on the third. Callers give the box the focus first.
    static void stepDown(QComboBox* box, int steps)
    {
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    }
    /** What config.xml holds now: read by a second settings object, the first untouched. */
    static std::unique_ptr<MyConfig> onDisk() { return std::make_unique<MyConfig>(); }

    // Declared first and so destroyed last: the folder is still there while the settings and the
    // frame go.
    QTemporaryDir home;
    std::unique_ptr<MyConfig> config;
    std::unique_ptr<CCommonFrame> frame;
};

// Takes each group of controls through more than one setting and reads the file at the end. The
// TIFF choices are made before the switch to JPEG and the custom text before the switch to the
// counter, which shows that values of a mode no longer in use are kept.
TEST_F(OutputSettingWindow, EveryControlIsInConfigXmlWhenTheDialogCloses)
{
    QTemporaryDir target;
    MyOutputSettingView* view = open();

    click(view->TIFFButton);
    // The file is read while the dialog is still open: the format is saved at the click, not only
    // on closing.
    EXPECT_EQ(onDisk()->format(), QStringLiteral("TIFF"));
    view->CompressionBox->setFocus();
    stepDown(view->CompressionBox, 2);
    view->DepthBox->setFocus();
    stepDown(view->DepthBox, 1);
    click(view->JPEGButton);
    click(view->MediumButton);

    view->ResizeBox->setFocus();
    stepDown(view->ResizeBox, 2);
    // The width and height fields are on show only for this kind of resizing, so typing into them
    // would prove nothing if the steps had landed elsewhere.
    ASSERT_FALSE(view->WidthEdit->isHidden());
    retype(view->WidthEdit, QStringLiteral("1200"));
    retype(view->HeightEdit, QStringLiteral("900"));

    click(view->SuffixButton);
    view->NamingBox->setFocus();
    stepDown(view->NamingBox, 2);   // None, File name, Custom text
    ASSERT_EQ(view->NameWidget->currentWidget(), view->CustomPage);
    // Cleared without Return, so the example starts from an empty field and grows with each key:
    // É, Ét, Été.
    retype(view->CustomEdit, QString(), false);
    QString typed;
    for (const QChar c : QStringLiteral("Été")) {   // the example follows every key
        type(view->CustomEdit, QString(c));
        typed += c;
        EXPECT_EQ(view->ExampleLabel->text(), QStringLiteral("Example: FileName_") + typed);
    }
    QTest::keyClick(view->CustomEdit, Qt::Key_Return);

    view->NamingBox->setFocus();
    stepDown(view->NamingBox, 1);   // Counter
    ASSERT_EQ(view->NameWidget->currentWidget(), view->CounterPage);
    retype(view->CounterEdit, QString(), false);
    QTest::keyClicks(view->CounterEdit, QStringLiteral("4"));
    EXPECT_EQ(view->ExampleLabel->text(), QStringLiteral("Example: FileName_4"));
    QTest::keyClicks(view->CounterEdit, QStringLiteral("2"));
    EXPECT_EQ(view->ExampleLabel->text(), QStringLiteral("Example: FileName_42"));
    QTest::keyClick(view->CounterEdit, Qt::Key_Return);
    click(view->PrefixButton);   // the number moves in front of the name
    EXPECT_EQ(view->ExampleLabel->text(), QStringLiteral("Example: 42_FileName"));
    click(view->SuffixButton);

    // The folder is picked in the folder dialog: its path typed, then Return. Typing waits
    // until the dialog's name field really has the focus: before that, the dialog's own
    // completion replaces the typed text with the entry it selects (seen under heavy load).
    bool typedFolder = false;
    // Copied inside the timer because the field is out of reach once the dialog has closed. It
    // tells a mistyped path apart from a path the view did not take over.
    QString typedText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || typedFolder || !dialog->isVisible())
            return;
        // Qt's own file dialog gives its name field this object name.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        if (!edit->hasFocus()) {
            dialog->activateWindow();
            edit->setFocus();
            return;   // the next tick looks again
        }
        // Set before the typing starts, so a tick that arrives while the keys are being handled
        // does not type the path a second time.
        typedFolder = true;
        QTest::keyClicks(edit, target.path());
        typedText = edit->text();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // The dialog never stays open past the bound, so a failure cannot hang the test.
    QTimer giveUp;
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QFileDialog*>(modal) || qobject_cast<QMessageBox*>(modal))
            static_cast<QDialog*>(modal)->reject();
        // Starts again at a short interval, since rejecting one dialog can bring up another, such
        // as a message box after the folder dialog.
        giveUp.start(500);
    });
    // Both timers must run before the click: the folder dialog has its own event loop, so the
    // click returns only when the dialog is closed, and only the timers can act meanwhile.
    poll.start(50);
    giveUp.start(60000);
    click(view->SaveButton);
    poll.stop();
    giveUp.stop();
    ASSERT_TRUE(typedFolder) << "the folder dialog never had the focus";
    EXPECT_EQ(typedText, target.path());
    EXPECT_EQ(view->OutputPathEdit->text(), target.path());
    EXPECT_TRUE(view->WarningLabel->text().isEmpty()) << view->WarningLabel->text().toStdString();

    closeByTitleBar();
    const auto disk = onDisk();
    EXPECT_EQ(disk->format(), QStringLiteral("JPEG"));
    EXPECT_EQ(disk->quality(), 70);
    EXPECT_EQ(disk->compression(), QStringLiteral("PackBits"));
    EXPECT_EQ(disk->depth(), QStringLiteral("16 bits"));
    EXPECT_EQ(disk->resizeType(), QStringLiteral("Dimentions"));
    EXPECT_EQ(disk->dimensionsWidth(), 1200);
    EXPECT_EQ(disk->dimensionsHeight(), 900);
    EXPECT_EQ(disk->namingType(), QStringLiteral("Suffix"));
    EXPECT_EQ(disk->detailedType(), QStringLiteral("Counter"));
    EXPECT_EQ(disk->customText(), QStringLiteral("Été"));
    EXPECT_EQ(disk->counter(), 42);
    EXPECT_EQ(disk->outputPath(), target.path());
    EXPECT_TRUE(disk->openAdvance());
}

// Picks values other than the defaults, then looks at the file and the widgets after a restart,
// after a language change in the open dialog, and after a restart in the new language.
TEST_F(OutputSettingWindow, ChoicesHoldAcrossARestartAndALanguageChange)
{
    {
        MyOutputSettingView* view = open();
        click(view->TIFFButton);
        view->CompressionBox->setFocus();
        stepDown(view->CompressionBox, 1);
        view->DepthBox->setFocus();
        stepDown(view->DepthBox, 1);
        click(view->PrefixButton);
        view->NamingBox->setFocus();
        stepDown(view->NamingBox, 4);   // Timestamp
        view->DateBox->setFocus();
        stepDown(view->DateBox, 2);   // DD_MM_YYYY
        closeByTitleBar();
    }
    // The stored words are the same in every language, so one set of expectations serves before
    // and after the change to German.
    auto expectStored = [&](const MyConfig& c, const char* when) {
        EXPECT_EQ(c.format(), QStringLiteral("TIFF")) << when;
        EXPECT_EQ(c.compression(), QStringLiteral("LZW")) << when;
        EXPECT_EQ(c.depth(), QStringLiteral("16 bits")) << when;
        EXPECT_EQ(c.namingType(), QStringLiteral("Prefix")) << when;
        EXPECT_EQ(c.detailedType(), QStringLiteral("Timestamp")) << when;
        EXPECT_EQ(c.dateType(), QStringLiteral("DD_MM_YYYY")) << when;
    };
    // Compares positions and checked states, not texts, because the entries read differently once
    // they are translated.
    auto expectShown = [&](MyOutputSettingView* view, const char* when) {
        EXPECT_TRUE(view->TIFFButton->isChecked()) << when;
        EXPECT_EQ(view->CompressionBox->currentIndex(), 1) << when;
        EXPECT_EQ(view->DepthBox->currentIndex(), 1) << when;
        EXPECT_TRUE(view->PrefixButton->isChecked()) << when;
        EXPECT_EQ(view->NamingBox->currentIndex(), 4) << when;
        EXPECT_EQ(view->DateBox->currentIndex(), 2) << when;
        EXPECT_EQ(view->namingMode(), 6) << when;
    };
    restart();
    expectStored(*config, "after a restart");
    MyOutputSettingView* view = open();
    expectShown(view, "after a restart");

    // The language changes while the dialog is open; the boxes are refilled in German.
    config->setLanguage(QStringLiteral("de"), true);
    // If German could not be loaded, the checks below would run on an unchanged dialog and say
    // nothing about the language change.
    ASSERT_TRUE(loadTranslators(QStringLiteral("de"), kLanguages, QStringLiteral("vivanto")));
    const QString english = view->ExampleLabel->text();
    view->retranslate();
    EXPECT_NE(view->ExampleLabel->text(), english) << "the example is not translated";
    expectShown(view, "after the language change");
    // While the boxes are refilled their current entry can change for a moment. Should that reach
    // the settings, the file would now hold other values than those chosen.
    expectStored(*onDisk(), "after the language change");
    closeByTitleBar();

    restart();
    EXPECT_EQ(config->language(), QStringLiteral("de"));
    expectStored(*config, "after a restart in German");
    expectShown(open(), "after a restart in German");
}

// Covers two kinds of refusal: input that is trimmed as it is typed, such as a separator or
// surplus digits, and input that is rejected whole so that the stored value stays.
TEST_F(OutputSettingWindow, RefusedValuesSayWhyAndChangeNothing)
{
    // Known values are stored before the dialog opens, so a refusal can be recognised by what
    // comes back: 800 for the width, Trip for the text and this folder for the path.
    config->setNamingType(QStringLiteral("Prefix"), true);
    config->setDetailedType(QStringLiteral("Custom text"), true);
    config->setCustomText(QStringLiteral("Trip"), true);
    config->setResizeType(QStringLiteral("Dimentions"), true);
    config->setDimensionsWidth(800, true);
    config->setDimensionsHeight(600, true);
    QTemporaryDir old;
    config->setOutputPath(old.path(), true);
    MyOutputSettingView* view = open();

    retype(view->WidthEdit, QStringLiteral("0"));
    EXPECT_FALSE(view->WarningLabel->text().isEmpty());
    EXPECT_EQ(view->WidthEdit->text(), QStringLiteral("800"));
    EXPECT_EQ(onDisk()->dimensionsWidth(), 800);

    // A separator is dropped as it is typed, and said so at once.
    retype(view->CustomEdit, QString(), false);
    // The refused width has left a warning behind. Without clearing it, the check after the
    // separator would pass on the old text.
    view->WarningLabel->clear();
    QTest::keyClicks(view->CustomEdit, QStringLiteral("a/"));
    EXPECT_EQ(view->CustomEdit->text(), QStringLiteral("a"));
    EXPECT_FALSE(view->WarningLabel->text().isEmpty());
    QTest::keyClicks(view->CustomEdit, QStringLiteral("b"));
    EXPECT_TRUE(view->WarningLabel->text().isEmpty());
    EXPECT_EQ(view->ExampleLabel->text(), QStringLiteral("Example: ab_FileName"));
    // A parent step is shown as refused while typing; Return keeps the stored text.
    QTest::keyClicks(view->CustomEdit, QStringLiteral(".."));
    EXPECT_FALSE(view->WarningLabel->text().isEmpty());
    // The field now holds "ab..", but the example falls back to the stored text instead of using a
    // name that would be refused. "ab" was never committed, so the stored text is still Trip.
    EXPECT_EQ(view->ExampleLabel->text(), QStringLiteral("Example: Trip_FileName"));
    QTest::keyClick(view->CustomEdit, Qt::Key_Return);
    EXPECT_EQ(view->CustomEdit->text(), QStringLiteral("Trip"));
    EXPECT_FALSE(view->WarningLabel->text().isEmpty());
    EXPECT_EQ(onDisk()->customText(), QStringLiteral("Trip"));

    QTemporaryDir scratch;
    QFile plain(scratch.filePath(QStringLiteral("file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The first path runs through a plain file and can never be a folder; the second simply does
    // not exist. Both go straight to the view, without the folder dialog.
    for (const QString& bad : {scratch.filePath(QStringLiteral("file/below")), scratch.filePath(QStringLiteral("missing"))}) {
        view->WarningLabel->clear();
        EXPECT_FALSE(view->chooseOutputFolder(bad));
        EXPECT_FALSE(view->WarningLabel->text().isEmpty()) << bad.toStdString();
        EXPECT_EQ(view->OutputPathEdit->text(), old.path());
        EXPECT_EQ(onDisk()->outputPath(), old.path());
    }
    // The counter takes no more digits than a number holds.
    config->setDetailedType(QStringLiteral("Counter"), true);
    view->NamingBox->setFocus();
    // Counter follows Custom text in the box, so one step is enough.
    stepDown(view->NamingBox, 1);
    retype(view->CounterEdit, QStringLiteral("99999999999"));
    // Eleven digits are typed and nine are kept. Nine nines fit a 32-bit int, whose largest value
    // is 2147483647; ten would not.
    EXPECT_EQ(onDisk()->counter(), 999999999);
    EXPECT_EQ(view->ExampleLabel->text(), QStringLiteral("Example: 999999999_FileName"));
}

}  // namespace
