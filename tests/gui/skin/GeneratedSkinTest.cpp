// The skin drawn by the build: it loads, every image the program asks for is there at the
// design size for the scale, and its files agree with each other.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QImageReader>
#include <QMovie>

#include <cmath>

#include "SkinTestSupport.h"

using namespace skintest;

namespace {

// Picks the SkinManager getter a table row is checked through: States uses getStatePixmaps, Single
// uses getPixmap and Frames uses getPixmapList. One image may appear under two values, as "exit"
// in "Common" does, because each getter is checked on its own.
enum class Read { States, Single, Frames };

struct VocabularyCase {
    const char* part;
    const char* name;
    Read read;
    // Multiplied by the scale and cut to whole pixels by int(), so 18 becomes 27 and 2 becomes 3
    // at scale 1.5. The sizes in the table are even, so that cut loses nothing at 1.5; an odd size
    // would lose half a pixel.
    int designWidth;   // size at scale 1.0
    int designHeight;
};

// Every atlas image the program's windows ask for, with the size its widget expects.
const VocabularyCase kVocabulary[] = {
    {"Common", "min", Read::States, 32, 28},      {"Common", "max", Read::States, 32, 28},
    {"Common", "exit", Read::States, 32, 28},     {"Common", "restore", Read::States, 32, 28},
    {"Common", "setting", Read::States, 32, 28},  {"Common", "exit", Read::Single, 32, 28},
    {"title", "settings", Read::States, 32, 28},  {"title", "help", Read::States, 32, 28},
    {"title", "feedback", Read::States, 32, 28},  {"title", "nvidia", Read::States, 32, 28},
    {"title", "amd", Read::States, 32, 28},       {"title", "intel", Read::States, 32, 28},
    {"title", "line", Read::Single, 2, 22},       {"Popup", "Attachment", Read::States, 20, 20},
    // The toolbar icons at the 18 pixels their buttons show them at (icon-size in style.qss).
    {"Popup", "Yes", Read::Single, 20, 20},       {"Toolbar", "Addfiles", Read::Single, 18, 18},
    {"Toolbar", "Output", Read::Single, 18, 18},  {"Toolbar", "Example-p", Read::Single, 18, 18},
    {"Toolbar", "Add-p", Read::Single, 18, 18},   {"Message", "MsgCleanUp", Read::Single, 48, 48},
    {"ListView", "ThumbnailA", Read::Single, 16, 16},
    {"ListView", "OpOpenPath", Read::Frames, 16, 16},
    {"ListView", "OpenPath", Read::Frames, 16, 16},
    {"Other", "s-Dragfile", Read::Single, 184, 184},
};

// The parameter is the display scale. Each test of the suite builds its own manager from it, so no
// skin state passes from one scale to the other.
struct ScaledSkin : ::testing::TestWithParam<double> {};

TEST_P(ScaledSkin, LoadsWithEveryImageCutToItsSize)
{
    const double scale = GetParam();
    auto m = managerAtScale(scale);
    ASSERT_DOUBLE_EQ(m->scale(), scale);
    // The result 3 is the one these tests accept from init. The ASSERT ends the test otherwise,
    // because the later checks need a loaded skin.
    ASSERT_EQ(m->init(0, skinNames(), builtInEdition(), generatedSkinRoot()), 3);
    EXPECT_TRUE(m->skinFolder().endsWith(QStringLiteral("/Style1/")));
    ASSERT_TRUE(m->isDoubleSizeAtlas());
    // The skin carries its pictures drawn at this scale: the cuts below come from them.
    EXPECT_TRUE(m->hasScaledAtlas());

    for (const VocabularyCase& c : kVocabulary) {
        // The size checks below print only numbers on failure; the trace adds which row they
        // belong to.
        SCOPED_TRACE(std::string(c.part) + "/" + c.name);
        const QSize expected(int(c.designWidth * scale), int(c.designHeight * scale));
        // The getters take only an image name, so the part must be switched before any of them is
        // called. "exit" alone would not say which part is meant.
        m->ChangePart(QString::fromLatin1(c.part));
        const QString name = QString::fromLatin1(c.name);
        switch (c.read) {
        case Read::Single:
            EXPECT_EQ(m->getPixmap(name).size(), expected);
            break;
        case Read::Frames: {
            QList<QPixmap> frames;
            m->getPixmapList(frames, name);
            // Without a minimum, an empty list would skip the size loop and the row would pass
            // with nothing checked.
            ASSERT_GE(frames.size(), 2);
            for (const QPixmap& f : frames)
                EXPECT_EQ(f.size(), expected);
            break;
        }
        case Read::States: {
            QMap<int, QPixmap> states;
            m->getStatePixmaps(states, name, m->isDoubleSizeAtlas());
            for (int s : {SkinManager::Normal, SkinManager::On, SkinManager::Down,
                          SkinManager::Disable, SkinManager::Hover}) {
                // Indexing a non-const QMap inserts an empty pixmap for a missing key. Checking
                // first reports a missing state as missing and not as a wrong size.
                ASSERT_TRUE(states.contains(s)) << "state " << s;
                EXPECT_EQ(states[s].size(), expected) << "state " << s;
            }
            // Normal, pointer over, pressed and disabled must look different.
            const int shown[] = {SkinManager::Normal, SkinManager::On, SkinManager::Down,
                                 SkinManager::Disable};
            // Starting b at a + 1 compares each pair once, six in all. Hover is not in the list,
            // so it may look like another state. The pixmaps are turned into images because QImage
            // compares by content.
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    EXPECT_NE(states[shown[a]].toImage(), states[shown[b]].toImage())
                        << "states " << shown[a] << " and " << shown[b];
            break;
        }
        }
    }
}

// Checks the text after loadStyleSheet has run on an initialised manager. The 12 pixel text size
// must follow the scale: "font-size: 12px" at 1.0 and "font-size: 18px" at 1.5.
TEST_P(ScaledSkin, StyleSheetTokensAreRewritten)
{
    const double scale = GetParam();
    auto m = managerAtScale(scale);
    ASSERT_EQ(m->init(0, skinNames(), builtInEdition(), generatedSkinRoot()), 3);
    m->loadStyleSheet();
    const QString sheet = m->styleSheet();
    // An empty sheet would pass both "does not contain" checks below, so it has to be ruled out
    // first.
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_FALSE(sheet.contains(QStringLiteral("FONT_")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("SIZECHANGE_")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("\"%1\"")));  // the font family is filled later
    // The generic text size is FONT_12px.
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-size: %1px").arg(std::lround(12 * scale))));
    // The title buttons and the message-box buttons have rules.
    for (const char* key : {"CLOSE_BTN", "BLUE_GREEN_BTN", "HOME_BACK", "KQMSG_WIDGET",
                            "OUTPUT_COMBOBOX", "VIVANTO_MASK"})
        EXPECT_TRUE(sheet.contains(QStringLiteral("STYLE_KEY=\"%1\"").arg(QLatin1String(key))))
            << key;
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledSkin, ::testing::Values(1.0, 1.5));

TEST(GeneratedSkin, BothSkinsHaveEveryFile)
{
    const QString root = generatedSkinRoot();
    // These files sit at the skin root and serve both styles; the list after it is looked up once
    // inside each style folder. Only existence is tested here.
    for (const char* shared : {"AllImage.xml", "style.qss", "Icon.qss"})
        EXPECT_TRUE(QFileInfo::exists(root + "/" + shared)) << shared;
    for (const char* skin : {"Style1", "Style2"})
        for (const char* file : {"AllImage.png", "Color.xml", "Color.qss", "Fonts.qss",
                                 "image/titlebar_bugreport.gif",
                                 "SplashScreen/main_shadow.png"})
            EXPECT_TRUE(QFileInfo::exists(root + "/" + skin + "/" + file)) << skin << "/" << file;
}

// Both styles share one AllImage.xml but have their own AllImage.png, so each rectangle must fit
// both pictures. The XML is walked three levels deep: part, image, then the rectangles of that
// image.
TEST(GeneratedSkin, EveryAtlasRectangleLiesInsideEachAtlas)
{
    QFile xml(generatedSkinRoot() + "/AllImage.xml");
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&xml));
    for (const char* skin : {"Style1", "Style2"}) {
        const QSize atlas = QImageReader(generatedSkinRoot() + "/" + skin + "/AllImage.png").size();
        ASSERT_TRUE(atlas.isValid()) << skin;
        int count = 0;
        for (QDomElement part = doc.documentElement().firstChildElement(); !part.isNull();
             part = part.nextSiblingElement())
            for (QDomElement image = part.firstChildElement(); !image.isNull();
                 image = image.nextSiblingElement()) {
                // An image element with no rectangle would make the inner loop run zero times and
                // go unnoticed.
                EXPECT_FALSE(image.firstChildElement().isNull()) << image.tagName().toStdString();
                for (QDomElement r = image.firstChildElement(); !r.isNull();
                     r = r.nextSiblingElement()) {
                    // A missing attribute reads as 0. A missing width or height therefore gives an
                    // empty rectangle and fails the next check, while a missing x or y counts as
                    // the left or top edge.
                    const QRect rect(r.attribute("x").toInt(), r.attribute("y").toInt(),
                                     r.attribute("width").toInt(), r.attribute("height").toInt());
                    EXPECT_FALSE(rect.isEmpty());
                    EXPECT_TRUE(QRect(QPoint(0, 0), atlas).contains(rect))
                        << skin << " " << part.tagName().toStdString() << "/"
                        << image.tagName().toStdString();
                    ++count;
                }
            }
        // Guards against a document that parses but holds few or no rectangles, where the loops
        // would pass with little checked. The count starts again for each style.
        EXPECT_GT(count, 60);
    }
}

