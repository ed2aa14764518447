// The about dialog: its tree, the links that open on a left press only, sizes by scale, and
// how it looks in every language.
#include "ViewsTestSupport.h"

#include "common/SystemUtils.h"
#include "gui/frame/CCommonFrame.h"
#include "views/dialogs/ClickLabel.h"
#include "views/dialogs/MyAboutView.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A fatal failure in SetUp keeps the test body from running, so no dialog is examined without its
// skin.
class About : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

TEST_F(About, LinksSitBetweenTheCaptions)
{
    QWidget named;
    named.setObjectName(QStringLiteral("Mine"));
    // The widget already has a name, and setupUi must not replace it.
    Ui_AboutView().setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("Mine"));

    MyAboutView view;
    QVBoxLayout* column = view.verticalLayout;
    // The column is checked by position: the links at 4 and 7 come right after their captions at 3
    // and 6. An item added higher up shifts all the indexes after it.
    EXPECT_EQ(column->itemAt(0)->widget(), view.TitleLabel);
    EXPECT_EQ(column->itemAt(3)->widget(), view.SupportLabel);
    EXPECT_EQ(column->itemAt(4)->widget(), view.supportLinkLabel());
    EXPECT_EQ(column->itemAt(6)->widget(), view.WebSiteLabel);
    EXPECT_EQ(column->itemAt(7)->widget(), view.websiteLinkLabel());
    EXPECT_EQ(view.windowTitle(), QStringLiteral("About"));
}

TEST_F(About, OnlyALeftPressOpensALink)
{
    MyAboutView view;
    ClickLabel* link = view.supportLinkLabel();
    // This cuts just the connections from clicked to the view, so the spy made next still hears
    // the signal.
    QObject::disconnect(link, &ClickLabel::clicked, &view, nullptr);   // no browser in a test
    QSignalSpy clicks(link, &ClickLabel::clicked);
    // These are presses without a release, because the signal is expected on the press itself.
    QTest::mousePress(link, Qt::RightButton);
    QTest::mousePress(link, Qt::MiddleButton);
    EXPECT_EQ(clicks.count(), 0);
    // Without a position mousePress uses the widget's centre; this press is near the top left
    // corner and must count as well.
    QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(About, AddressesAreShownNotInterpreted)
{
    // The quote and bracket in this address would end the href attribute and its tag, and let the
    // bold element into the label as markup.
    const QString text = MyAboutView::linkText(QStringLiteral("https://x.example/\"><b>bold</b>"));
    EXPECT_FALSE(text.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(text.contains(QStringLiteral("&lt;b&gt;")));
    // With no address, nothing follows the opening tag and its empty href.
    EXPECT_TRUE(MyAboutView::linkText(QString()).endsWith(QStringLiteral("<a href=\"\">")));
}

TEST_F(About, VersionSurvivesALanguageChange)
{
    MyAboutView view;
    // The text is compared with its own earlier value, not with a fixed number, so a new release
    // does not break the test.
    const QString version = view.VersionNumLabel->text();
    view.retranslate();
    EXPECT_EQ(view.VersionNumLabel->text(), version);
}

TEST_F(About, DoubleScale)
{
    viewtest::PinnedScale pin(2.0);
    MyAboutView view;
    // The unscaled dialog is 516 by 396, so a scale of 2 gives 1032 by 792.
    EXPECT_EQ(view.size(), QSize(1032, 792));
    // ReturnByValue selects the overload that returns a pixmap instead of a pointer to one.
    const QPixmap logo = view.AboutIconLabel->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(logo.isNull());
    EXPECT_LE(logo.width(), 300);
    EXPECT_LE(logo.height(), 300);
}

struct Look {
    const char* language;
    double scale;
};

class AboutLooks : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guitest::loadSkin());
        // The data is global, so it is made when there is none yet and later cases in the same
        // process reuse it.
        if (!g_appData) {
            ASSERT_TRUE(createApplicationData());   // the edition's version and addresses
        }
    }
};

TEST_P(AboutLooks, EveryTextFits)
{
    const Look c = GetParam();
    viewtest::PinnedScale pin(c.scale);
    const QString folder = QStringLiteral(LUMARIS_PROGRAM_DIR "/Language");
    // The language is loaded before the dialog is made; retranslate() and updateLinks() then set
    // the texts again before anything is measured.
    loadTranslators(QString::fromLatin1(c.language), folder, QStringLiteral("vivanto"));
    auto* view = new MyAboutView;
    view->retranslate();
    view->updateLinks();
    CCommonFrame frame(view, nullptr, CAbstractFrame::CloseHint);
    frame.setProperty(STYLE_KEY, "ABOUT_FRAME");
    frame.setTitleObjectName(QStringLiteral("aboutFrame"));
    frame.show();
    // Handles the pending layout and show events, so that the labels have their final geometry
    // when they are measured.
    QApplication::processEvents();
    for (QLabel* l : view->findChildren<QLabel*>()) {
        // Labels with markup are passed over, because horizontalAdvance would count the tags as
        // visible text. The two links are measured by their size hints further down.
        if (!l->isVisible() || l->text().isEmpty() || l->textFormat() == Qt::RichText ||
            l->text().startsWith(QLatin1String("<")))
            continue;
        EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
            << c.language << " " << l->objectName().toStdString() << " " << l->text().toStdString();
        // A label's geometry is in its parent's coordinates, so this comparison relies on the
        // labels being direct children of the view.
        EXPECT_TRUE(view->rect().contains(l->geometry())) << c.language << " " << l->objectName().toStdString();
    }
    // At 1.5 this gives 774 by 594, both whole, so the cast to int cuts nothing off.
    EXPECT_EQ(view->size(), QSize(int(516 * c.scale), int(396 * c.scale)));
    EXPECT_FALSE(view->VersionNumLabel->text().isEmpty());
    EXPECT_TRUE(view->websiteLinkLabel()->isVisible());
    for (ClickLabel* link : {view->supportLinkLabel(), view->websiteLinkLabel()}) {
        EXPECT_LE(link->sizeHint().width(), link->width()) << c.language << " link cut";
        EXPECT_TRUE(view->rect().contains(link->geometry()));
    }
    frame.grab().save(guitest::screenshotDir() + QStringLiteral("about_%1_%2.png")
                                                      .arg(QString::fromLatin1(c.language), viewtest::scaleName(c.scale)));
    // Translators act on the whole process, and other tests expect English, such as the window
    // title "About".
    loadTranslators(QStringLiteral("en"), folder, QStringLiteral("vivanto"));
}

INSTANTIATE_TEST_SUITE_P(Languages, AboutLooks,
                         ::testing::Values(Look{"en", 1.0}, Look{"en", 1.5}, Look{"de", 1.0}, Look{"de", 1.5},
                                           Look{"fr", 1.0}, Look{"fr", 1.5}, Look{"zh", 1.0}, Look{"zh", 1.5},
                                           Look{"jp", 1.0}, Look{"jp", 1.5}),
                         [](const ::testing::TestParamInfo<Look>& i) {
                             // Test names may hold just letters, digits and underscores, so German
                             // at 1.5 becomes de_15. Every scale above 1 gets the same ending, so
                             // a third scale would need one of its own to keep the names distinct.
                             return std::string(i.param.language) + (i.param.scale > 1.0 ? "_15" : "_10");
                         });

}  // namespace
