// The manager's rules on small hand-made skins: display scale, fonts, cutting and scaling,
// state maps, parts, colours, size tokens and the logo walk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMovie>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include "GifWriter.h"
#include "SkinTestSupport.h"
#include "support/FreshProcess.h"

using namespace skintest;

namespace {

TEST(DisplayScale, FromResolution)
{
    struct Case { int w, h; double scale; };
    const Case cases[] = {
        {1920, 1080, 1.0},    {2560, 1440, 2560 / 1920.0}, {3840, 2160, 2.0}, {5120, 2880, 2.0},
        {1366, 768, 1.0},     {3840, 1080, 1.0},           {5120, 1440, 2560 / 1920.0},
        {3440, 1440, 1.0},    {3839, 1920, 3839 / 1920.0}, {1920, 0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SkinManager::scaleForResolution(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

TEST(DisplayScale, PointScaleAndOutputs)
{
    SkinManager m;
    double scale = 0, points = 0;
    m.initScaleFor(1920, 1080, 96, &scale, &points);
    EXPECT_DOUBLE_EQ(scale, 1.0);
    EXPECT_DOUBLE_EQ(points, 96 / 72.0);
    m.initScaleFor(2880, 1620, 144, &scale, &points);
    EXPECT_DOUBLE_EQ(scale, 1.5);
    EXPECT_DOUBLE_EQ(points, 3.0);
    EXPECT_DOUBLE_EQ(m.scale(), 1.5);
    // The real display: whatever it is, the scale stays in bounds.
    m.initScale(&scale, &points);
    EXPECT_GE(scale, 1.0);
    EXPECT_LE(scale, 2.0);
}

TEST(DisplayScale, ScaledFontTruncates)
{
    auto m = managerAtScale(2560 / 1920.0);
    EXPECT_EQ(m->scaledFont(11, false).pixelSize(), 14);  // 14.667
    EXPECT_TRUE(m->scaledFont(11, true).bold());
    m = managerAtScale(1.5);
    EXPECT_EQ(m->scaledFont(12, false).pixelSize(), 18);
    EXPECT_FALSE(m->scaledFont(12, false).bold());
    EXPECT_EQ(m->scaledFont(12, false).family(), QApplication::font().family());
}

// A skin root with one skin of a plain 256 × 128 atlas and the given description.
class HandMadeSkin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + "/Style1");
        QImage atlas(256, 128, QImage::Format_ARGB32);
        atlas.fill(Qt::red);
        QPainter(&atlas).fillRect(QRect(100, 0, 100, 100), Qt::blue);
        ASSERT_TRUE(atlas.save(dir.path() + "/Style1/AllImage.png"));
        ASSERT_TRUE(writeText(dir.path() + "/AllImage.xml", R"(<?xml version="1.0"?>
<Atlas>
  <Common>
    <btn><Normal x="0" y="0" width="64" height="56"/><Hover x="100" y="0" width="64" height="56"/></btn>
    <small><Normal x="0" y="0" width="15" height="15"/></small>
    <dot><Normal x="0" y="0" width="1" height="1"/></dot>
    <twenty><Normal x="0" y="0" width="20" height="20"/></twenty>
    <whole><Normal x="0" y="0"/></whole>
    <outside><Normal x="300" y="300" width="10" height="10"/></outside>
    <edge><Normal x="240" y="120" width="40" height="40"/></edge>
    <empty/>
    <frames><A x="0" y="0" width="8" height="8"/><B x="100" y="0" width="8" height="8"/><C x="0" y="0" width="16" height="8"/></frames>
    <odd><Normal x="0" y="0" width="8" height="8"/><Weird x="100" y="0" width="8" height="8"/></odd>
  </Common>
  <Other>
    <only><Normal x="0" y="0" width="40" height="40"/></only>
  </Other>
</Atlas>
)"));
        ASSERT_TRUE(writeText(dir.path() + "/Style1/Color.xml", R"(<?xml version="1.0"?>
<Colors>
  <Failed><BugReportColor/><Other color="#123456" R="18" G="52" B="86"/><Other color="#ffffff"/></Failed>
  <Hollow/>
</Colors>
)"));
    }

    std::unique_ptr<SkinManager> load(double scale)
    {
        auto m = managerAtScale(scale);
        EXPECT_EQ(m->init(0, skinNames(), builtInEdition(), dir.path()), 3);
        m->ChangePart(QStringLiteral("Common"));
        return m;
    }

    QTemporaryDir dir;
};

TEST_F(HandMadeSkin, CutsScaleAndTruncate)
{
    struct Case { double scale; bool half; const char* name; QSize size; };
    const Case cases[] = {
        {1.0, true, "btn", {32, 28}},      {1.5, true, "btn", {48, 42}},
        {1.0, true, "small", {7, 7}},      {1.0, true, "dot", {0, 0}},
        {2560 / 1920.0, false, "twenty", {26, 26}},
        {1.0, true, "whole", {128, 64}},   {1.0, false, "whole", {256, 128}},
        {1.0, true, "outside", {0, 0}},        {1.0, false, "edge", {16, 8}},
        {1.0, true, "empty", {0, 0}},          {1.0, true, "missing", {0, 0}},
    };
    for (const Case& c : cases) {
        auto m = load(c.scale);
        m->setDoubleSizeAtlas(c.half);
        EXPECT_EQ(m->getPixmap(QLatin1String(c.name)).size(), c.size)
            << c.name << " at " << c.scale << (c.half ? " half" : "");
    }
}

TEST_F(HandMadeSkin, CutTakesTheRightPixels)
{
    auto m = load(2.0);  // half at scale 2: the cut is the rectangle as it stands
    QMap<int, QPixmap> states;
    m->getStatePixmaps(states, QStringLiteral("btn"), true);
    ASSERT_EQ(states[SkinManager::Normal].size(), QSize(64, 56));
    EXPECT_EQ(states[SkinManager::Normal].toImage().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(states[SkinManager::Hover].toImage().pixelColor(10, 10), QColor(Qt::blue));
}

TEST_F(HandMadeSkin, StateMapKeepsMissingStates)
{
    auto m = load(1.0);
    QMap<int, QPixmap> states;
    const QPixmap marker(3, 3);
    states[SkinManager::On] = marker;
    states[SkinManager::Down] = marker;
    m->getStatePixmaps(states, QStringLiteral("btn"), true);
    EXPECT_EQ(states.keys(), (QList<int>{1, 2, 3, 5}));
    EXPECT_EQ(states[SkinManager::Normal].size(), QSize(32, 28));
    EXPECT_EQ(states[SkinManager::Hover].size(), QSize(32, 28));
    EXPECT_EQ(states[SkinManager::On].size(), QSize(3, 3));
    // Unknown tags are dropped; a missing element leaves the map alone.
    QMap<int, QPixmap> odd;
    m->getStatePixmaps(odd, QStringLiteral("odd"), false);
    EXPECT_EQ(odd.keys(), QList<int>{1});
    m->getStatePixmaps(odd, QStringLiteral("missing"), false);
    m->getStatePixmaps(odd, QStringLiteral("empty"), false);
    EXPECT_EQ(odd.keys(), QList<int>{1});
}

TEST_F(HandMadeSkin, FrameListReplacesWhatItHeld)
{
    auto m = load(1.0);
    m->setDoubleSizeAtlas(false);
    QList<QPixmap> list{QPixmap(1, 1)};
    m->getPixmapList(list, QStringLiteral("frames"));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(list[1].toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(list[2].size(), QSize(16, 8));
    m->getPixmapList(list, QStringLiteral("empty"));
    m->getPixmapList(list, QStringLiteral("missing"));
    EXPECT_EQ(list.size(), 3);
}

TEST_F(HandMadeSkin, MissingPartKeepsThePreviousOne)
{
    auto m = load(1.0);
    EXPECT_FALSE(m->getPixmap(QStringLiteral("btn")).isNull());
    m->ChangePart(QStringLiteral("NoSuchPart"));
    EXPECT_FALSE(m->getPixmap(QStringLiteral("btn")).isNull());
    m->ChangePart(QStringLiteral("Other"));
    EXPECT_TRUE(m->getPixmap(QStringLiteral("btn")).isNull());
    EXPECT_FALSE(m->getPixmap(QStringLiteral("only")).isNull());
}

TEST_F(HandMadeSkin, NullAtlasGivesNullImages)
{
    QFile::remove(dir.path() + "/Style1/AllImage.png");
    auto m = load(1.0);
    EXPECT_TRUE(m->getPixmap(QStringLiteral("btn")).isNull());
    EXPECT_TRUE(m->getPixmap(QStringLiteral("whole")).isNull());
}

TEST_F(HandMadeSkin, ColourGroups)
{
    auto m = load(1.0);
    QMap<QString, QString> texts{{QStringLiteral("keep"), QStringLiteral("me")}};
    m->colorMap(texts, QStringLiteral("Missing"));
    m->colorMap(texts, QStringLiteral("Hollow"));
    EXPECT_EQ(texts.keys(), QStringList{QStringLiteral("keep")});
    m->colorMap(texts, QStringLiteral("Failed"));
    EXPECT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.value(QStringLiteral("BugReportColor"), QStringLiteral("x")), QString());
    EXPECT_EQ(texts.value(QStringLiteral("Other")), QStringLiteral("#ffffff"));  // later wins
    QMap<QString, QColor> values;
    m->colorValues(values, QStringLiteral("Failed"));
    EXPECT_EQ(values.value(QStringLiteral("BugReportColor")), QColor(0, 0, 0, 255));
    EXPECT_EQ(values.value(QStringLiteral("Other")), QColor(0, 0, 0, 255));
}

TEST_F(HandMadeSkin, ScaleMovieRounds)
{
    QList<QImage> frames;
    for (int i = 0; i < 2; ++i) {
        QImage f(20, 20, QImage::Format_ARGB32);
        f.fill(i ? Qt::white : Qt::black);
        frames.append(f);
    }
    const QString gif = dir.path() + "/twenty.gif";
    ASSERT_TRUE(skingen::writeGif(gif, frames, 10, nullptr));
    auto m = load(1.25);
    QMovie movie(gif);
    m->scaleMovie(&movie, false);
    EXPECT_EQ(movie.scaledSize(), QSize(25, 25));
    m->scaleMovie(&movie, true);
    EXPECT_EQ(movie.scaledSize(), QSize(13, 13));  // 12.5 rounds up
    QMovie missing(dir.path() + "/none.gif");
    m->scaleMovie(&missing, false);  // nothing to measure: left alone
    EXPECT_EQ(missing.scaledSize(), QSize());
    m->scaleMovie(nullptr, false);
}

TEST(SizeTokens, Rewriting)
{
    struct Case { double scale; const char* in; const char* out; };
    const Case cases[] = {
        {1.5, "font-size: FONT_12px;", "font-size: 18px;"},
        {1.5, "margin-left: SIZECHANGE_-5px;", "margin-left: -8px;"},
        {2560 / 1920.0, "font-size: FONT_14px;", "font-size: 19px;"},
        {1.0, "font-size: FONT_ 13 px;", "font-size: 13px;"},
        {1.5, "font_12px; Font_12px", "font_12px; Font_12px"},
        {1.5, "a { color: red; }", "a { color: red; }"},
        {2.0, "w: SIZECHANGE_10px; h: FONT_3px;", "w: 20px; h: 6px;"},
        {2.0, "/* FONT_10px */", "/* 20px */"},
        {1.0, "FONT_px; FONT_", "FONT_px; FONT_"},          // no digits: left as it stands
        {1.0, "FONT_12 and no end", "FONT_12 and no end"},   // no "px": left as it stands
        {1.5, "FONT_12px%1", "18px%1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinManager::rewriteSizeTokens(QString::fromUtf8(c.in), c.scale),
                  QString::fromUtf8(c.out))
            << c.in;
}

TEST(SizeTokens, StyleSheetAndFontSheet)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Style1");
    ASSERT_TRUE(writeText(dir.path() + "/style.qss", "QLabel { font: FONT_12px \"%1\"; }"));
    ASSERT_TRUE(writeText(dir.path() + "/Style1/Fonts.qss",
                          "QLabel { margin: SIZECHANGE_4px; image: url(%1a.png); }"));
    auto m = managerAtScale(1.5);
    m->init(0, skinNames(), builtInEdition(), dir.path());
    m->loadStyleSheet();
    EXPECT_EQ(m->styleSheet(), QStringLiteral("QLabel { font: 18px \"%1\"; }"));
    QFile::remove(dir.path() + "/style.qss");
    m->loadStyleSheet();  // a missing file keeps the sheet
    EXPECT_EQ(m->styleSheet(), QStringLiteral("QLabel { font: 18px \"%1\"; }"));
    QWidget w;
    m->loadFontStyleSheet(&w);
    EXPECT_EQ(w.styleSheet(), QStringLiteral("QLabel { margin: 6px; image: url(%1a.png); }")
                                  .arg(m->skinFolder() + "image/"));
    QFile::remove(dir.path() + "/Style1/Fonts.qss");
    w.setStyleSheet(QStringLiteral("x"));
    m->loadFontStyleSheet(&w);
    EXPECT_EQ(w.styleSheet(), QStringLiteral("x"));
    m->loadFontStyleSheet(nullptr);
}

// Logo descriptions written for the walk; the built-in picture stays the cut source.
class LogoWalk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    bool walk(const QByteArray& xml, const QStringList& keys)
    {
        const QString path = dir.path() + "/Logo.xml";
        EXPECT_TRUE(writeText(path, xml));
        m.loadLogoDocument(path);
        return m.loadLogoXml(keys);
    }
    QTemporaryDir dir;
    SkinManager m;
};

const QByteArray kLogoHead = R"(<?xml version="1.0"?>
<Skin><System name="Win"><Brand name="Norvale"><Language name="ml">
<Edition name="KQ"><logo x="5" y="40" width="240" height="310"/><icon x="300" y="40" width="222" height="226"/></Edition>
)";
const QByteArray kLogoTail = "</Language></Brand></System></Skin>\n";

TEST_F(LogoWalk, FindsTheEdition)
{
    EXPECT_TRUE(walk(kLogoHead + kLogoTail, {"Win", "Norvale", "ml", "KQ"}));
    m.loadLogoImage(QStringLiteral(":/Norvale/Resources/Edition/win/Skin_logo.png"));
    m.setDoubleSizeLogo(false);
    EXPECT_EQ(m.logoPixmap(SkinManager::LogoMain).size(), QSize(240, 310));
    EXPECT_TRUE(m.logoPixmap(SkinManager::LogoBrand).isNull());  // no "brand" rectangle
    // Empty keys are skipped; an unknown key fails.
    EXPECT_TRUE(walk(kLogoHead + kLogoTail, {"Win", "", "Norvale", "ml", "KQ"}));
    EXPECT_FALSE(walk(kLogoHead + kLogoTail, {"Win", "Norvale", "zh", "KQ"}));
    EXPECT_FALSE(walk(kLogoHead + kLogoTail, {"Mac", "Norvale", "ml", "KQ"}));
}

TEST_F(LogoWalk, FollowsARedirect)
{
    const QByteArray xml = kLogoHead + R"(<Edition name="Other" path="\\\KQ"/>)" + kLogoTail;
    EXPECT_TRUE(walk(xml, {"Win", "Norvale", "ml", "Other"}));
    m.loadLogoImage(QStringLiteral(":/Norvale/Resources/Edition/win/Skin_logo.png"));
    m.setDoubleSizeLogo(false);
    EXPECT_EQ(m.logoPixmap(SkinManager::LogoIcon).size(), QSize(222, 226));
}

TEST_F(LogoWalk, DeadEndsAndCyclesFail)
{
    // A childless edition without a path, one that names the same keys, and two that
    // point at each other.
    EXPECT_FALSE(walk(kLogoHead + R"(<Edition name="Bare"/>)" + kLogoTail,
                      {"Win", "Norvale", "ml", "Bare"}));
    EXPECT_FALSE(walk(kLogoHead + R"(<Edition name="Self" path="Win\Norvale\ml\Self"/>)" +
                          kLogoTail,
                      {"Win", "Norvale", "ml", "Self"}));
    EXPECT_FALSE(walk(kLogoHead + R"(<Edition name="A" path="\\\B"/><Edition name="B" path="\\\A"/>)" +
                          kLogoTail,
                      {"Win", "Norvale", "ml", "A"}));
    EXPECT_TRUE(m.logoPixmap(SkinManager::LogoIcon).isNull());
}

TEST(LogoWalkNode, FindChildByNameAndTag)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray("<r><a name=\"x\"/><b name=\"y\"/><a name=\"y\"/></r>")));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(SkinManager::findChildByName(root, "y").nodeName(), QStringLiteral("b"));
    EXPECT_TRUE(SkinManager::findChildByName(root, "Y").isNull());
    EXPECT_EQ(SkinManager::findChildByTag(root, "a").toElement().attribute("name"), "x");
    EXPECT_TRUE(SkinManager::findChildByTag(QDomNode(), "a").isNull());
    EXPECT_TRUE(SkinManager::findChildByName(QDomNode(), "x").isNull());
}

// The object as the first caller finds it: the other tests of this program load skins into
// it, so the look is taken in a fresh run of the program.
TEST(Singleton, OneObjectForEveryCaller)
{
    testsupport::expectInFreshProcess([] {
        std::string wrong;
        auto expect = [&](bool ok, const char* what) {
            if (!ok)
                wrong += std::string(wrong.empty() ? "" : "; ") + what;
        };
        SkinManager* a = SkinManager::instance();
        expect(a == SkinManager::instance(), "a second object");
        expect(a->parent() == nullptr, "a parent");
        expect(a->skinRootPath().endsWith(QStringLiteral("/Skin/")), "the skin root is not .../Skin/");
        expect(a->state() == 0, "a state other than 0");
        expect(a->scale() == 1.0, "a scale other than 1.0");
        expect(a->isDoubleSizeAtlas(), "no double-size atlas");
        expect(a->isDoubleSizeLogo(), "no double-size logo");
        expect(!a->isPointSizeFont(), "point-size fonts");
        return wrong;
    });
    // And in this run: still one object, whatever the tests before did with it.
    EXPECT_EQ(SkinManager::instance(), SkinManager::instance());
    EXPECT_EQ(SkinManager::instance()->parent(), nullptr);
}

}  // namespace
