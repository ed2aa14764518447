// User settings: folders, every key's default, text parsing, the written file,
// the save flag, damaged files, and deployment values kept out of the file.
#include "common/XmlReader.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/Deployment.h"
#include "config/MyConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// (tag, text) of every element below "Options", in file order.
QList<QPair<QString, QString>> optionsOf(const QString& path)
{
    QList<QPair<QString, QString>> out;
    QDomDocument doc;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
        return out;
    const QDomElement options = doc.documentElement().firstChildElement("Options");
    for (QDomElement e = options.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out.append({e.tagName(), e.text()});
    return out;
}

const char* const kExitOrder[] = {"Language",   "SkipVersion",     "CustomName",       "CustomEmail",
                                  "OutputPath", "Format",          "Compression",      "Depth",
                                  "NamingType", "DetailedType",    "CustomText",       "DateType",
                                  "ResizeType", "AddPath",         "Quality",          "DIMENSIONSWidth",
                                  "DIMENSIONSHeight", "AutoCorrection", "FaceEnhance", "EyesEnlarge",
                                  "Counter",    "ApplytoAll",      "ShowTips",         "OpenAdvance"};

// Every folder the settings touch lies in one temporary tree.
class SettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString appData, allUsers, home;
    QList<QPair<QByteArray, std::optional<QByteArray>>> savedEnv;

    void setEnv(const char* name, const std::optional<QString>& value)
    {
        savedEnv.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                : std::nullopt});
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }

    void SetUp() override
    {
        appData = root.filePath("appdata");
        allUsers = root.filePath("allusers");
        home = root.filePath("home");
        QDir().mkpath(home + "/Pictures");
        QDir().mkpath(root.filePath("shared"));
        setEnv("APPDATA", appData);
        setEnv("ALLUSERSPROFILE", allUsers);
        setEnv("HOME", home);
        setEnv("XDG_CONFIG_HOME", root.filePath("xdgconfig"));
        setEnv("XDG_DATA_HOME", root.filePath("xdgdata"));
        setEnv("XDG_DATA_DIRS", root.filePath("shared"));
        for (const char* v : {"LUMARIS_SMTP_HOST", "LUMARIS_SMTP_PORT", "LUMARIS_SMTP_SSL", "LUMARIS_SMTP_USER",
                              "LUMARIS_SMTP_PASSWORD", "LUMARIS_UPDATE_HOST"})
            setEnv(v, std::nullopt);
        ASSERT_TRUE(createApplicationData());
    }

    void TearDown() override
    {
        destroyApplicationData();
        for (auto it = savedEnv.crbegin(); it != savedEnv.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }

    QString userDir() const { return appData + "/Norvale/Lumaris/"; }
    QString settingsFile() const { return userDir() + "config.xml"; }
    QString defaultOutput() const { return home + "/Pictures/Lumaris"; }
};

