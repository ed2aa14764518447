// Names of exported files: every naming code, the counter, free names and unsafe names.
#include "controller/OutputNaming.h"

#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Checks how the name of an exported file comes about, from the naming code and counter through
// the target path to a name still free on disk. A table of cases drives outputTargetPath through
// the naming codes, and plain tests call the smaller helpers directly. Tests that only compare
// names use made-up folders such as /out/put; those that need files to exist, or a real limit on
// name length, work in a ScratchDir of their own. Most expectations are literal names, so a change
// to a code's number, separator or date order shows up here.
struct NameCase
{
    const char* source;
    const char* format;
    int code;
    // The value to be written into the name, already worked out, not a setting to count from: code
    // 3 with 3 gives "3_IMG_0042.jpg".
    int counter;
    // The file name alone; the test puts "/out/put/" in front before it compares.
    const char* expected;
};

// GoogleTest prints a failing row through this operator and would otherwise show the struct's raw
// bytes. It has to stay in the namespace of NameCase to be found.
std::ostream& operator<<(std::ostream& os, const NameCase& c)
{
    return os << "code " << c.code << " " << c.source << " " << c.format;
}

// Day and month differ and are both single digits, so a swapped order or a lost leading zero
// shows: 07032024 for day first, 03072024 for month first.
const QDate kSeventhOfMarch(2024, 3, 7);

class NamingTable : public ::testing::TestWithParam<NameCase> {};

}  // namespace

TEST_P(NamingTable, TargetNameInTheOutputFolder)
{
    const NameCase& c = GetParam();
    NamingScheme scheme;
    scheme.code = c.code;
    // Text and date are set for every row, also for codes that use neither, so the rows also prove
    // that they don't slip into other names.
    scheme.customText = QStringLiteral("Example");
    scheme.date = kSeventhOfMarch;
    const QString target = outputTargetPath(QString::fromUtf8(c.source), QStringLiteral("/out/put"),
                                            QString::fromLatin1(c.format), scheme, c.counter);
    EXPECT_EQ(target.toStdString(), std::string("/out/put/") + c.expected);
}

// Codes 0 to 19 come once each in order, then 42 stands for an unknown code, which names like code
// 0. Codes 18 and 19 change the case of the base only, while the extension comes from the format.
// A format without a known extension, here GIF, leaves the bare base, and a source path is cut at
// backslashes as well as slashes.
INSTANTIATE_TEST_SUITE_P(
    EveryCode, NamingTable,
    ::testing::Values(
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 0, 0, "IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 1, 0, "IMG_0042_IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 2, 0, "Example_IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 3, 3, "3_IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 4, 0, "07032024_IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 5, 0, "03072024_IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 6, 0, "07_03_2024_IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 7, 0, "03_07_2024_IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "PNG", 8, 0, "IMG_0042.png"},
        NameCase{"/photos/IMG_0042.CR2", "PNG", 9, 2, "2.png"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 10, 0, "IMG_0042_IMG_0042.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 11, 0, "IMG_0042_Example.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 12, 1, "IMG_0042_1.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "TIFF", 13, 0, "IMG_0042_07032024.tiff"},
        NameCase{"/photos/IMG_0042.CR2", "TIFF", 14, 0, "IMG_0042_03072024.tiff"},
        NameCase{"/photos/IMG_0042.CR2", "TIFF", 15, 0, "IMG_0042_07_03_2024.tiff"},
        NameCase{"/photos/IMG_0042.CR2", "TIFF", 16, 0, "IMG_0042_03_07_2024.tiff"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 17, 0, "IMG_0042.jpg"},
        NameCase{"/photos/dsc_0042.nef", "TIFF", 18, 0, "DSC_0042.tiff"},
        NameCase{"/photos/DSC_0042.NEF", "TIFF", 19, 0, "dsc_0042.tiff"},
        NameCase{"/photos/IMG_0042.CR2", "JPEG", 42, 0, "IMG_0042.jpg"},
        // The base keeps every dot but the last: two photos never lose the part after a dot.
        NameCase{"/photos/holiday.2019.final.NEF", "PNG", 0, 0, "holiday.2019.final.png"},
        NameCase{"/photos/holiday.2019.NEF", "JPEG", 12, 5, "holiday.2019_5.jpg"},
        NameCase{"/photos/README", "JPEG", 0, 0, "README.jpg"},
        NameCase{"/photos/.hidden", "JPEG", 0, 0, ".hidden.jpg"},
        NameCase{"/photos/IMG_0042.CR2", "GIF", 0, 0, "IMG_0042"},
        NameCase{"C:\\Photos\\IMG_0042.CR2", "JPEG", 0, 0, "IMG_0042.jpg"}));

