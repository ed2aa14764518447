// The output settings view: loading the stored choices, every slot's setting, the naming
// modes and example line, refused values, the folder test, language changes and looks.
#include "ViewsTestSupport.h"

#include "common/SystemUtils.h"
#include "config/MyConfig.h"
#include "config/NamingCode.h"
#include "gui/frame/CCommonFrame.h"
#include "views/dialogs/MyOutputSettingView.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A settings file of its own in a temporary user folder, as g_config.
class Settings : public ::testing::Test {
protected:
    // APPDATA has to point at the temporary folder before MyConfig is built, or the test would
    // work on the settings of the user who runs it. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override
    {
        ASSERT_TRUE(guitest::loadSkin());
        ASSERT_TRUE(home.isValid());
        qputenv("APPDATA", home.path().toUtf8());
        config = std::make_unique<MyConfig>();
        g_config = config.get();
    }
    void TearDown() override
    {
        // The global is cleared before the object it points to is destroyed, so it never points at
        // a dead settings object.
        g_config = nullptr;
        config.reset();
        qunsetenv("APPDATA");
    }
    /** Writes the settings file and reads it back in a fresh settings object. */
    void restart()
    {
        // The old object is destroyed before the new one is built. Assigning make_unique straight
        // to config would build the new one first, before the old one is gone, and it could then
        // miss what the old one writes.
        g_config = nullptr;
        config.reset();
        config = std::make_unique<MyConfig>();
        g_config = config.get();
    }
    // Declared before config, so it is destroyed after it and the folder outlasts the settings
    // object that uses it.
    QTemporaryDir home;
    std::unique_ptr<MyConfig> config;
};

TEST_F(Settings, FormStartsOnItsFirstPages)
{
    QWidget named;
    named.setObjectName(QStringLiteral("Mine"));
    Ui_OutputSettingView form;
    form.setupUi(&named);
    // setupUi keeps a name the widget already has and gives its own only to a widget without one,
    // as the unnamed widget below shows.
    EXPECT_EQ(named.objectName(), QStringLiteral("Mine"));
    EXPECT_EQ(form.stackedWidget->currentWidget(), form.TIFFPage);
    EXPECT_EQ(form.NameCmboWidget->currentWidget(), form.FirstPage);
    EXPECT_EQ(form.NameWidget->currentWidget(), form.CounterPage);
    EXPECT_EQ(form.ResizeWidget->currentWidget(), form.DimensionsPage);
    // The resize type is stored with this same spelling, so a changed stored word would no longer
    // equal the one in settings files already written.
    EXPECT_EQ(form.ResizeBox->itemText(2), QStringLiteral("Dimentions"));
    EXPECT_EQ(form.DateBox->itemText(2), QStringLiteral("DD MM YYYY"));
    EXPECT_TRUE(form.WarningLabel->wordWrap());
    QWidget unnamed;
    Ui_OutputSettingView().setupUi(&unnamed);
    EXPECT_EQ(unnamed.objectName(), QStringLiteral("OutputSettingView"));
}

TEST_F(Settings, StoredFormatAndQualityReachTheButtons)
{
    // The values sit on the edges of the bands: 20 to 50 is Low, 51 to 70 Medium and 71 to 100
    // High. 19 and 101 lie just outside and both show Low.
    const QList<QPair<int, const char*>> qualities = {{19, "LowButton"},    {101, "LowButton"}, {20, "LowButton"},
                                                      {50, "LowButton"},    {51, "MediumButton"},
                                                      {70, "MediumButton"}, {71, "HighButton"}, {100, "HighButton"}};
    for (const auto& q : qualities) {
        config->setQuality(q.first);
        // A new view for each value, because the view takes over the stored choices while it is
        // built.
        MyOutputSettingView view(noPhotoActions());
        auto* checked = view.findChild<QPushButton*>(QString::fromLatin1(q.second));
        EXPECT_TRUE(checked && checked->isChecked()) << q.first;
    }
    config->setFormat(QStringLiteral("PNG"));
    config->setCompression(QStringLiteral("LZW"));
    {
        MyOutputSettingView view(noPhotoActions());
        EXPECT_TRUE(view.PNGButton->isChecked());
        EXPECT_EQ(view.stackedWidget->currentIndex(), 1);
        // isHidden tells whether the label itself was hidden. The view is never shown here, so
        // isVisible would be false for every widget and prove nothing.
        EXPECT_TRUE(view.QualityLabel->isHidden());
        EXPECT_EQ(view.CompressionBox->currentIndex(), 1);
    }
    // A stored word that belongs to none of the three buttons leaves them all unchecked and shows
    // page 2.
    config->setFormat(QStringLiteral("GIF"));
    MyOutputSettingView odd(noPhotoActions());
    EXPECT_FALSE(odd.JPEGButton->isChecked() || odd.PNGButton->isChecked() || odd.TIFFButton->isChecked());
    EXPECT_EQ(odd.stackedWidget->currentIndex(), 2);
    EXPECT_EQ(config->format(), QStringLiteral("GIF"));   // loading rewrites nothing
}

