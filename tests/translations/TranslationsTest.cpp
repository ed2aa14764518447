// The compiled interface translations beside the program: one per language code, loadable,
// and translating the texts in their class contexts.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTranslator>

namespace {

// The trailing slash lets a file name be appended directly, as the check for qt_de.qm does.
const QString kLanguageDir = QStringLiteral(LUMARIS_PROGRAM_DIR "/Language/");

// One language: the code that ends its catalogue's file name, and the expected UTF-8 text of one
// message from each of two contexts.
struct Case { const char* code; const char* skinFailed; const char* cancel; };
// The codes are parts of file names, so Japanese is jp here and not the ISO code ja.
const Case kCases[] = {
    {"zh", "皮肤初始化失败。", "取消"},
    {"fr", "L'initialisation de l'habillage a échoué.", "Annuler"},
    {"jp", "スキンの初期化に失敗しました。", "キャンセル"},
    {"de", "Die Initialisierung des Skins ist fehlgeschlagen.", "Abbrechen"},
    {"en", "Skin initialization failed.", "Cancel"},
};

// Each catalogue goes into a QTranslator of its own that is not installed in the application, so
// translate() answers from that one file and the languages cannot mix.
TEST(Translations, EveryLanguageLoadsAndTranslates)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        QTranslator t;
        // When the full name is not found, load() cuts it at the last underscore or dot and tries
        // again. A successful load is therefore no proof of the language; the texts checked below
        // are.
        ASSERT_TRUE(t.load(QStringLiteral("vivanto_") + QLatin1String(c.code), kLanguageDir));
        EXPECT_EQ(t.translate("MyApplication", "Skin initialization failed."),
                  QString::fromUtf8(c.skinFailed));
        EXPECT_EQ(t.translate("CMessageBox", "Cancel"), QString::fromUtf8(c.cancel));
        // The same word under an unknown context must come back empty: a miss gives no text, not
        // the source.
        EXPECT_TRUE(t.translate("NoSuchContext", "Cancel").isEmpty());
    }
}

// Sentences with a count are one text with its plural forms: the language picks the form.
TEST(Translations, CountedSentencesTakeTheLanguagesPluralForm)
{
    // The source text is the lookup key, so it has to match the catalogue's character for
    // character, %n included.
    const char* low = "Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos that "
                      "do not match";
    struct Plural { const char* code; const char* context; const char* source; int n; const char* form; };
    // French shows both forms: 1 gives "photo non conforme", 2 gives "photos non conformes".
    // Chinese and Japanese have a single form for all counts, so one row each is enough. English
    // needs a catalogue too, since the source holds one wording and a count of 1 needs another.
    const Plural cases[] = {
        {"fr", "QObject", low, 1, "Norvale Lumaris ne prend pas en charge les photos de moins de 800*600 px ; il y a "
                                  "%n photo non conforme"},
        {"fr", "QObject", low, 2, "Norvale Lumaris ne prend pas en charge les photos de moins de 800*600 px ; il y a "
                                  "%n photos non conformes"},
        {"en", "QObject", low, 1, "Norvale Lumaris does not support photos smaller than 800*600px, there is %n photo "
                                  "that does not match"},
        {"de", "QObject", "There are %n repeated pictures", 1, "Es gibt %n doppeltes Bild"},
        {"de", "QObject", "There are %n repeated pictures", 5, "Es gibt %n doppelte Bilder"},
        {"en", "QObject", "There are %n repeated pictures", 3, "There are %n repeated pictures"},
        {"zh", "QObject", "There are %n repeated pictures", 1, "共有 %n 张重复的图片"},
        {"jp", "QObject", "There are %n repeated pictures", 7, "重複した写真が %n 枚あります"},
        {"en", "Controller",
         "%n of these files is read-only: Replace keeps it and saves the new picture beside it under a numbered name.",
         2, "%n of these files are read-only: Replace keeps them and saves the new pictures beside them under numbered "
            "names."},
    };
    for (const Plural& c : cases) {
        QTranslator t;
        ASSERT_TRUE(t.load(QStringLiteral("vivanto_") + QLatin1String(c.code), kLanguageDir)) << c.code;
        // QTranslator uses the count to choose the form but leaves %n in the text;
        // QCoreApplication::translate is what puts the number in. That is why the expected forms
        // still hold %n.
        EXPECT_EQ(t.translate(c.context, c.source, nullptr, c.n), QString::fromUtf8(c.form)) << c.code << " " << c.n;
    }
}

// Each new text has a translation of its own in every language.
TEST(Translations, NewTextsAreTranslatedEverywhere)
{
    struct Text { const char* context; const char* source; };
    const Text texts[] = {
        {"PhotoInfoWidget", "The save folder no longer exists:"},
        {"MyApplication", "The settings file cannot be read (check its permissions). The program uses the default "
                          "settings and leaves the file as it is:"},
        {"MyApplication", "The program cannot start: the lock that keeps it to one running copy cannot be made:"},
        {"MyApplication", "Error"},
        {"Controller", "%n of these files is read-only: Replace keeps it and saves the new picture beside it under a "
                       "numbered name."},
        {"QObject", "There are %n repeated pictures"},
    };
    for (const Case& c : kCases) {
        QTranslator t;
        ASSERT_TRUE(t.load(QStringLiteral("vivanto_") + QLatin1String(c.code), kLanguageDir));
        for (const Text& text : texts) {
            // Every text is asked for with a count of 1; for those with %n this means the form for
            // a single item.
            const QString translated = t.translate(text.context, text.source, nullptr, 1);
            EXPECT_FALSE(translated.isEmpty()) << c.code << ": " << text.source;
            // In English the right translation may be the source itself, as with "Error", so there
            // it is enough that an entry exists. Elsewhere a text equal to its source counts as
            // untranslated.
            if (QLatin1String(c.code) != QLatin1String("en")) {
                EXPECT_NE(translated, QString::fromUtf8(text.source)) << c.code << ": " << text.source;
            }
        }
    }
}

// The German catalogue stands for the whole set: if it is there, all five must load, under the
// program's own codes.
TEST(Translations, QtCataloguesBesideThem)
{
    // Copied from the system's Qt translations when they are installed.
    if (!QFileInfo::exists(kLanguageDir + "qt_de.qm"))
        GTEST_SKIP() << "no Qt translations on this system";
    for (const char* code : {"zh", "en", "fr", "jp", "de"}) {
        QTranslator t;
        // EXPECT lets the loop go on, so one run names each catalogue that does not load.
        EXPECT_TRUE(t.load(QStringLiteral("qt_") + QLatin1String(code), kLanguageDir)) << code;
    }
}

}  // namespace
