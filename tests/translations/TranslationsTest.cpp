// The compiled interface translations beside the program: one per language code, loadable,
// and translating the texts in their class contexts.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTranslator>

namespace {

const QString kLanguageDir = QStringLiteral(LUMARIS_PROGRAM_DIR "/Language/");

struct Case { const char* code; const char* skinFailed; const char* cancel; };
const Case kCases[] = {
    {"zh", "皮肤初始化失败。", "取消"},
    {"fr", "L'initialisation de l'habillage a échoué.", "Annuler"},
    {"jp", "スキンの初期化に失敗しました。", "キャンセル"},
    {"de", "Die Initialisierung des Skins ist fehlgeschlagen.", "Abbrechen"},
    {"en", "Skin initialization failed.", "Cancel"},
};

TEST(Translations, EveryLanguageLoadsAndTranslates)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        QTranslator t;
        ASSERT_TRUE(t.load(QStringLiteral("vivanto_") + QLatin1String(c.code), kLanguageDir));
        EXPECT_EQ(t.translate("MyApplication", "Skin initialization failed."),
                  QString::fromUtf8(c.skinFailed));
        EXPECT_EQ(t.translate("CMessageBox", "Cancel"), QString::fromUtf8(c.cancel));
        EXPECT_TRUE(t.translate("NoSuchContext", "Cancel").isEmpty());
    }
}

TEST(Translations, QtCataloguesBesideThem)
{
    // Copied from the system's Qt translations when they are installed.
    if (!QFileInfo::exists(kLanguageDir + "qt_de.qm"))
        GTEST_SKIP() << "no Qt translations on this system";
    for (const char* code : {"zh", "en", "fr", "jp", "de"}) {
        QTranslator t;
        EXPECT_TRUE(t.load(QStringLiteral("qt_") + QLatin1String(code), kLanguageDir)) << code;
    }
}

}  // namespace