TEST_F(SettingsTest, FoldersFromTheEnvironment)
{
    MyConfig config;
    EXPECT_EQ(config.userDataDir(), userDir());
    EXPECT_EQ(config.commonDataDir(), allUsers + "/Norvale/Lumaris/");
    EXPECT_EQ(config.programDir(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(config.Config::programDir(), config.programDir());
    EXPECT_EQ(config.filePath(), settingsFile());
    EXPECT_TRUE(QFileInfo(config.userDataDir()).isDir());
    EXPECT_TRUE(QFileInfo(config.commonDataDir()).isDir());
}

TEST_F(SettingsTest, FoldersFromStandardLocationsWithoutTheVariables)
{
    setEnv("APPDATA", std::nullopt);
    setEnv("ALLUSERSPROFILE", std::nullopt);
    MyConfig config;
    EXPECT_EQ(config.userDataDir(), root.filePath("xdgdata") + "/Norvale/Lumaris/");
    EXPECT_EQ(config.commonDataDir(), root.filePath("shared") + "/Norvale/Lumaris/");
    EXPECT_TRUE(QFileInfo::exists(config.userDataDir() + "config.xml"));
}

TEST_F(SettingsTest, FirstStartDefaultsAndTheWrittenFile)
{
    {
        MyConfig config;
        EXPECT_TRUE(config.isFirstRun());
        EXPECT_EQ(config.language(), g_appData->language);
        EXPECT_EQ(config.skipVersion(), QString());
        EXPECT_EQ(config.addPath(), home);
        EXPECT_EQ(config.customName(), QString());
        EXPECT_EQ(config.customEmail(), QString());
        EXPECT_EQ(config.outputPath(), defaultOutput());
        EXPECT_EQ(config.format(), "JPEG");
        EXPECT_EQ(config.quality(), 100);
        EXPECT_EQ(config.compression(), "None");
        EXPECT_EQ(config.depth(), "8 bits");
        EXPECT_EQ(config.namingType(), "Prefix");
        EXPECT_EQ(config.detailedType(), "None");
        EXPECT_EQ(config.customText(), "Example");
        EXPECT_EQ(config.counter(), 0);
        EXPECT_EQ(config.dateType(), "DDMMYYYY");
        EXPECT_EQ(config.resizeType(), "Original");
        EXPECT_EQ(config.dimensionsWidth(), 900);
        EXPECT_EQ(config.dimensionsHeight(), 600);
        EXPECT_TRUE(config.autoCorrection());
        EXPECT_TRUE(config.faceEnhance());
        EXPECT_TRUE(config.eyesEnlarge());
        EXPECT_FALSE(config.applyToAll());
        EXPECT_TRUE(config.showTips());
        EXPECT_TRUE(config.openAdvance());
        EXPECT_EQ(config.updateUrl(), "https://update.example.invalid/update/update_Lumaris.xml");
        EXPECT_TRUE(QFileInfo(defaultOutput()).isDir());

        EXPECT_EQ(readAll(settingsFile()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                      "<config>\n"
                                                      "    <Options>\n"
                                                      "        <IsFirstRun>0</IsFirstRun>\n"
                                                      "    </Options>\n"
                                                      "</config>\n"));
    }
    const auto options = optionsOf(settingsFile());
    ASSERT_EQ(options.size(), 25);
    EXPECT_EQ(options[0], qMakePair(QString("IsFirstRun"), QString("0")));
    const QMap<QString, QString> expected{
        {"Language", g_appData->language}, {"SkipVersion", ""}, {"CustomName", ""}, {"CustomEmail", ""},
        {"OutputPath", defaultOutput()}, {"Format", "JPEG"}, {"Compression", "None"}, {"Depth", "8 bits"},
        {"NamingType", "Prefix"}, {"DetailedType", "None"}, {"CustomText", "Example"}, {"DateType", "DDMMYYYY"},
        {"ResizeType", "Original"}, {"AddPath", home}, {"Quality", "100"}, {"DIMENSIONSWidth", "900"},
        {"DIMENSIONSHeight", "600"}, {"AutoCorrection", "1"}, {"FaceEnhance", "1"}, {"EyesEnlarge", "1"},
        {"Counter", "0"}, {"ApplytoAll", "0"}, {"ShowTips", "1"}, {"OpenAdvance", "1"}};
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(options[i + 1].first, kExitOrder[i]);
        EXPECT_EQ(options[i + 1].second, expected.value(kExitOrder[i])) << kExitOrder[i];
    }

    MyConfig second;
    EXPECT_FALSE(second.isFirstRun());
}

struct ParseCase
{
    const char* key;
    const char* text;
    std::function<QString(const MyConfig&)> read;
    const char* value;     // as the getter gives it, in text form
    const char* written;   // as the exit save writes it
};

QString num(int v) { return QString::number(v); }
QString flag(bool v) { return v ? "true" : "false"; }

TEST_F(SettingsTest, TextsParseAsTheirTypes)
{
    const QString out = defaultOutput();
    const ParseCase cases[] = {
        {"Quality", "abc", [](const MyConfig& c) { return num(c.quality()); }, "0", "0"},
        {"Quality", "", [](const MyConfig& c) { return num(c.quality()); }, "100", "100"},
        {"Quality", "70", [](const MyConfig& c) { return num(c.quality()); }, "70", "70"},
        {"Counter", "-5", [](const MyConfig& c) { return num(c.counter()); }, "-5", "-5"},
        {"DIMENSIONSWidth", "99999999999", [](const MyConfig& c) { return num(c.dimensionsWidth()); }, "0", "0"},
        {"AutoCorrection", "2", [](const MyConfig& c) { return flag(c.autoCorrection()); }, "true", "1"},
        {"AutoCorrection", "true", [](const MyConfig& c) { return flag(c.autoCorrection()); }, "false", "0"},
        {"FaceEnhance", "0", [](const MyConfig& c) { return flag(c.faceEnhance()); }, "false", "0"},
        {"ApplytoAll", "1", [](const MyConfig& c) { return flag(c.applyToAll()); }, "true", "1"},
        {"Format", "TIFF", [](const MyConfig& c) { return c.format(); }, "TIFF", "TIFF"},
        {"ResizeType", "Dimentions", [](const MyConfig& c) { return c.resizeType(); }, "Dimentions", "Dimentions"},
        {"OutputPath", "", [](const MyConfig& c) { return c.outputPath(); }, nullptr, nullptr},
    };
    for (const ParseCase& c : cases) {
        QFile::remove(settingsFile());
        writeFile(settingsFile(), QString("<?xml version=\"1.0\"?><config><Options><IsFirstRun>0</IsFirstRun>"
                                          "<%1>%2</%1></Options></config>")
                                      .arg(c.key, c.text)
                                      .toUtf8());
        {
            MyConfig config;
            EXPECT_EQ(c.read(config), c.value ? QString(c.value) : out) << c.key << "=" << c.text;
        }
        QString written;
        for (const auto& o : optionsOf(settingsFile()))
            if (o.first == c.key)
                written = o.second;
        EXPECT_EQ(written, c.written ? QString(c.written) : out) << c.key << "=" << c.text;
    }
}

TEST_F(SettingsTest, FirstRunMarkIsExactlyOne)
{
    const struct { const char* text; bool first; } cases[] = {{"1", true}, {"", true}, {"01", false},
                                                              {" 1", false}, {"0", false}};
    for (const auto& c : cases) {
        const QByteArray content = QString("<config><Options><IsFirstRun>%1</IsFirstRun></Options></config>")
                                       .arg(c.text)
                                       .toUtf8();
        writeFile(settingsFile(), content);
        auto config = std::make_unique<MyConfig>();
        EXPECT_EQ(config->isFirstRun(), c.first) << '"' << c.text << '"';
        if (!c.first)
            EXPECT_EQ(readAll(settingsFile()), content) << "nothing written at load";
        else
            EXPECT_EQ(CXmlReader().readElementValue(settingsFile(), "Options", "IsFirstRun"), "0");
        config.reset();
        EXPECT_EQ(CXmlReader().readElementValue(settingsFile(), "Options", "IsFirstRun"), c.first ? "0" : c.text)
            << "never written at exit";
    }
}

TEST_F(SettingsTest, NamesReadWithoutCaseAndWrittenExactly)
{
    writeFile(settingsFile(), "<config><Options><IsFirstRun>0</IsFirstRun><language>de</language>"
                              "<UpdateUrl>http://127.0.0.1:9/u.xml</UpdateUrl></Options></config>");
    {
        MyConfig config;
        EXPECT_EQ(config.language(), "de");
        EXPECT_EQ(config.updateUrl(), "http://127.0.0.1:9/u.xml");
        config.setLanguage("fr");
    }
    const auto options = optionsOf(settingsFile());
    ASSERT_EQ(options.size(), 27);
    EXPECT_EQ(options[1], qMakePair(QString("language"), QString("de")));
    EXPECT_EQ(options[2], qMakePair(QString("UpdateUrl"), QString("http://127.0.0.1:9/u.xml"))) << "kept as it was";
    EXPECT_EQ(options[3], qMakePair(QString("Language"), QString("fr")));
    MyConfig again;
    EXPECT_EQ(again.language(), "de") << "the first element of either case is read";
}

TEST_F(SettingsTest, SaveFlagWritesAtOnce)
{
    auto config = std::make_unique<MyConfig>();
    config->setLanguage("jp", true);
    config->setFormat("PNG", false);
    config->setQuality(70, false);
    config->setShowTips(false, false);
    EXPECT_EQ(CXmlReader().readElementValue(settingsFile(), "Options", "Language"), "jp");
    EXPECT_EQ(CXmlReader().readElementValue(settingsFile(), "Options", "Format"), QString());
    EXPECT_EQ(config->format(), "PNG");
    config.reset();
    EXPECT_EQ(CXmlReader().readElementValue(settingsFile(), "Options", "Format"), "PNG");
    EXPECT_EQ(CXmlReader().readElementValue(settingsFile(), "Options", "Quality"), "70");
    EXPECT_EQ(CXmlReader().readElementValue(settingsFile(), "Options", "ShowTips"), "0");
    EXPECT_TRUE(QDir(userDir()).entryList(QDir::Files | QDir::Hidden).filter("config.xml.").isEmpty())
        << "no temporary file of the atomic save stays";
}

TEST_F(SettingsTest, DefaultOutputFolderIsMadeAtEveryStartButNotItsParent)
{
    writeFile(settingsFile(), "<config><Options><IsFirstRun>0</IsFirstRun><OutputPath>/elsewhere</OutputPath>"
                              "</Options></config>");
    {
        MyConfig config;
        EXPECT_EQ(config.outputPath(), "/elsewhere");
        EXPECT_TRUE(QFileInfo(defaultOutput()).isDir());
    }
    QDir(home + "/Pictures").removeRecursively();
    MyConfig config;
    EXPECT_FALSE(QFileInfo::exists(home + "/Pictures"));
}

// A settings file the program may not read is no damaged one: it stays as it is, the
// defaults hold (but for the first-run mark) and the user is to be told that it cannot be
// read. Run in a child bound by file permissions (as root it becomes "nobody" first).
TEST_F(SettingsTest, AnUnreadableFileIsLeftAsItIsAndToldAbout)
{
    const QByteArray content = "<config><Options><Format>PNG</Format></Options></config>";
    { MyConfig first; }
    writeFile(settingsFile(), content);
    // Everyone may pass and write in the folders; only the file is closed.
    for (QString dir = userDir(); dir.startsWith(root.path()); dir = QFileInfo(dir).path())
        ASSERT_TRUE(QFile::setPermissions(QDir::cleanPath(dir), QFileDevice::Permissions(0x7777)));
    for (const QString& dir : {home, home + "/Pictures", home + "/Pictures/Lumaris", allUsers})
        QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
    ASSERT_TRUE(QFile::setPermissions(settingsFile(), QFileDevice::Permissions()));   // 0000

    const pid_t child = ::fork();
    if (child == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        int failed = 0;
        {
            MyConfig config;
            failed |= config.settingsUnreadable() ? 0 : 1;
            failed |= config.damagedFileKeptAs().isEmpty() ? 0 : 2;
            failed |= config.format() == "JPEG" ? 0 : 4;
            // An earlier run wrote the file: no first start, or every start would be one.
            failed |= config.isFirstRun() ? 8 : 0;
        }
        ::_exit(failed);
    }
    ASSERT_GT(child, 0);
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (clock.elapsed() > 60000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the child did not end within a minute";
        }
        QThread::msleep(5);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: not told unreadable, 2: kept aside as damaged, 4: not the defaults, 8: counted as the first start";
    EXPECT_TRUE(QDir(userDir()).entryList({"config.xml.damaged-*"}, QDir::Files).isEmpty());
    QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readAll(settingsFile()), content) << "left as it was";
}

