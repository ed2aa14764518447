// The names the output settings give non-ASCII photos: every letter kept, case changed for
// any script, custom text in any script, and a free name beside an existing file.
#include "controller/OutputNaming.h"
#include "views/dialogs/OutputNamingExample.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The format alone picks the extension, whatever case or kind the source had: JPEG gives .jpg,
// TIFF .tiff and PNG .png.
TEST(OutputNames, NonAsciiNamesKeepEveryLetter)
{
    struct Row {
        const char* source;
        const char* format;
        int code;
        const char* custom;
        const char* expected;
    };
    // Only the last dot ends the name, so "写真.2019.final.CR2" keeps ".2019.final" and code 11 adds
    // "_Été" behind it. The counter passed is 7 for every row but shows only under code 12, where
    // "фото.jpeg" becomes "фото_7.png".
    const Row rows[] = {
        {"/photos/été à Zürich.NEF", "JPEG", 0, "", "été à Zürich.jpg"},
        {"/photos/été à Zürich.NEF", "TIFF", 18, "", "ÉTÉ À ZÜRICH.tiff"},
        {"/photos/ÆØÅ Straße.DNG", "PNG", 19, "", "æøå straße.png"},
        {"/photos/IMG_0042.CR2", "JPEG", 2, "旅行", "旅行_IMG_0042.jpg"},
        {"/photos/写真.2019.final.CR2", "JPEG", 11, "Été", "写真.2019.final_Été.jpg"},
        {"/photos/фото.jpeg", "PNG", 12, "", "фото_7.png"},
        {"/photos/写真/IMG.CR2", "JPEG", 1, "", "IMG_IMG.jpg"},
    };
    for (const Row& r : rows) {
        NamingScheme scheme;
        scheme.code = r.code;
        scheme.customText = QString::fromUtf8(r.custom);
        const QString target = outputTargetPath(QString::fromUtf8(r.source), QStringLiteral("/out"),
                                                QString::fromLatin1(r.format), scheme, 7);
        EXPECT_EQ(target.toStdString(), std::string("/out/") + r.expected) << r.source << " code " << r.code;
    }
}

TEST(OutputNames, ANonAsciiNameThatExistsGetsTheNextFreeNumber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString taken = dir.filePath(QStringLiteral("写真.2019.jpg"));
    // Both the plain name and number 0 have to exist; otherwise the search would stop at (0) and
    // never show that it counts on. The number goes before the last dot, so ".2019" stays part of
    // the name.
    for (const QString& name : {taken, dir.filePath(QStringLiteral("写真.2019(0).jpg"))}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(freeTargetName(taken), dir.filePath(QStringLiteral("写真.2019(1).jpg")));
}

TEST(OutputNames, TheSettingsExampleOrdersItsPartAsTheExportNamesTheFile)
{
    struct Row {
        const char* position;
        int code;   // the naming code that adds the part
        const char* custom;
        int counter;
    };
    const Row rows[] = {
        {"Prefix", 2, "Été", 0}, {"Prefix", 3, "", 41}, {"Suffix", 11, "旅行", 0},
        {"Suffix", 12, "", 7},   {"Base", 9, "", 1000},
    };
    for (const Row& r : rows) {
        NamingScheme scheme;
        scheme.code = r.code;
        scheme.customText = QString::fromUtf8(r.custom);
        // Each row fills either the text or the counter, so this picks the part that the row's
        // code puts into the name.
        const QString part = scheme.customText.isEmpty() ? QString::number(r.counter) : scheme.customText;
        QString exported = outputName(scheme, "FileName", "FileName.jpg", r.counter);
        // Drops the four characters of ".jpg", since the example line shows a name without its
        // extension.
        exported.chop(4);
        EXPECT_EQ(namingExampleText(r.position, "Example", "FileName", part), "Example: " + exported)
            << r.position << " " << r.code;
    }
    // Letters adds no part to the name, so there is nothing to place and the text comes back
    // empty.
    EXPECT_TRUE(namingExampleText("Letters", "Example", "FileName", "x").isEmpty());
}