TEST(GeneratedSkin, ColoursResolve)
{
    SkinManager m;
    ASSERT_EQ(m.init(0, skinNames(), builtInEdition(), generatedSkinRoot()), 3);
    QMap<QString, QString> texts;
    m.colorMap(texts, QStringLiteral("Successful"));
    EXPECT_EQ(texts.value(QStringLiteral("BugReportColor")), QStringLiteral("#00ad50"));
    m.colorMap(texts, QStringLiteral("Failed"));
    // The map still held the "Successful" entries when it was passed in again, so a leftover under
    // another key would raise the size above one.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.value(QStringLiteral("BugReportColor")), QStringLiteral("#e5484d"));
    QMap<QString, QColor> values;
    m.colorValues(values, QStringLiteral("Successful"));
    // The same colour as the text above: hex ad is 173 and hex 50 is 80.
    EXPECT_EQ(values.value(QStringLiteral("BugReportColor")), QColor(0, 173, 80));
    // Every entry's R, G, B say the same colour as its text.
    for (const char* group : {"Successful", "Failed", "Common"}) {
        m.colorMap(texts, QLatin1String(group));
        m.colorValues(values, QLatin1String(group));
        ASSERT_FALSE(texts.isEmpty()) << group;
        // Only keys found in texts are visited. A key absent from values yields an invalid colour,
        // which does not equal a colour parsed from valid text.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            EXPECT_EQ(QColor(it.value()), values.value(it.key())) << it.key().toStdString();
    }
}