TEST_F(Settings, EachControlStoresItsSettingAcrossARestart)
{
    {
        // The block ends the view's life before restart() takes away the settings object it worked
        // with.
        MyOutputSettingView view(noPhotoActions());
        view.show();
        view.TIFFButton->click();
        view.HighButton->click();
        view.CompressionBox->setCurrentIndex(2);
        view.DepthBox->setCurrentIndex(1);
        view.SuffixButton->click();
        // Under Suffix, entry 2 is the custom text, which reads back below as the detailed type.
        view.NamingBox->setCurrentIndex(2);
        view.CustomEdit->setText(QStringLiteral("Trip"));
        // setText does not emit editingFinished or textEdited, so the slot that stores the text is
        // called by hand. The width below is handled the same way.
        view.SltCustomTextEdit();
        view.ResizeBox->setCurrentIndex(2);
        view.WidthEdit->setText(QStringLiteral("1200"));
        view.SltWidthEdit();
        view.AdvancedBtn->click();
        EXPECT_EQ(view.ExampleLabel->text(), QStringLiteral("Example: FileName_Trip"));
        // Suffix with custom text is naming code 11, the code whose exported name ends in "_" and
        // the text.
        EXPECT_EQ(view.namingMode(), 11);
    }
    restart();
    EXPECT_EQ(config->format(), QStringLiteral("TIFF"));
    // The High button stores the top of its band, 100, and not some value from within it.
    EXPECT_EQ(config->quality(), 100);
    EXPECT_EQ(config->compression(), QStringLiteral("PackBits"));
    EXPECT_EQ(config->depth(), QStringLiteral("16 bits"));
    EXPECT_EQ(config->namingType(), QStringLiteral("Suffix"));
    EXPECT_EQ(config->detailedType(), QStringLiteral("Custom text"));
    EXPECT_EQ(config->customText(), QStringLiteral("Trip"));
    EXPECT_EQ(config->resizeType(), QStringLiteral("Dimentions"));
    EXPECT_EQ(config->dimensionsWidth(), 1200);
    EXPECT_TRUE(config->openAdvance());
    // Reading the file itself shows that the choice reached the disk and not only the object in
    // memory.
    QFile file(config->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("PackBits"));
}

// One stored naming scheme and what the view must make of it. detailAfter differs from detail
// where the type does not offer that detail: Base with "Custom text" comes back as "None".
struct NamingCase {
    const char* name;
    const char* type;
    const char* detail;
    const char* date;
    int counter;
    QString example;   // empty: compare only the start below
    int mode;
    // In the cases below, page 0 goes with the counter and page 2 with the timestamp; details that
    // need no entry field hide the widget.
    int nameWidgetPage;   // -1 hidden
    const char* detailAfter;
};

class Naming : public Settings, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(Naming, StoredSchemeShowsItsRowAndMode)
{
    const NamingCase c = GetParam();
    // The whole scheme is stored before the view is built, since loading is what this test checks.
    config->setNamingType(QString::fromLatin1(c.type));
    config->setDetailedType(QString::fromLatin1(c.detail));
    config->setDateType(QString::fromLatin1(c.date));
    config->setCounter(c.counter);
    MyOutputSettingView view(noPhotoActions());
    view.show();
    QString expected = c.example;
    // The cases are built before the tests run, so they carry the mark %date and today's date is
    // filled in here, in the order that MM_DD_YYYY asks for.
    if (expected.contains(QLatin1String("%date")))
        expected.replace(QLatin1String("%date"), QDate::currentDate().toString(QStringLiteral("MM_dd_yyyy")));
    EXPECT_EQ(view.ExampleLabel->text(), expected);
    EXPECT_EQ(view.namingMode(), c.mode);
    if (c.nameWidgetPage < 0) {
        EXPECT_TRUE(view.NameWidget->isHidden());
    } else {
        EXPECT_FALSE(view.NameWidget->isHidden());
        EXPECT_EQ(view.NameWidget->currentIndex(), c.nameWidgetPage);
    }
    // Loading may write the detail back. With Prefix, "Upper case" turns into "None", while the
    // unknown type "Middle" gives mode 0 but leaves the stored "Counter" alone.
    EXPECT_EQ(config->detailedType(), QString::fromLatin1(c.detailAfter));
}

