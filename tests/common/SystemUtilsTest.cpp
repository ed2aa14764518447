// Language tables, e-mail test, filters, times, versions, proxy, translators,
// outside programs and the desktop hand-over.
#include "common/SystemUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include "services/ElfNoteFile.h"

namespace {

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits for a file that a started program writes whole (it renames it into place when done);
// no time is asserted, the ceiling lies far beyond a loaded machine's start of a script.
bool waitForFile(const QString& path)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        if (QFileInfo::exists(path))
            return true;
        QThread::msleep(20);
    }
    return false;
}

TEST(LanguageTables, MenuEntriesKeepOrderAndUnknownCodes)
{
    const auto entries = languageMenuEntries({"ZH", "xx"});
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].first, QString::fromUtf8("简体中文"));
    EXPECT_EQ(entries[0].second, "ZH");
    EXPECT_EQ(entries[1].first, QString());
    EXPECT_EQ(entries[1].second, "xx");

    const struct { const char* code; const char* name; } table[] = {
        {"en", "English"},  {"de", "Deutsch"},  {"zh", "简体中文"}, {"jp", "日本語"},
        {"ru", "русский"},  {"hu", "Magyar"},   {"hy", "հայերեն"},  {"es", "español"},
        {"fr", "Français"}, {"ptBR", "Português (Brasil)"},         {"nl", "Dutch"},
        {"tw", "繁体中文"}, {"da", "Dansk"},    {"it", "Italiano"}, {"ar", "العربية"},
    };
    QStringList codes;
    for (const auto& t : table)
        codes << t.code;
    const auto all = languageMenuEntries(codes);
    ASSERT_EQ(all.size(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(all[i].first, QString::fromUtf8(table[i].name)) << table[i].code;
}

TEST(LanguageTables, LocaleLanguageCodes)
{
    const struct { QLocale::Language lang; QLocale::Country country; const char* code; } cases[] = {
        {QLocale::Spanish, QLocale::Spain, "es"},       {QLocale::Portuguese, QLocale::Portugal, "ptBR"},
        {QLocale::Portuguese, QLocale::Brazil, "ptBR"}, {QLocale::Chinese, QLocale::Taiwan, "zh"},
        {QLocale::Korean, QLocale::SouthKorea, "en"},   {QLocale::English, QLocale::UnitedStates, "en"},
        {QLocale::Japanese, QLocale::Japan, "jp"},      {QLocale::German, QLocale::Austria, "de"},
        {QLocale::French, QLocale::Canada, "fr"},       {QLocale::Russian, QLocale::Russia, "ru"},
        {QLocale::Hungarian, QLocale::Hungary, "hu"},   {QLocale::Armenian, QLocale::Armenia, "hy"},
        {QLocale::Dutch, QLocale::Belgium, "nl"},       {QLocale::Arabic, QLocale::Egypt, "ar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageCodeFor(QLocale(c.lang, c.country).language()), c.code) << c.code;
    EXPECT_EQ(localeLanguageCode(), languageCodeFor(QLocale::system().language()));
}

TEST(EmailTest, Pattern)
{
    const struct { const char* address; bool valid; } cases[] = {
        {"ab@c.de", true},          {"a@c.de", false},          {"ab@cde", false},
        {"ab@c.abcdef", false},     {"ab@c.abcde", true},       {".b@c.de", false},
        {"a.@c.de", false},         {"ab@.c.de", false},        {"john.doe@mail.example.org", true},
        {"", false},                {"ab@c.d", false},          {"ab@c.de ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidEmail(c.address), c.valid) << c.address;
}

TEST(Filters, ImageFiltersAndDigits)
{
    EXPECT_EQ(imageFileFilter(false), "*.png;*.jpg;*.jpeg;*.bmp;*.heic");
    EXPECT_EQ(imageFileFilter(true), "png;jpg;jpeg;bmp;heic");
    EXPECT_EQ(allImageFileFilter(true), "png;jpg;jpeg;bmp;heic;tiff;tif;gif;jfif;ico;emf;wmf");
    EXPECT_EQ(moreImageFileFilter(false), "*.tiff;*.tif;*.gif");
    EXPECT_EQ(extraImageFileFilter(false), "*.jfif;*.ico;*.emf;*.wmf");
    EXPECT_TRUE(isDigitsOnly("0123"));
    EXPECT_FALSE(isDigitsOnly(""));
    EXPECT_FALSE(isDigitsOnly("12a"));
    EXPECT_FALSE(isDigitsOnly(QString::fromUtf8("١٢")));
}

TEST(Geometry, FitInsideKeepsTheProportions)
{
    const struct { QSize picture, box, fitted; } cases[] = {
        {{3024, 4032}, {1800, 600}, {450, 600}},   // a portrait in a wide box
        {{868, 600}, {640, 480}, {640, 442}},
        {{4000, 1000}, {900, 600}, {900, 225}},
        {{400, 300}, {800, 600}, {800, 600}},      // grows to the box too
        {{1, 5000}, {900, 600}, {1, 600}},         // never thinner than a pixel
        {{0, 0}, {900, 600}, {900, 600}},          // no size known: the box
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitInside(c.picture, c.box), c.fitted) << c.picture.width() << "x" << c.picture.height();
}

TEST(TimeTexts, ParseFormatAndRound)
{
    EXPECT_EQ(timeTextToMsecs("01:02:03.456"), 3723456u);
    EXPECT_EQ(timeTextToMsecs(""), 0u);
    EXPECT_EQ(timeTextToMsecs("x:yy:zz.q"), 0u);
    EXPECT_EQ(msecsToTimeText(3723456, true), "01:02:03.456");
    EXPECT_EQ(msecsToTimeText(3723456, false), "01:02:03");
    EXPECT_EQ(msecsToTimeText(3723501, false), "01:02:04");
    EXPECT_EQ(msecsToTimeText(3599600, false), "01:00:00") << "carries into minutes and hours";
    EXPECT_EQ(msecsToTime(3723456, true), QTime(1, 2, 3, 456));
    EXPECT_EQ(msecsToTime(3723501, false), QTime(1, 2, 4, 0));
    EXPECT_EQ(timeToMsecs(QTime(1, 2, 3, 456)), 3723456);
    EXPECT_EQ(swapByteOrder32(0x11223344u), 0x44332211u);
    EXPECT_EQ(wrapInHtml("x"), "<html>\nx\n</html>");
    EXPECT_EQ(absoluteValue(-2.5), 2.5);
}

TEST(Versions, BuildAndFileVersions)
{
    const QString v = buildVersion();
    EXPECT_EQ(v.split('.').size(), 4);
    EXPECT_TRUE(v.startsWith(QString::fromLatin1(LUMARIS_VERSION))) << v.toStdString();
    EXPECT_EQ(fileVersion(QCoreApplication::applicationFilePath()), v);
    EXPECT_EQ(fileVersion("/no/such/file"), QString());
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain");
    text.close();
    EXPECT_EQ(fileVersion(text.fileName()), QString());
}

// The version lives in the file: a copy of a built program under another name, a library
// anywhere, and the same bytes with the note damaged in each way a file can lie.
TEST(Versions, OnlyDottedDigitsCountAsAVersion)
{
    for (const char* good : {"2", "1.0", "1.0.0.3", "123456789.0"})
        EXPECT_TRUE(isDottedVersion(good)) << good;
    for (const char* bad : {"", ".", "1.", ".1", "1..2", "1.0.0.0.1", "1234567890", " 1.0", "1.0\n", "v1.0", "1.0-beta",
                            "2.<img src=\"file:///dev/zero\">"})
        EXPECT_FALSE(isDottedVersion(bad)) << bad;
}

TEST(Versions, ReadFromTheFilesOwnNote)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("renamed-program");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    EXPECT_EQ(fileVersion(copy), buildVersion());

    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const elfnote::Layout lib = elfnote::make("2.3.45.6");
    EXPECT_EQ(fileVersion(write("libOther.so.2", lib.bytes)), "2.3.45.6");
    EXPECT_EQ(fileVersion(write("short.so", elfnote::make("1.2").bytes)), "1.2.0.0");

    struct Case { const char* name; int at; quint64 value; int width; };
    const Case damaged[] = {
        {"section table past the end", elfnote::kSectionTableOffset, 0xFFFFFFFFFFFFFF00ull, 8},
        {"65535 sections", elfnote::kSectionCount, 0xFFFF, 2},
        {"no sections", elfnote::kSectionCount, 0, 2},
        {"name table index out of range", elfnote::kNamesIndex, 7, 2},
        {"note section of 4 GiB", elfnote::noteSectionSize(lib), 0xFFFFFFFFull, 8},
        {"note section past the end", elfnote::noteSectionOffset(lib), 0x7FFFFFFFFFFFFFFFull, 8},
        {"owner longer than the note", elfnote::noteNameSize(lib), 0xFFFFFFF0u, 4},
        {"text longer than the note", elfnote::noteDescSize(lib), 0xFFFFFFF0u, 4},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = lib.bytes;
        elfnote::put(bytes, c.at, c.value, c.width);
        EXPECT_EQ(fileVersion(write("damaged.so", bytes)), QString());
    }
    EXPECT_EQ(fileVersion(write("other-owner.so", elfnote::make("9.9.9.9", "Other").bytes)), QString());
    EXPECT_EQ(fileVersion(write("not-a-version.so", elfnote::make("1.x.3").bytes)), QString());
    EXPECT_EQ(fileVersion(write("cut.so", lib.bytes.left(lib.table + 100))), QString());
    EXPECT_EQ(fileVersion(write("head-only.so", lib.bytes.left(20))), QString());
}

class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* v : kVars) {
            saved.append(qgetenv(v));
            had.append(qEnvironmentVariableIsSet(v));
            qunsetenv(v);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i) {
            if (had[i])
                qputenv(kVars[i], saved[i]);
            else
                qunsetenv(kVars[i]);
        }
    }
    static constexpr const char* kVars[4] = {"http_proxy", "https_proxy", "HTTP_PROXY", "no_proxy"};
    QList<QByteArray> saved;
    QList<bool> had;
};

TEST_F(ProxyTest, NoProxyAndProxyFromEnvironmentWithoutCredentials)
{
    const auto none = systemProxySettings();
    EXPECT_EQ(none.value("ProxyEnable"), "0");
    EXPECT_EQ(none.value("HostName"), "0");
    EXPECT_EQ(none.value("Port"), QString());
    EXPECT_EQ(none.size(), 3);

    qputenv("http_proxy", "http://user:s3cret@proxy.example.invalid:3128");
    const auto set = systemProxySettings();
    EXPECT_EQ(set.value("ProxyEnable"), "1");
    EXPECT_EQ(set.value("HostName"), "proxy.example.invalid");
    EXPECT_EQ(set.value("Port"), "3128");
    for (const QString& value : set)
        EXPECT_FALSE(value.contains("s3cret"));
}

TEST(Translators, ProgramAndLibraryFiles)
{
    QTemporaryDir dir;
    const auto makeQm = [&dir](const QString& name, const char* context, const char* source, const char* text) {
        const QString ts = dir.filePath(name + ".ts");
        QFile f(ts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS><TS version=\"2.1\" language=\"de\">"
                        "<context><name>%1</name><message><source>%2</source><translation>%3</translation>"
                        "</message></context></TS>")
                    .arg(context, source, text)
                    .toUtf8());
        f.close();
        QProcess lrelease;
        lrelease.start(LRELEASE_PATH, {"-silent", ts, "-qm", dir.filePath(name + ".qm")});
        ASSERT_TRUE(lrelease.waitForFinished(30000));
        ASSERT_TRUE(QFile::exists(dir.filePath(name + ".qm")));
    };
    makeQm("vivanto_de", "MyFrame", "Exit", "Beenden");

    EXPECT_FALSE(loadTranslators("de", dir.path(), "vivanto")) << "only the program file exists";
    EXPECT_EQ(QCoreApplication::translate("MyFrame", "Exit"), "Beenden") << "program translator installed";

    makeQm("qt_de", "QDialogButtonBox", "OK", "Gut");
    EXPECT_TRUE(loadTranslators("de", dir.path(), "vivanto"));
    EXPECT_EQ(QCoreApplication::translate("QDialogButtonBox", "OK"), "Gut");

    EXPECT_FALSE(loadTranslators("fr", dir.path(), "vivanto"));
    EXPECT_EQ(QCoreApplication::translate("MyFrame", "Exit"), "Exit") << "reloaded translators hold nothing";

    makeQm("de", "MyFrame", "Exit", "Ende");
    EXPECT_TRUE(loadTranslators("de", dir.path(), QString())) << "empty prefix looks for de.qm";
    EXPECT_EQ(QCoreApplication::translate("MyFrame", "Exit"), "Ende");
    loadTranslators("none", dir.path(), "vivanto");
}