// A damaged file is kept aside; the keys that still read well are kept, before the damage
// and after it, and the others take their defaults. It was written by an earlier run, so
// this is no first start even when the mark was lost.
TEST_F(SettingsTest, DamagedFileIsKeptAsideAndTheKeysThatReadWellAreKept)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString format, customText, language;   // an empty language: the default
        int quality, counter;
        bool showTips;
    };
    const Case cases[] = {
        {"cut short", "<config><Options><Format>PNG</Format><Quality>70</Qual", "PNG", "Example", "", 100, 0, true},
        {"a bad byte half way",
         "<config><Options><Language>fr</Language><CustomText>a & b</CustomText><Quality>70</Quality>"
         "<CustomText>later</CustomText><ShowTips>0</ShowTips><Counter>x</Counter></Options></config>",
         "JPEG", "later", "fr", 70, 0, false},
        {"damage before the options",
         "<config><x></y><Options><Format>TIFF</Format><Counter>7</Counter></Options></config>",
         "TIFF", "Example", "", 100, 7, true},
        {"a foreign root", "<settings><Options><Format>PNG</Format><CustomText>&lt;me&gt;</CustomText>"
                           "</Options></settings>",
         "PNG", "<me>", "", 100, 0, true},
        {"no XML at all", QByteArray("\x00\xff\xfe garbage", 12), "JPEG", "Example", "", 100, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(userDir()).entryList({"config.xml*"}, QDir::Files | QDir::Hidden))
            QFile::remove(userDir() + f);
        writeFile(settingsFile(), c.bytes);
        QString aside;
        {
            MyConfig config;
            aside = config.damagedFileKeptAs();
            ASSERT_FALSE(aside.isEmpty());
            EXPECT_TRUE(aside.startsWith(settingsFile() + ".damaged-"));
            EXPECT_EQ(readAll(aside), c.bytes) << "kept, not deleted";
            EXPECT_EQ(config.format(), c.format);
            EXPECT_EQ(config.customText(), c.customText);
            EXPECT_EQ(config.language(), c.language.isEmpty() ? g_appData->language : c.language);
            EXPECT_EQ(config.quality(), c.quality);
            EXPECT_EQ(config.counter(), c.counter);
            EXPECT_EQ(config.showTips(), c.showTips);
            EXPECT_FALSE(config.isFirstRun());
        }
        EXPECT_EQ(readAll(aside), c.bytes);
        EXPECT_EQ(optionsOf(settingsFile()).size(), 25) << "a fresh, complete file";
        EXPECT_EQ(CXmlReader().readElementValue(settingsFile(), "Options", "IsFirstRun"), "0");
        MyConfig again;
        EXPECT_EQ(again.damagedFileKeptAs(), QString()) << "told once";
        EXPECT_EQ(again.format(), c.format);
    }
}