// A counter of 5 under Prefix gives "5_FileName" and mode 3, while Letters shows the bare
// "filename" without the leading "Example: ". The name field becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Stored, Naming,
    ::testing::Values(
        NamingCase{"prefixCounter", "Prefix", "Counter", "DDMMYYYY", 5, "Example: 5_FileName", 3, 0, "Counter"},
        NamingCase{"baseCounter", "Base", "Counter", "DDMMYYYY", 7, "Example: 7", 9, 0, "Counter"},
        NamingCase{"baseCustom", "Base", "Custom text", "DDMMYYYY", 0, "Example: FileName", 0, -1, "None"},
        NamingCase{"prefixUpper", "Prefix", "Upper case", "DDMMYYYY", 0, "Example: FileName", 0, -1, "None"},
        NamingCase{"lettersLower", "Letters", "Lower case", "DDMMYYYY", 0, "filename", 19, -1, "Lower case"},
        NamingCase{"suffixDate", "Suffix", "Timestamp", "MM_DD_YYYY", 0, "Example: FileName_%date", 16, 2,
                   "Timestamp"},
        NamingCase{"prefixName", "Prefix", "File name", "DDMMYYYY", 0, "Example: FileName_FileName", 1, -1,
                   "File name"},
        NamingCase{"unknown", "Middle", "Counter", "DDMMYYYY", 0, "Example: FileName", 0, -1, "Counter"}),
    [](const ::testing::TestParamInfo<NamingCase>& i) { return std::string(i.param.name); });