TEST(Fonts, InstalledFamilyOrDefault)
{
    const QStringList families = QFontDatabase().families();
    const QString fallback = QGuiApplication::font().defaultFamily();
    EXPECT_EQ(firstInstalledFont({"No Such Family 123"}), fallback);
    if (!families.isEmpty()) {
        const QString first = families.first();
        EXPECT_EQ(firstInstalledFont({"No Such Family 123", first.toUpper()}), first) << "database spelling";
    }
    applyUiFont("QWidget { font-family: \"%1\"; }", "JP");
    const QString family = firstInstalledFont({"Segoe UI"});
    EXPECT_EQ(QGuiApplication::font().family(), family);
    EXPECT_EQ(qApp->styleSheet(), QString("QWidget { font-family: \"%1\"; }").arg(family));
    qApp->setStyleSheet(QString());
}

TEST(OutsidePrograms, ElevatedStartPassesAnArgumentList)
{
    EXPECT_EQ(elevatedArguments({}), (QStringList{"/adminoption", "1"}));
    QTemporaryDir dir;
    const QString record = dir.filePath("args.txt");
    const QString script = dir.filePath("Launch");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\nmv '%1.part' '%1'\n")
                .arg(record)
                .toUtf8());
    f.close();
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString job = dir.filePath("job with \"quotes\"; rm -rf x.xml");
    ASSERT_TRUE(runElevated(script, {job, "Norvale Lumaris"}));
    ASSERT_TRUE(waitForFile(record));
    EXPECT_EQ(QString::fromUtf8(readAll(record)), job + "\nNorvale Lumaris\n/adminoption\n1\n");
    EXPECT_FALSE(runElevated(dir.filePath("missing-program"), {}));
}