TEST(GeneratedSkin, LogosAtTheirSizes)
{
    struct Case { double scale; int kind; QSize size; };
    // Sizes are listed per scale because they are not multiples of the rounded ones: kind 1 is 78
    // wide at 1.0 but 157 at 2.0. Kinds 3 and 6 have no logo, which shows as a null pixmap of size
    // 0 by 0.
    const Case cases[] = {
        {1.0, 2, {222, 226}}, {1.0, 1, {78, 80}}, {1.0, 0, {15, 16}}, {1.0, 5, {240, 310}},
        {1.0, 4, {314, 283}}, {1.0, 3, {0, 0}},    {1.0, 6, {0, 0}},   {2.0, 1, {157, 160}},
        {1.5, 2, {333, 339}},
    };
    for (const Case& c : cases) {
        auto m = managerAtScale(c.scale);
        ASSERT_EQ(m->init(0, skinNames(), builtInEdition(), generatedSkinRoot()), 3);
        m->setDoubleSizeLogo(false);
        const QPixmap logo = m->logoPixmap(c.kind);
        EXPECT_EQ(logo.size(), c.size) << "scale " << c.scale << " kind " << c.kind;
        EXPECT_EQ(logo.isNull(), c.size.isEmpty());
    }
}

TEST(GeneratedSkin, AnimationsPlayAndScale)
{
    // The manager must exist before the movies are opened, since constructing one registers the
    // built-in resources that the ":/" path reads from.
    auto m = managerAtScale(1.25);
    ASSERT_EQ(m->init(0, skinNames(), builtInEdition(), generatedSkinRoot()), 3);
    struct Case { QString path; QSize native; };
    const Case cases[] = {
        {m->skinFolder() + "image/titlebar_bugreport.gif", {16, 16}},
        {QStringLiteral(":/Norvale/Resources/img/outputloading.gif"), {40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QMovie movie(c.path, "GIF");
        ASSERT_TRUE(movie.isValid());
        EXPECT_GT(movie.frameCount(), 4);
        // Steps the movie by hand, so no event loop or timer is needed. The first call loads the
        // first frame.
        ASSERT_TRUE(movie.jumpToNextFrame());
        EXPECT_GT(movie.nextFrameDelay(), 0);
        const QImage first = movie.currentImage();
        // Goes half way round and not a full cycle, which would land on the first frame again and
        // make the two images equal. With 8 frames it makes 4 more steps.
        for (int i = 0; i < movie.frameCount() / 2; ++i)
            ASSERT_TRUE(movie.jumpToNextFrame());
        EXPECT_NE(first, movie.currentImage());
        EXPECT_EQ(first.size(), c.native);
        // Called after the first frame was captured, so the native size check above sees the
        // unscaled picture. At 1.25, 16 becomes 20 and 40 becomes 50.
        m->scaleMovie(&movie, false);
        EXPECT_EQ(movie.scaledSize(), QSize(std::lround(c.native.width() * 1.25),
                                            std::lround(c.native.height() * 1.25)));
    }
}

TEST(GeneratedSkin, BuiltInPicturesLoad)
{
    SkinManager m;  // registers the built-in resources
    const char* const pictures[] = {
        "Edition/win/Skin_logo.png", "img/Lumaris.png", "img/Zoom in.png", "img/Zoom out.png",
        "img/AIEnhance-active.png", "img/Lens Correction.png", "img/Lens Correction-active.png",
        "img/FaceEnhance.png", "img/FaceEnhance-active.png", "img/Enlarge Eyes.png",
        "img/Enlarge Eyes-active.png", "img/Out Put.png", "img/loading.png",
        "img/hand shank.png", "img/ruler.png", "img/combox_white_down.png",
        "img/combox_white_right.png", "logo.ico"};
    // QImage reports a missing or unreadable resource only by being null. The names are used
    // exactly as written, spaces and capitals included.
    for (const char* p : pictures) {
        const QImage img(QStringLiteral(":/Norvale/Resources/") + QLatin1String(p));
        EXPECT_FALSE(img.isNull()) << p;
    }
    EXPECT_EQ(QImage(QStringLiteral(":/Norvale/Resources/Edition/win/Skin_logo.png")).size(),
              QSize(874, 524));
    // The inactive and active feature icons differ.
    EXPECT_NE(QImage(":/Norvale/Resources/img/FaceEnhance.png"),
              QImage(":/Norvale/Resources/img/FaceEnhance-active.png"));
}

TEST(GeneratedSkin, ShadowImageLoads)
{
    SkinManager m;
    ASSERT_EQ(m.init(0, skinNames(), builtInEdition(), generatedSkinRoot()), 3);
    // skinFolder() already ends with a slash, so the relative path is appended directly.
    const QPixmap shadow(m.skinFolder() + "SplashScreen/main_shadow.png");
    ASSERT_FALSE(shadow.isNull());
    // Opaque: it is the frame's background, with a distinct ring at the edge.
    const QImage img = shadow.toImage();
    EXPECT_EQ(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 255);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 255);
    // Compares the middle of the left edge with the centre, so a picture of one flat colour fails
    // even though it is opaque.
    EXPECT_NE(img.pixel(0, img.height() / 2), img.pixel(img.width() / 2, img.height() / 2));
}

}  // namespace
