// The look of the application style sheet on widgets: sizes set in code win over the base
// size, unkeyed buttons, line edits, combo boxes and lists are dark, links take the accent colour, and the
// Chinese and Japanese interface fonts have their glyphs.
#include "common/SystemUtils.h"
#include "gui/frame/SkinForTests.h"
#include "gui/skin/SkinLook.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

class SkinLookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

QImage shot(QWidget* w)
{
    w->ensurePolished();
    w->resize(w->sizeHint().expandedTo(QSize(160, 40)));
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST_F(SkinLookTest, SizeSetInCodeWinsOverTheBaseSize)
{
    QWidget window;
    auto* title = new QLabel(QStringLiteral("Title"), &window);
    QFont big = title->font();
    big.setPixelSize(22);
    title->setFont(big);
    auto* body = new QLabel(QStringLiteral("Body"), &window);
    window.ensurePolished();
    title->ensurePolished();
    body->ensurePolished();
    EXPECT_EQ(QFontInfo(title->font()).pixelSize(), 22);
    EXPECT_EQ(QFontInfo(body->font()).pixelSize(), 12);
}

TEST_F(SkinLookTest, UnkeyedButtonsEditsCombosAndListsAreDarkWithLightText)
{
    QPushButton button(QStringLiteral("Browse"));
    QLineEdit edit(QStringLiteral("text"));
    QComboBox combo;
    combo.addItem(QStringLiteral("Images"));
    QListView list;   // the file dialog's lists
    for (QWidget* w : {static_cast<QWidget*>(&button), static_cast<QWidget*>(&edit),
                       static_cast<QWidget*>(&combo), static_cast<QWidget*>(&list)}) {
        const QImage img = shot(w);
        const QColor inside = img.pixelColor(img.width() - 6, img.height() / 2);
        EXPECT_LT(inside.lightness(), 90) << w->metaObject()->className();
        EXPECT_GT(w->palette().color(w->foregroundRole()).lightness(), 200) << w->metaObject()->className();
    }
    guitest::saveShot(&button, QStringLiteral("look_plain_button"));
}

TEST_F(SkinLookTest, LinksTakeTheAccentColour)
{
    QLabel label(QStringLiteral("<a href=\"https://example.com/\">support link</a>"));
    const QImage img = shot(&label);
    int blue = 0, accent = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                ++blue;
            if (qAbs(c.red() - 0x1f) < 40 && qAbs(c.green() - 0xb5) < 40 && qAbs(c.blue() - 0xa3) < 40)
                ++accent;
        }
    EXPECT_EQ(blue, 0);
    EXPECT_GT(accent, 10);
}

TEST_F(SkinLookTest, ChineseAndJapaneseFontsHaveTheirGlyphs)
{
    struct Case { const char* language; const char* family; const char* text; };
    const Case cases[] = {{"zh", "Noto Sans CJK SC", "简体中文"}, {"jp", "Noto Sans CJK JP", "日本語"}};
    for (const Case& c : cases) {
        applyUiFont(SkinManager::instance()->styleSheet(), QLatin1String(c.language));
        const QFont font = QApplication::font();
        EXPECT_EQ(font.family(), QLatin1String(c.family)) << c.language;
        const QFontMetrics metrics(font);
        for (const QChar ch : QString::fromUtf8(c.text))
            EXPECT_TRUE(metrics.inFont(ch)) << c.language;
    }
    applyUiFont(SkinManager::instance()->styleSheet(), QStringLiteral("en"));
    applySkinLook(qApp, SkinManager::instance()->scale());
}