TEST_F(SettingsTest, DeploymentSecretsNeverReachTheSettingsFile)
{
    setEnv("LUMARIS_SMTP_HOST", QString("relay.test.invalid"));
    setEnv("LUMARIS_SMTP_USER", QString("box@test.invalid"));
    setEnv("LUMARIS_SMTP_PASSWORD", QString("s3cret-pass"));
    {
        MyConfig config;
        const MailRelaySettings mail = deployment::mailRelay(config.programDir());
        EXPECT_EQ(mail.host, "relay.test.invalid");
        EXPECT_EQ(mail.user, "box@test.invalid");
        EXPECT_EQ(mail.password, "s3cret-pass");
        EXPECT_EQ(mail.port, 465);
        EXPECT_TRUE(mail.ssl);
    }
    const QByteArray file = readAll(settingsFile());
    for (const char* secret : {"relay.test.invalid", "box@test.invalid", "s3cret-pass", "Password", "Smtp"})
        EXPECT_FALSE(file.contains(secret)) << secret;
}

TEST_F(SettingsTest, DeploymentFileBesideTheProgramIsReadNotWritten)
{
    const QString program = root.filePath("program");
    const QByteArray ini = "[Mail]\nHost=relay.ini.invalid\nPort=2525\nSsl=0\nUser=ini@x.invalid\nPassword=pw\n"
                           "[Update]\nHost=127.0.0.1:8080\n";
    writeFile(program + "/deployment.ini", ini);
    MailRelaySettings mail = deployment::mailRelay(program);
    EXPECT_EQ(mail.host, "relay.ini.invalid");
    EXPECT_EQ(mail.port, 2525);
    EXPECT_FALSE(mail.ssl);
    EXPECT_EQ(mail.user, "ini@x.invalid");
    EXPECT_EQ(mail.password, "pw");
    EXPECT_EQ(deployment::defaultUpdateUrl(program), "https://127.0.0.1:8080/update/update_Lumaris.xml");

    setEnv("LUMARIS_SMTP_PASSWORD", QString("from-env"));
    setEnv("LUMARIS_UPDATE_HOST", QString("localhost:1"));
    mail = deployment::mailRelay(program);
    EXPECT_EQ(mail.password, "from-env") << "the environment wins";
    EXPECT_EQ(deployment::updateHost(program), "localhost:1");
    EXPECT_EQ(readAll(program + "/deployment.ini"), ini);

    const MailRelaySettings neutral = deployment::mailRelay(root.filePath("nowhere"));
    EXPECT_EQ(neutral.host, "smtp.example.invalid");
    EXPECT_EQ(neutral.user, "bugreport@example.invalid");
    EXPECT_EQ(neutral.password, "from-env");
    setEnv("LUMARIS_SMTP_PASSWORD", std::nullopt);
    EXPECT_EQ(deployment::mailRelay(root.filePath("nowhere")).password, QString());
}