TEST(PartsOutputNaming, CodesFromPositionDetailAndDate)
{
    // Combinations that have no code of their own, such as a "YYYY" timestamp, custom text as the
    // base or an unknown position, must give 0, which leaves the photo's name as it is.
    struct { const char* position; const char* detail; const char* date; int code; } cases[] = {
        {"Prefix", "File name", "", 1},        {"Prefix", "Custom text", "", 2},
        {"Prefix", "Counter", "", 3},          {"Prefix", "Timestamp", "DDMMYYYY", 4},
        {"Prefix", "Timestamp", "MM_DD_YYYY", 7}, {"Prefix", "Timestamp", "YYYY", 0},
        {"Base", "File name", "", 8},          {"Base", "Counter", "", 9},
        {"Base", "Custom text", "", 0},        {"Suffix", "File name", "", 10},
        {"Suffix", "Custom text", "", 11},     {"Suffix", "Counter", "", 12},
        {"Suffix", "Timestamp", "MMDDYYYY", 14}, {"Suffix", "Timestamp", "DD_MM_YYYY", 15},
        {"Letters", "Leave as it is", "", 17}, {"Letters", "Upper case", "", 18},
        {"Letters", "Lower case", "", 19},     {"Letters", "Counter", "", 0},
        {"Prefix", "None", "", 0},             {"Nowhere", "File name", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namingCode(c.position, c.detail, c.date), c.code) << c.position << " " << c.detail << " " << c.date;
}

TEST(PartsOutputNaming, CounterStartsAtTheSettingForEachExportAndOnlyForCountingCodes)
{
    // The counter is the start setting plus the third argument: 1 and 0 give 1, 1 and 2 give 3.
    for (int code : {3, 9, 12}) {
        EXPECT_EQ(namingCounterValue(code, 1, 0), 1);
        EXPECT_EQ(namingCounterValue(code, 1, 2), 3);
    }
    // Codes that write no counter get 0, not the sum 7 + 2 = 9.
    for (int code : {0, 1, 4, 11, 18})
        EXPECT_EQ(namingCounterValue(code, 7, 2), 0);
    NamingScheme scheme;
    scheme.code = 9;
    // A negative counter is written as it stands, and code 9 drops the base altogether, so only
    // the number and the extension remain.
    EXPECT_EQ(outputName(scheme, "IMG_0042", "IMG_0042.jpg", -4), QStringLiteral("-4.jpg"));
}

TEST(PartsOutputNaming, TodayIsTakenWhenNoDateIsGiven)
{
    NamingScheme scheme;
    scheme.code = 6;
    // The date stays unset in the scheme, so outputName has to fill it in. Code 6 puts the day
    // first with underscores, and the capital MM matters because Qt reads mm as minutes.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd_MM_yyyy"));
    EXPECT_EQ(outputName(scheme, "a", "a.jpg", 0), today + QStringLiteral("_a.jpg"));
}

// Custom text and file names come from outside: no name may leave the output folder or
// carry characters a file name should not hold.
TEST(PartsOutputNaming, UnsafeNamesStayInTheOutputFolder)
{
    // Code 2 puts the custom text in front and code 11 behind, so bad text is tried at both ends,
    // and the last rows but one try sources made of dots alone. In "\x01line" the escape ends at
    // the l only because l is no hex digit; a letter from a to f there would be swallowed.
    struct { const char* custom; int code; const char* source; } cases[] = {
        {"../../etc/passwd", 2, "/p/a.jpg"},
        {"..", 9, "/p/a.jpg"},
        {"sub/dir", 11, "/p/a.jpg"},
        {"back\\slash", 2, "/p/a.jpg"},
        {"tab\there\nnew\x01line\x7f", 2, "/p/a.jpg"},
        {"", 0, "/p/.."},
        {"", 0, "/p/..."},
        {"..", 11, "/p/x"},
    };
    const QString folder = QStringLiteral("/out/put/");
    for (const auto& c : cases) {
        NamingScheme scheme;
        scheme.code = c.code;
        scheme.customText = QString::fromUtf8(c.custom);
        const QString target = outputTargetPath(QString::fromUtf8(c.source), "/out/put", "JPEG", scheme, 0);
        SCOPED_TRACE(target.toStdString());
        // Fatal on purpose: the name below is cut out by the folder's length and would mean
        // nothing if the target began otherwise.
        ASSERT_TRUE(target.startsWith(folder));
        const QString name = target.mid(folder.size());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.contains('/'));
        EXPECT_FALSE(name.contains('\\'));
        EXPECT_NE(name, QStringLiteral("."));
        EXPECT_NE(name, QStringLiteral(".."));
        for (QChar ch : name)
            EXPECT_FALSE(ch.unicode() < 0x20 || ch.unicode() == 0x7f) << int(ch.unicode());
        EXPECT_EQ(QDir::cleanPath(target), QDir::cleanPath(folder + name));
    }
}

