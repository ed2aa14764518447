// Missing and damaged skins: the start-up result and its message, and no crash.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "SkinTestSupport.h"

using namespace skintest;

namespace {

class BrokenSkin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString root() const { return dir.path(); }
    QTemporaryDir dir;
};

TEST_F(BrokenSkin, SkinChoice)
{
    struct Case {
        const char* name;
        QStringList present;  // entries made in the skin root
        bool asFiles;
        int index;
        int result;
        int chosen;
    };
    const Case cases[] = {
        {"none", {}, false, 0, 1, -1},
        {"both", {"Style1", "Style2"}, false, 0, 3, 0},
        {"second only", {"Style2"}, false, 0, 2, 1},
        {"asked for the second", {"Style1", "Style2"}, false, 1, 3, 1},
        {"index past the list", {"Style1", "Style2"}, false, 5, 2, 0},
        {"plain file counts", {"Style1"}, true, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        for (const QString& entry : c.present) {
            if (c.asFiles)
                ASSERT_TRUE(writeText(scratch.path() + "/" + entry, "x"));
            else
                ASSERT_TRUE(QDir().mkpath(scratch.path() + "/" + entry));
        }
        SkinManager m;
        EXPECT_EQ(m.init(c.index, skinNames(), builtInEdition(), scratch.path()), c.result);
        EXPECT_EQ(m.state(), c.result);
        if (c.chosen >= 0) {
            EXPECT_EQ(m.currentSkinIndex(), c.chosen);
            EXPECT_EQ(m.skinFolder(), scratch.path() + "/" + skinNames()[c.chosen] + "/");
        }
    }
}

TEST_F(BrokenSkin, NegativeIndexLeavesTheStateAlone)
{
    ASSERT_TRUE(copySkin(root()));
    SkinManager m;
    EXPECT_EQ(m.init(-1, skinNames(), builtInEdition(), root()), 1);
    EXPECT_EQ(m.state(), 0);
}

TEST_F(BrokenSkin, ResultMessages)
{
    EXPECT_EQ(SkinManager::initResultMessage(1), QStringLiteral("Skin initialization failed."));
    EXPECT_EQ(SkinManager::initResultMessage(4),
              QStringLiteral("Initializing partial skin files failed."));
    EXPECT_EQ(SkinManager::initResultMessage(6),
              QStringLiteral("Initializing partial skin files failed."));
    EXPECT_TRUE(SkinManager::initResultMessage(2).isEmpty());
    EXPECT_TRUE(SkinManager::initResultMessage(3).isEmpty());
}

TEST_F(BrokenSkin, UnknownEditionIsPartial)
{
    ASSERT_TRUE(copySkin(root()));
    EditionKey other = builtInEdition();
    other.edition = QStringLiteral("XX");
    SkinManager m;
    EXPECT_EQ(m.init(0, skinNames(), other, root()), 4);
    for (int kind = 0; kind <= 5; ++kind)
        EXPECT_TRUE(m.logoPixmap(kind).isNull());
    // The rest of the skin works.
    m.ChangePart(QStringLiteral("Common"));
    EXPECT_FALSE(m.getPixmap(QStringLiteral("min")).isNull());

    ASSERT_TRUE(QDir(root() + "/Style1").removeRecursively());
    SkinManager fallback;
    EXPECT_EQ(fallback.init(0, skinNames(), other, root()), 6);
}

TEST_F(BrokenSkin, MissingOrDamagedFilesGiveEmptyLookups)
{
    ASSERT_TRUE(copySkin(root()));
    struct Case { const char* name; const char* file; QByteArray content; bool remove; };
    QFile xml(generatedSkinRoot() + "/AllImage.xml");
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray fullXml = xml.readAll();
    const Case cases[] = {
        {"atlas picture missing", "Style1/AllImage.png", {}, true},
        {"atlas picture damaged", "Style1/AllImage.png", "not a picture at all", false},
        {"atlas description missing", "AllImage.xml", {}, true},
        {"atlas description cut short", "AllImage.xml", fullXml.left(fullXml.size() / 3), false},
        {"atlas description garbage", "AllImage.xml", "\x01\x02<<<>>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        ASSERT_TRUE(copySkin(scratch.path()));
        const QString path = scratch.path() + "/" + c.file;
        if (c.remove)
            ASSERT_TRUE(QFile::remove(path));
        else
            ASSERT_TRUE(writeText(path, c.content));
        SkinManager m;
        EXPECT_EQ(m.init(0, skinNames(), builtInEdition(), scratch.path()), 3);
        // The last part of the description ("Other") is beyond any cut: nothing is found.
        m.ChangePart(QStringLiteral("Other"));
        EXPECT_TRUE(m.getPixmap(QStringLiteral("s-Dragfile")).isNull());
        QMap<int, QPixmap> states;
        m.ChangePart(QStringLiteral("Common"));
        m.getStatePixmaps(states, QStringLiteral("exit"), true);
        for (const QPixmap& p : states)
            EXPECT_TRUE(p.isNull() || p.size() == QSize(32, 28));
        QList<QPixmap> frames;
        m.getPixmapList(frames, QStringLiteral("OpenPath"));
        // Colours and the style sheet do not depend on the atlas.
        QMap<QString, QString> texts;
        m.colorMap(texts, QStringLiteral("Failed"));
        EXPECT_EQ(texts.size(), 1);
    }
}

TEST_F(BrokenSkin, MissingColourTableAndStyleSheet)
{
    ASSERT_TRUE(copySkin(root()));
    ASSERT_TRUE(QFile::remove(root() + "/Style1/Color.xml"));
    ASSERT_TRUE(QFile::remove(root() + "/style.qss"));
    SkinManager m;
    EXPECT_EQ(m.init(0, skinNames(), builtInEdition(), root()), 3);
    QMap<QString, QString> texts{{QStringLiteral("kept"), QString()}};
    m.colorMap(texts, QStringLiteral("Successful"));
    EXPECT_EQ(texts.keys(), QStringList{QStringLiteral("kept")});
    m.loadStyleSheet();
    EXPECT_TRUE(m.styleSheet().isEmpty());
}

TEST_F(BrokenSkin, ChangeSkinSwitchesFilesAndAnnounces)
{
    ASSERT_TRUE(copySkin(root()));
    SkinManager m;
    ASSERT_EQ(m.init(0, skinNames(), builtInEdition(), root()), 3);
    int announced = 0;
    QObject::connect(&m, &SkinManager::AllImageUpdate, [&announced] { ++announced; });
    m.ChangePart(QStringLiteral("Common"));
    const QImage first = m.getPixmap(QStringLiteral("max")).toImage();
    m.ChangeSkin(1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(m.currentSkinIndex(), 1);
    EXPECT_TRUE(m.colorQssPath().endsWith(QStringLiteral("/Style2/Color.qss")));
    m.ChangePart(QStringLiteral("Common"));
    const QImage second = m.getPixmap(QStringLiteral("max")).toImage();
    EXPECT_EQ(second.size(), first.size());
    // Outside the list: the folder of an empty name, whose files do not exist.
    m.ChangeSkin(7);
    EXPECT_EQ(m.skinFolder(), root() + "//");
    m.ChangePart(QStringLiteral("Common"));
    EXPECT_TRUE(m.getPixmap(QStringLiteral("max")).isNull());
    m.emitAllImageUpdate();
    EXPECT_EQ(announced, 3);
}

}  // namespace