// A plain TEST without the fixture, since namingCode works from its three strings alone and needs
// neither settings nor a view.
TEST(NamingMode, EveryModeFromItsSettings)
{
    struct Row {
        const char *type, *detail, *date;
        int mode;
    };
    // Each timestamp takes four codes in a row, in the order DDMMYYYY, MMDDYYYY, DD_MM_YYYY,
    // MM_DD_YYYY. Suffix starts at 13, so DD_MM_YYYY is 13 + 2 = 15; Prefix starts at 4. A pairing
    // the type does not offer, an unknown date order such as "YYYY" or an empty type gives 0, the
    // same code as "None".
    const Row rows[] = {
        {"Prefix", "None", "", 0},          {"Prefix", "File name", "", 1},
        {"Prefix", "Custom text", "", 2},   {"Prefix", "Counter", "", 3},
        {"Prefix", "Timestamp", "DDMMYYYY", 4}, {"Prefix", "Timestamp", "MMDDYYYY", 5},
        {"Prefix", "Timestamp", "DD_MM_YYYY", 6}, {"Prefix", "Timestamp", "MM_DD_YYYY", 7},
        {"Base", "File name", "", 8},       {"Base", "Counter", "", 9},
        {"Base", "Custom text", "", 0},     {"Suffix", "File name", "", 10},
        {"Suffix", "Custom text", "", 11},  {"Suffix", "Counter", "", 12},
        {"Suffix", "Timestamp", "DDMMYYYY", 13}, {"Suffix", "Timestamp", "MMDDYYYY", 14},
        {"Suffix", "Timestamp", "DD_MM_YYYY", 15}, {"Suffix", "Timestamp", "MM_DD_YYYY", 16},
        {"Suffix", "Timestamp", "YYYY", 0}, {"Letters", "Leave as it is", "", 17},
        {"Letters", "Upper case", "", 18},  {"Letters", "Lower case", "", 19},
        {"Letters", "Counter", "", 0},      {"", "File name", "", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(namingCode(QString::fromLatin1(r.type), QString::fromLatin1(r.detail), QString::fromLatin1(r.date)),
                  r.mode)
            << r.type << " " << r.detail << " " << r.date;
}

TEST_F(Settings, ExampleFollowsTypingAndSwitching)
{
    config->setNamingType(QStringLiteral("Prefix"));
    config->setDetailedType(QStringLiteral("Counter"));
    config->setCounter(3);
    MyOutputSettingView view(noPhotoActions());
    view.show();
    view.CounterEdit->setText(QStringLiteral("12"));
    // The example follows once the slot has run, which stores the number and draws the line anew
    // from it.
    view.SltCounterEdit();
    EXPECT_EQ(view.ExampleLabel->text(), QStringLiteral("Example: 12_FileName"));
    view.SuffixButton->click();   // the detail stays, the number moves behind the name
    EXPECT_EQ(view.ExampleLabel->text(), QStringLiteral("Example: FileName_12"));
    view.LettersButton->click();
    view.CounterEdit->setText(QStringLiteral("40"));
    view.SltCounterEdit();
    // The counter is stored even under Letters, although the example shows only the file name
    // because no part is added there.
    EXPECT_EQ(config->counter(), 40);
    EXPECT_EQ(view.ExampleLabel->text(), QStringLiteral("FileName"));
    view.DateBox->setCurrentIndex(1);   // under Letters a date order stores nothing
    // The check is for inequality because the test never sets a date type: whatever was there
    // before, entry 1 must not have replaced it.
    EXPECT_NE(config->dateType(), QStringLiteral("MMDDYYYY"));
}

TEST_F(Settings, CustomTextNeverLeavesTheFolder)
{
    config->setNamingType(QStringLiteral("Prefix"));
    config->setDetailedType(QStringLiteral("Custom text"));
    config->setCustomText(QStringLiteral("Trip"));
    MyOutputSettingView view(noPhotoActions());
    view.show();
    view.CustomEdit->setFocus();
    // Real key events go through what the field refuses while typing: both slashes are dropped and
    // the letters stay, so "Trip" grows to "Tripabc". Typing alone stores nothing, as the loop
    // below still finds "Trip" in the settings.
    QTest::keyClicks(view.CustomEdit, QStringLiteral("a/b\\c"));
    EXPECT_EQ(view.CustomEdit->text(), QStringLiteral("Tripabc"));
    // setText gets past the checks on typing, so the slot has to refuse these itself: two dots
    // alone, two dots inside a name, and a control character. After each refusal the field goes
    // back to the stored text and a warning shows.
    for (const QString& bad : {QStringLiteral(".."), QStringLiteral("x..y"), QStringLiteral("tab\there")}) {
        view.CustomEdit->setText(bad);
        view.SltCustomTextEdit();
        EXPECT_EQ(config->customText(), QStringLiteral("Trip")) << bad.toStdString();
        EXPECT_EQ(view.CustomEdit->text(), QStringLiteral("Trip"));
        EXPECT_FALSE(view.WarningLabel->text().isEmpty());
    }
    view.CustomEdit->setText(QStringLiteral("Été 2024"));
    view.SltCustomTextEdit();
    EXPECT_EQ(config->customText(), QStringLiteral("Été 2024"));
    // An accepted text also clears the warning that the last refused one left behind.
    EXPECT_TRUE(view.WarningLabel->text().isEmpty());
    EXPECT_EQ(view.ExampleLabel->text(), QStringLiteral("Example: Été 2024_FileName"));
}

TEST_F(Settings, SizesAreOneTo6000)
{
    config->setDimensionsWidth(800);
    config->setDimensionsHeight(600);
    MyOutputSettingView view(noPhotoActions());
    // The rows run in order on one view, and each refused value must leave the 6000 of the first
    // row in place. 99999999999 does not fit a 32-bit int, so it also tests a failed conversion.
    // The closing 1 shows that the lowest size is still accepted after the refusals.
    const QList<QPair<QString, int>> widths = {{QStringLiteral("6000"), 6000}, {QStringLiteral("6001"), 6000},
                                               {QStringLiteral("0"), 6000},    {QStringLiteral("99999999999"), 6000},
                                               {QStringLiteral("1"), 1}};
    for (const auto& w : widths) {
        view.WidthEdit->setText(w.first);
        view.SltWidthEdit();
        EXPECT_EQ(config->dimensionsWidth(), w.second) << w.first.toStdString();
    }
    view.HeightEdit->setText(QStringLiteral("0"));
    view.SltHeightEdit();
    EXPECT_EQ(config->dimensionsHeight(), 600);
    // A refused size is taken out of the field as well, so the view does not show a number that is
    // not stored.
    EXPECT_EQ(view.HeightEdit->text(), QStringLiteral("600"));
    EXPECT_FALSE(view.WarningLabel->text().isEmpty());
}

TEST_F(Settings, OutputFolderMustExistBeWritableAndHaveRoom)
{
    // The old path is stored without a test of the folder; the test belongs to chooseOutputFolder.
    // That lets the checks below see whether a refusal left the setting alone.
    config->setOutputPath(QStringLiteral("/old"));
    MyOutputSettingView view(noPhotoActions());
    QTemporaryDir target;
    QFile plain(target.filePath(QStringLiteral("file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A path below a regular file cannot be made or written, even by root.
    EXPECT_FALSE(view.chooseOutputFolder(target.filePath(QStringLiteral("file/below"))));
    EXPECT_EQ(config->outputPath(), QStringLiteral("/old"));
    EXPECT_FALSE(view.WarningLabel->text().isEmpty());
    // A folder that does not exist is refused and not created, even where its parent could be
    // written to.
    EXPECT_FALSE(view.chooseOutputFolder(target.filePath(QStringLiteral("missing"))));
    // Any Linux folder is asked for its own free space, not a drive letter.
    EXPECT_TRUE(view.chooseOutputFolder(target.path()));
    // Only the accepted folder reaches the settings and the field, and it removes the earlier
    // warning.
    EXPECT_EQ(config->outputPath(), target.path());
    EXPECT_EQ(view.OutputPathEdit->text(), target.path());
    EXPECT_TRUE(view.WarningLabel->text().isEmpty());
}

TEST_F(Settings, LanguageChangeKeepsTheChoices)
{
    config->setCompression(QStringLiteral("LZW"));
    config->setDepth(QStringLiteral("16 bits"));
    config->setResizeType(QStringLiteral("Dimentions"));
    config->setNamingType(QStringLiteral("Suffix"));
    config->setDetailedType(QStringLiteral("Timestamp"));
    config->setDateType(QStringLiteral("DD_MM_YYYY"));
    MyOutputSettingView view(noPhotoActions());
    view.setResizeType(config->resizeType());
    // A translated entry is still stored by its own word.
    view.CompressionBox->setItemText(2, QStringLiteral("PackBits (übersetzt)"));
    // Choosing the entry by its index must store "PackBits", not the text on display. Storing the
    // shown text would make the setting depend on the language.
    view.CompressionBox->setCurrentIndex(2);
    EXPECT_EQ(config->compression(), QStringLiteral("PackBits"));
    // Back to entry 1, so that the checks after retranslate() have a known choice to find again.
    view.CompressionBox->setCurrentIndex(1);

    // Changing the entries of a combo box can move its index and so set off the slots that store a
    // choice. Both the stored words and the indexes are compared afterwards to show that neither
    // moved.
    view.retranslate();
    EXPECT_EQ(config->compression(), QStringLiteral("LZW"));
    EXPECT_EQ(config->depth(), QStringLiteral("16 bits"));
    EXPECT_EQ(config->resizeType(), QStringLiteral("Dimentions"));
    EXPECT_EQ(config->detailedType(), QStringLiteral("Timestamp"));
    EXPECT_EQ(config->dateType(), QStringLiteral("DD_MM_YYYY"));
    EXPECT_EQ(view.CompressionBox->currentIndex(), 1);
    EXPECT_EQ(view.DepthBox->currentIndex(), 1);
    EXPECT_EQ(view.ResizeBox->currentIndex(), 2);
    EXPECT_EQ(view.DateBox->currentIndex(), 2);
    // Suffix with a timestamp in DD_MM_YYYY order is code 15, so the scheme as a whole came
    // through too.
    EXPECT_EQ(view.namingMode(), 15);
}

TEST_F(Settings, AdvancedRowsAndExportButton)
{
    // The sizes below are plain pixel counts that hold at scale 1.0 only, so the scale is pinned
    // before the view is built.
    viewtest::PinnedScale pin(1.0);
    MyOutputSettingView view(noPhotoActions());
    view.show();
    view.SltAdvancedBtn(false);
    EXPECT_EQ(view.size(), QSize(496, 306));
    EXPECT_TRUE(view.NamingLabel->isHidden());
    EXPECT_TRUE(view.ResizeWidget->isHidden());
    view.SltAdvancedBtn(true);
    // Opening the advanced rows adds 170 pixels of height, from 306 to 476, and leaves the width
    // at 496.
    EXPECT_EQ(view.size(), QSize(496, 476));
    EXPECT_FALSE(view.ExampleLabel->isHidden());
    EXPECT_EQ(view.gridLayout->rowMinimumHeight(5), 57);
    view.setPhotoCount(1);
    // The count picks between singular and plural wording, so 1 is tested apart from 12.
    EXPECT_EQ(view.ExportBtn->text(), QStringLiteral("Output 1 photo"));
    view.setPhotoCount(12);
    EXPECT_EQ(view.ExportBtn->text(), QStringLiteral("Output 12 photos"));
}

// The row under the format buttons holds the format's options; PNG has none, and its row
// takes no room: the advanced button follows the format buttons and the view is shorter by
// the row, so the space above the export button stays as it is for JPEG.
TEST_F(Settings, PngLeavesNoGapWhereTheQualityWas)
{
    for (const double scale : {1.0, 1.5}) {
        // Pinned anew in each round and before the view is built, so every view is laid out at one
        // scale from the start.
        viewtest::PinnedScale pin(scale);
        MyOutputSettingView view(noPhotoActions());
        view.show();
        for (const bool open : {false, true}) {
            view.AdvancedBtn->setChecked(open);
            // setChecked emits no clicked signal, so the slot that opens or shuts the rows is
            // called as well.
            view.SltAdvancedBtn(open);
            struct Looks {
                int belowFormats, aboveExport, height;
            };
            // Selects a format and lets the pending layout events run before measuring, as the
            // positions would otherwise still be those of the format before. QRect::bottom() is
            // the last row inside the rectangle, so two widgets that touch measure 1 and not 0.
            auto looks = [&](QPushButton* format) {
                format->click();
                QApplication::processEvents();
                const QRect formats = view.formatWidget->geometry();
                return Looks{view.AdvancedBtn->geometry().top() - formats.bottom(),
                             view.ExportBtn->mapTo(&view, QPoint(0, 0)).y() -
                                 view.AdvancedBtn->geometry().bottom(),
                             view.height()};
            };
            // Measured one after the other on the same view. TIFF comes after PNG, so its equal
            // numbers also show that the row returns once PNG has taken it away.
            const Looks jpeg = looks(view.JPEGButton), png = looks(view.PNGButton), tiff = looks(view.TIFFButton);
            const std::string at = "scale " + std::to_string(scale) + (open ? ", advanced open" : "");
            EXPECT_GE(jpeg.belowFormats, int(63 * scale)) << at;
            EXPECT_EQ(tiff.belowFormats, jpeg.belowFormats) << at;
            // The row is 63 pixels at scale 1.0. At 1.5 it is 94.5, which int() cuts to 94, and
            // the advanced button must move up by exactly that.
            EXPECT_EQ(png.belowFormats, jpeg.belowFormats - int(63 * scale)) << at << ": a gap of " << png.belowFormats;
            // The view loses as much height as the button moved up. Were only one of the two to
            // change, the space above the export button would differ.
            EXPECT_EQ(png.height, jpeg.height - (jpeg.belowFormats - png.belowFormats)) << at;
            EXPECT_EQ(png.aboveExport, jpeg.aboveExport) << at;
            EXPECT_EQ(tiff.height, jpeg.height) << at;
        }
    }
}

// ---- looks: both scales, all five languages, nothing cut ----

struct LookCase {
    // The short word that both the language setting and loadTranslators take, such as "de" or
    // "jp".
    const char* language;
    double scale;
};

class OutputLooks : public Settings, public ::testing::WithParamInterface<LookCase> {};

TEST_P(OutputLooks, EveryTextFits)
{
    const LookCase c = GetParam();
    viewtest::PinnedScale pin(c.scale);
    config->setLanguage(QString::fromLatin1(c.language));
    config->setNamingType(QStringLiteral("Prefix"));
    config->setDetailedType(QStringLiteral("Counter"));
    // A translation that fails to load would leave English texts and let the case pass without
    // testing its language. Only "en" may go on without one.
    ASSERT_TRUE(loadTranslators(QString::fromLatin1(c.language), QStringLiteral(LUMARIS_PROGRAM_DIR "/Language"),
                                QStringLiteral("vivanto")) ||
                QString::fromLatin1(c.language) == QLatin1String("en"));
    auto* view = new MyOutputSettingView(noPhotoActions());
    view->retranslate();
    view->setPhotoCount(3);
    view->adjustForLanguage();
    // The advanced rows are opened because the loops below skip what is not visible, and their
    // texts have to fit too.
    view->AdvancedBtn->setChecked(true);
    view->SltAdvancedBtn(true);
    view->adjustNamingWidgets();
    view->setResizeType(config->resizeType());
    CCommonFrame frame(view, nullptr, CAbstractFrame::CloseHint);
    frame.setProperty(STYLE_KEY, "OUTPUTVIEW_WIDGET");
    frame.setTitleObjectName(QStringLiteral("aboutFrame"));
    frame.show();
    // Lets the layout finish, since every check below reads final widths and positions.
    QApplication::processEvents();
    for (QLabel* l : view->findChildren<QLabel*>()) {
        // A label that wraps may spread its text over several lines, so the width of the text on
        // one line says nothing about it.
        if (!l->isVisible() || l->text().isEmpty() || l->wordWrap())
            continue;
        EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
            << c.language << " label " << l->objectName().toStdString() << " " << l->text().toStdString();
    }
    for (QWidget* w : view->findChildren<QWidget*>()) {
        // geometry() counts from the parent's corner, so only direct children can be compared with
        // the view's own rectangle.
        if (w->isVisible() && !w->isWindow() && w->parentWidget() == view) {
            EXPECT_TRUE(view->rect().contains(w->geometry()))
                << c.language << " off the edge: " << w->objectName().toStdString();
        }
    }
    for (QPushButton* b : view->findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        // A button reports an icon size even when it has no icon, so the width counts only where
        // an icon is set. A text of 60 pixels beside a 16 pixel icon then needs 60 + 16 + 8 = 84.
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width();
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + icon + 8)
            << c.language << " button " << b->objectName().toStdString() << " " << b->text().toStdString();
        // The style's own margins come on top of the text: narrower than its hint, the text is cut.
        EXPECT_GE(b->width(), b->sizeHint().width())
            << c.language << " button " << b->objectName().toStdString() << " " << b->text().toStdString();
    }
    // Buttons of one row never lie over each other, as when a row is squeezed below its size.
    const QList<QPushButton*> buttons = view->findChildren<QPushButton*>();
    // Comparing the pointers takes each pair once and never a button with itself. Both must have
    // the same parent, or their positions would count from different corners.
    for (QPushButton* a : buttons)
        for (QPushButton* b : buttons)
            if (a < b && a->isVisible() && b->isVisible() && a->parentWidget() == b->parentWidget()) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << c.language << " " << a->objectName().toStdString() << " over " << b->objectName().toStdString();
            }
    // The picture is for looking at and no check reads it. Language and scale are in its name, so
    // the cases do not overwrite each other.
    frame.grab().save(guitest::screenshotDir() + QStringLiteral("output_settings_%1_%2.png")
                                                      .arg(QString::fromLatin1(c.language), viewtest::scaleName(c.scale)));
    // Translators act on the whole application, so English is put back for later tests that
    // compare English texts. The checks above are EXPECTs, which do not leave the test early, so a
    // text that does not fit still gets here.
    loadTranslators(QStringLiteral("en"), QStringLiteral(LUMARIS_PROGRAM_DIR "/Language"), QStringLiteral("vivanto"));
}

// Every language runs at both scales, since widths rounded at 1.5 can cut a text that fits at 1.0.
INSTANTIATE_TEST_SUITE_P(Languages, OutputLooks,
                         ::testing::Values(LookCase{"en", 1.0}, LookCase{"en", 1.5}, LookCase{"de", 1.0},
                                           LookCase{"de", 1.5}, LookCase{"fr", 1.0}, LookCase{"fr", 1.5},
                                           LookCase{"zh", 1.0}, LookCase{"zh", 1.5}, LookCase{"jp", 1.0},
                                           LookCase{"jp", 1.5}),
                         [](const ::testing::TestParamInfo<LookCase>& i) {
                             // A test name may not hold a dot, so 1.5 is written "_15" and 1.0
                             // "_10", as in "de_15".
                             return std::string(i.param.language) + (i.param.scale > 1.0 ? "_15" : "_10");
                         });

}  // namespace