TEST(PartsOutputNaming, FreeNameNumbersFromZeroBesideTheExistingFile)
{
    testsupport::ScratchDir dir("naming");
    // Creates an empty file. ASSERT_TRUE inside a lambda leaves only the lambda, so a failed open
    // is recorded but the test runs on.
    auto touch = [&](const char* name) {
        QFile f(QString::fromStdString(dir.file(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const QString missing = QString::fromStdString(dir.file("nothing.jpg"));
    EXPECT_EQ(freeTargetName(missing), missing);

    touch("IMG_0042.jpg");
    EXPECT_EQ(freeTargetName(QString::fromStdString(dir.file("IMG_0042.jpg"))),
              QString::fromStdString(dir.file("IMG_0042(0).jpg")));
    touch("IMG_0042(0).jpg");
    // The question is again for the plain name, so the search moves from (0) to (1) rather than
    // stacking numbers as in "IMG_0042(0)(0).jpg".
    EXPECT_EQ(freeTargetName(QString::fromStdString(dir.file("IMG_0042.jpg"))),
              QString::fromStdString(dir.file("IMG_0042(1).jpg")));

    // A dot inside the name stays part of the base: "Trip.A_IMG" keeps its whole name.
    touch("Trip.A_IMG.jpg");
    EXPECT_EQ(freeTargetName(QString::fromStdString(dir.file("Trip.A_IMG.jpg"))),
              QString::fromStdString(dir.file("Trip.A_IMG(0).jpg")));
}

// Two photos of one file name from two folders get one target name: the second must be
// found existing so the export asks to replace or keep both, never writes over silently.
TEST(PartsOutputNaming, SameFileNameFromTwoFoldersMeetsAtOneTargetAndKeepBothSeparatesThem)
{
    testsupport::ScratchDir dir("naming2");
    const QString out = QString::fromStdString(dir.path());
    NamingScheme scheme;
    const QString first = outputTargetPath("/a/IMG_0001.JPG", out, "JPEG", scheme, 0);
    const QString second = outputTargetPath("/b/IMG_0001.JPG", out, "JPEG", scheme, 0);
    EXPECT_EQ(first, second);
    // The clash exists only once the first target is on disk; freeTargetName then has something to
    // step aside for.
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString kept = freeTargetName(second);
    EXPECT_NE(kept, first);
    EXPECT_EQ(QFileInfo(kept).fileName(), QStringLiteral("IMG_0001(0).jpg"));
}

// Names longer than the file system takes lose the end of the photo's base name, by whole
// characters; the extension, the counter and the scheme's text stay, and the file can be made.
TEST(PartsOutputNaming, LongNamesAreShortenedToTheFileSystemsLimitByWholeCharacters)
{
    testsupport::ScratchDir dir("naming-long");
    const QString out = QString::fromStdString(dir.path());
    // The lengths below are worked out for 255 bytes, so another limit ends the test here.
    ASSERT_EQ(fileNameMaxBytes(out), 255);
    const QString cjk(100, QChar(0x5199));                       // 300 bytes
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(70);   // 280 bytes, pairs
    const QString latin(300, QLatin1Char('a'));
    struct Case {
        QString base;
        int code;
        int counter;
        // What the scheme and format add before and after the photo's base; both must survive the
        // shortening whole.
        QString start;
        QString end;
    };
    const Case cases[] = {
        {cjk, 0, 0, QString(), ".jpg"},
        {cjk, 12, 41, QString(), "_41.jpg"},
        {cjk, 3, 7, "7_", ".jpg"},
        {cjk, 1, 0, QString(), ".jpg"},
        {emoji, 11, 0, QString(), "_Example.jpg"},
        {latin, 13, 0, QString(), "_07032024.jpg"},
        {latin, 2, 0, "Example_", ".jpg"},
    };
    for (const Case& c : cases) {
        NamingScheme scheme;
        scheme.code = c.code;
        scheme.customText = QStringLiteral("Example");
        scheme.date = kSeventhOfMarch;
        const QString target = outputTargetPath("/photos/" + c.base + ".NEF", out, "JPEG", scheme, c.counter);
        const QString name = QFileInfo(target).fileName();
        const QByteArray bytes = name.toUtf8();
        EXPECT_LE(bytes.size(), 255) << c.code;
        // Whole characters rarely fill the limit exactly: for cjk with code 0, ".jpg" leaves 251
        // bytes, 83 characters take 249, and the name ends at 253.
        EXPECT_GT(bytes.size(), 240) << c.code;   // shortened to the limit, not far below it
        // Half a surrogate pair can't be written as UTF-8 and would come back as another
        // character, so the round trip would differ.
        EXPECT_EQ(QString::fromUtf8(bytes), name) << c.code;   // no character cut in two
        EXPECT_TRUE(name.startsWith(c.start)) << c.code;
        EXPECT_TRUE(name.endsWith(c.end)) << c.code << " " << name.right(20).toStdString();
        const QString kept = name.mid(c.start.size(), name.size() - c.start.size() - c.end.size());
        // Code 1 writes the base twice with an underscore between, so only the first half is
        // compared: of 83 characters, 83 / 2 = 41 leaves out the underscore and the second copy.
        EXPECT_TRUE(c.base.startsWith(kept.left(c.code == 1 ? kept.size() / 2 : kept.size()))) << c.code;
        QFile f(target);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << c.code << " " << f.errorString().toStdString();
        f.close();
        f.remove();
    }
    // A name that fits stays as it is.
    NamingScheme plain;
    // 83 characters of 3 bytes plus ".jpg" make 253 bytes, just under the limit.
    EXPECT_EQ(QFileInfo(outputTargetPath("/p/" + QString(83, QChar(0x5199)) + ".NEF", out, "JPEG", plain, 0))
                  .fileName(),
              QString(83, QChar(0x5199)) + ".jpg");

    // Keep Both on a name at the limit: the number still fits.
    const QString full = out + "/" + QString(83, QChar(0x5199)) + "ab.jpg";   // 255 bytes
    ASSERT_EQ(QFileInfo(full).fileName().toUtf8().size(), 255);
    QFile existing(full);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // "(0)" would bring the name to 258 bytes, so the base must give way: 248 bytes are left for
    // it, which hold 82 of the 3-byte characters and not the 83rd.
    const QString free = freeTargetName(full);
    EXPECT_TRUE(free.endsWith("(0).jpg"));
    EXPECT_LE(QFileInfo(free).fileName().toUtf8().size(), 255);
    QFile second(free);
    EXPECT_TRUE(second.open(QIODevice::WriteOnly));
}

TEST(PartsOutputNaming, FitUtf8KeepsWholeCharacters)
{
    const QString camera = QString::fromUtf8("\xF0\x9F\x93\xB7");
    EXPECT_EQ(fitUtf8(QStringLiteral("abc"), 2), QStringLiteral("ab"));
    EXPECT_EQ(fitUtf8(QString::fromUtf8("a\xC3\xA9z"), 2), QStringLiteral("a"));
    // The camera takes 4 bytes, so with the x it needs 5: at 4 it is dropped whole, at 5 it fits.
    EXPECT_EQ(fitUtf8("x" + camera + "y", 4), QStringLiteral("x"));
    EXPECT_EQ(fitUtf8("x" + camera + "y", 5), "x" + camera);
    // A negative limit, as when an extension alone is longer than the room, gives an empty string.
    EXPECT_EQ(fitUtf8(QStringLiteral("abc"), -3), QString());
    // The extension is kept and the base gets the rest: 11 - 4 = 7 bytes hold two 3-byte
    // characters.
    EXPECT_EQ(fitFileName(QString(10, QChar(0x5199)), QStringLiteral(".jpg"), 11), QString(2, QChar(0x5199)) + ".jpg");
}