// HTTPS unless the deployment says "1" for plain HTTP, in the environment or beside the program.
TEST_F(SettingsTest, UpdateHostOfTheDeploymentGivesTheDefaultUpdateUrl)
{
    setEnv("LUMARIS_UPDATE_HOST", QString("127.0.0.1:8765"));
    struct Case { std::optional<QString> env; const char* ini; const char* url; };
    const Case cases[] = {
        {std::nullopt, "", "https://127.0.0.1:8765/update/update_Lumaris.xml"},
        {QString("0"), "", "https://127.0.0.1:8765/update/update_Lumaris.xml"},
        {QString("yes"), "", "https://127.0.0.1:8765/update/update_Lumaris.xml"},
        {QString("1"), "", "http://127.0.0.1:8765/update/update_Lumaris.xml"},
        {std::nullopt, "[Update]\nPlainHttp=1\n", "http://127.0.0.1:8765/update/update_Lumaris.xml"},
        {QString("0"), "[Update]\nPlainHttp=1\n", "https://127.0.0.1:8765/update/update_Lumaris.xml"},
    };
    const QString program = root.filePath("program");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        setEnv("LUMARIS_UPDATE_PLAIN_HTTP", c.env);
        writeFile(program + "/deployment.ini", c.ini);
        EXPECT_EQ(deployment::defaultUpdateUrl(program), c.url);
        EXPECT_EQ(deployment::updatePlainHttp(program), QString(c.url).startsWith("http:"));
    }
    setEnv("LUMARIS_UPDATE_PLAIN_HTTP", std::nullopt);
    MyConfig config;
    EXPECT_EQ(config.updateUrl(), "https://127.0.0.1:8765/update/update_Lumaris.xml");
}

}  // namespace

TEST_F(SettingsTest, ACountingRunKeepsTheFirstRunMark)
{
    {
        MyConfig counting(nullptr, MyConfig::FirstRunMark::Keep);
        EXPECT_TRUE(counting.isFirstRun());
    }
    {
        MyConfig first;
        EXPECT_TRUE(first.isFirstRun());   // the real first start still counts as the first
    }
    MyConfig later;
    EXPECT_FALSE(later.isFirstRun());
}
