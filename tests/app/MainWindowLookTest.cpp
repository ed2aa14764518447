// The main window as start-up assembles it (the main widget in the main frame, the settings
// menu handed to the widget), at scale 1.0 and 1.5 in every interface language: what a
// person sees under the title bar and on the empty page's buttons.
#include "app/MyFrame.h"
#include "common/SystemUtils.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "gui/frame/SkinForTests.h"
#include "gui/frame/TitleBar.h"
#include "views/PhotoActions.h"
#include "views/main/PhotoInfoWidget.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using F = CAbstractFrame;

struct Look {
    double scale;
    const char* language;
};
void PrintTo(const Look& l, std::ostream* os) { *os << l.language << " at " << l.scale; }

/** The skin, its style sheet, the font and the translations of one scale and language, as
 *  start-up sets them; back to 1.0 and English afterwards. */
class LookSetting {
public:
    LookSetting(double scale, const QString& language)
    {
        apply(scale, language);
    }
    ~LookSetting() { apply(1.0, QStringLiteral("en")); }

private:
    static void apply(double scale, const QString& language)
    {
        SkinManager* skin = SkinManager::instance();
        double s = 1.0, points = 1.0;
        skin->initScaleFor(int(1920 * scale), int(1080 * scale), 96.0, &s, &points);
        skin->loadStyleSheet();
        applyUiFont(skin->styleSheet(), language);
        applySkinLook(qApp, skin->scale());
        PhotoInfoWidget::pinScale(scale);
        g_scaleFactor = scale;
        if (g_config)
            g_config->setLanguage(language);
        loadTranslators(language, QStringLiteral(LUMARIS_PROGRAM_DIR "/Language"), QStringLiteral("vivanto"));
    }
};

/** The box of the light pixels (text and icon) inside `r`, its outline left out. */
QRect lightBox(const QImage& shot, const QRect& r)
{
    QRect box;
    for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
        for (int x = r.left() + 2; x < r.right() - 1; ++x)
            if (shot.pixelColor(x, y).lightness() >= 170)
                box |= QRect(x, y, 1, 1);
    return box;
}

class MainWindowLook : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guitest::loadSkin());
        qputenv("APPDATA", root.filePath("appdata").toUtf8());
        ASSERT_TRUE(createApplicationData());
        g_config = new MyConfig(nullptr);
    }
    void TearDown() override
    {
        delete g_config;
        g_config = nullptr;
        destroyApplicationData();
    }
    QTemporaryDir root;
};

TEST_P(MainWindowLook, TitleBarEdgeAndEmptyPageButtons)
{
    const Look look = GetParam();
    LookSetting setting(look.scale, QString::fromLatin1(look.language));
    auto* widget = new PhotoInfoWidget(noPhotoActions(), nullptr, Qt::WindowFlags());
    MyFrame frame(widget, nullptr, F::MainFrameHint | F::ResizableHint | F::CloseHint | F::MaximizeHint | F::MinimizeHint,
                  QPixmap(), 0);
    widget->addMenu(frame.settingsMenu());   // as the controller's binding does
    widget->adjustAddButton();
    frame.show();
    QApplication::processEvents();
    const QImage shot = frame.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(guitest::screenshotDir() + QStringLiteral("look_main_empty_%1_%2.png")
                                             .arg(QLatin1String(look.language))
                                             .arg(look.scale > 1.0 ? QStringLiteral("1.5") : QStringLiteral("1.0")));

    // Right under the title bar the page's dark colour begins: no light strip between them.
    const int below = frame.titleBar()->mapTo(&frame, QPoint(0, frame.titleBar()->height())).y();
    for (int y = below; y < below + int(8 * look.scale); ++y)
        EXPECT_LT(shot.pixelColor(shot.width() / 2, y).lightness(), 80) << "row " << y;

    // The empty page's buttons show their whole caption: each is as wide as it asks to be,
    // and the light pixels of its icon and text span what they need.
    for (QPushButton* b : {widget->OpenButton, widget->AddButton}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_GE(b->width(), b->sizeHint().width());
        EXPECT_EQ(b->height(), int(32 * look.scale));
        const QRect area(b->mapTo(&frame, QPoint(0, 0)), b->size());
        const QRect light = lightBox(shot, area);
        ASSERT_FALSE(light.isEmpty());
        const int needed = b->iconSize().width() + b->fontMetrics().horizontalAdvance(b->text());
        EXPECT_GE(light.width() + int(6 * look.scale), needed) << b->text().toStdString();   // the icon has clear edges
        EXPECT_GE(area.right() - light.right(), 2);   // clear of the right edge
    }
}

INSTANTIATE_TEST_SUITE_P(
    ScalesAndLanguages, MainWindowLook,
    ::testing::Values(Look{1.0, "en"}, Look{1.0, "de"}, Look{1.0, "fr"}, Look{1.0, "zh"}, Look{1.0, "jp"},
                      Look{1.5, "en"}, Look{1.5, "de"}, Look{1.5, "fr"}, Look{1.5, "zh"}, Look{1.5, "jp"}),
    [](const ::testing::TestParamInfo<Look>& i) {
        return std::string(i.param.language) + (i.param.scale > 1.0 ? "_150" : "_100");
    });

}  // namespace