// A script that writes its arguments, one a line, to `record`.
void writeRecorder(const QString& script, const QString& record)
{
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\nmv '%1.part' '%1'\n")
                .arg(record)
                .toUtf8());
    f.close();
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// One rule decides elevation: whether this user may write to the folder the program changes.
// The administrator's prompt is the system's pkexec, never a "pkexec" the session's PATH names.
TEST(OutsidePrograms, ElevationTakesTheSystemsPkexecForAFolderThisUserMayNotWrite)
{
    QTemporaryDir dir;
    QString locked = QStringLiteral("/proc/1/");   // root may write anywhere else
    if (::geteuid() != 0) {
        locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ASSERT_TRUE(needsElevation(locked));
    EXPECT_FALSE(needsElevation(dir.path()));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("bin")));
    writeRecorder(dir.filePath("bin/pkexec"), dir.filePath("decoy.txt"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath("bin")) + ":" + path);
    const QString program = dir.filePath("Launch");
    writeRecorder(program, dir.filePath("launch.txt"));

    const QStringList args{"job", "/adminoption", "1"};
    ElevatedStart start = elevatedStart(program, {"job"}, locked);
    if (QFileInfo("/usr/bin/pkexec").isExecutable()) {
        EXPECT_EQ(start.program, QStringLiteral("/usr/bin/pkexec"));
        EXPECT_EQ(start.arguments, QStringList{program} + args);
    } else {
        EXPECT_TRUE(start.program.isEmpty()) << start.program.toStdString();
    }
    start = elevatedStart(program, {"job"}, dir.path());
    EXPECT_EQ(start.program, program);
    EXPECT_EQ(start.arguments, args);

    // The elevation program a test puts in place is the one started, with the launcher first.
    writeRecorder(dir.filePath("admin"), dir.filePath("admin.txt"));
    setElevationProgram(dir.filePath("admin"));
    ASSERT_TRUE(runElevated(program, {"job"}, locked));
    ASSERT_TRUE(waitForFile(dir.filePath("admin.txt")));
    EXPECT_EQ(QString::fromUtf8(readAll(dir.filePath("admin.txt"))), program + "\njob\n/adminoption\n1\n");
    setElevationProgram(dir.filePath("missing"));
    EXPECT_FALSE(runElevated(program, {"job"}, locked));
    setElevationProgram(QString());
    qputenv("PATH", path);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("decoy.txt")));
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(OutsidePrograms, ShowInExplorerOpensTheFolder)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "handle");
    QTemporaryDir dir;
    QFile f(dir.filePath("shot.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(showInExplorer(dir.filePath("missing.jpg")));
    EXPECT_TRUE(showInExplorer(dir.filePath("shot.jpg")));
    EXPECT_TRUE(showInExplorer(dir.path()));
    EXPECT_TRUE(openHidden(dir.filePath("shot.jpg")));
    EXPECT_FALSE(openHidden(dir.filePath("missing.jpg")));
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.urls.size(), 3);
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(QFileInfo(dir.path()).absoluteFilePath()));
    EXPECT_EQ(recorder.urls[1], QUrl::fromLocalFile(QFileInfo(dir.path()).absoluteFilePath()));
    EXPECT_EQ(recorder.urls[2], QUrl::fromLocalFile(dir.filePath("shot.jpg")));
}

TEST(InstanceMark, LockFileLivesWhileTheProgramRuns)
{
    const QString lock = QDir::tempPath() + "/Norvale_Lumaris_Test.instance.lock";
    createNamedMutex("Norvale Lumaris Test");
    EXPECT_TRUE(QFile::exists(lock));
    closeNamedMutex("Norvale Lumaris Test");
    EXPECT_FALSE(QFile::exists(lock));
    closeNamedMutex("Norvale Lumaris Test");   // nothing kept: nothing happens
}

TEST(Images, LoadWhateverTheSuffixSays)
{
    QTemporaryDir dir;
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath("really-png.jpg"), "PNG"));
    EXPECT_EQ(loadImageAnyFormat(dir.filePath("really-png.jpg")).size(), QSize(4, 3));
    EXPECT_TRUE(loadImageAnyFormat(dir.filePath("missing.png")).isNull());
}

}  // namespace

#include "SystemUtilsTest.moc"
