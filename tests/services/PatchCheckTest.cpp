// The patch check: descriptor rules, the job file, the downloader and the whole check
// against a real HTTP server with a launcher script that records its arguments.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "LocalServers.h"
#include "services/update/CDownloader.h"
#include "services/update/CPatchUpdate.h"
#include "services/update/Md5Digest.h"
#include "services/update/PatchDescriptorReader.h"
#include "services/update/PatchJob.h"

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString md5Of(const QByteArray& b) { return Md5Digest(b).toString(); }

QStringList paths(const PatchFileList& list)
{
    QStringList out;
    for (const auto& e : list) out << QFileInfo(e.path).fileName();
    return out;
}

// A program folder with a few installed files and a descriptor about them.
struct Installation
{
    QTemporaryDir dir;
    QString program() const { return QDir::toNativeSeparators(dir.filePath("prog")) + QDir::separator(); }
    QString outside() const { return dir.filePath("outside.dll"); }

    Installation()
    {
        writeFile(program() + "current.dll", "same bytes\nline two\n");
        writeFile(program() + "changed.dll", "old bytes");
        writeFile(program() + "old.dll", "x");
        writeFile(program() + "new.dll", "x");
        writeFile(outside(), "must stay");
    }

    QByteArray descriptor(const QByteArray& productPatchAttrs = "private=\"true\"") const
    {
        const QByteArray currentMd5 = md5Of("same bytes\nline two\n").toLatin1();
        return "<update switch=\"on\"><windows>"
               "<Patch product=\"common\">"
               "<File path=\"%APPPATH%/shared.dll\" url=\"http://dl/shared.dll\" MD5=\"0123\"/>"
               "<File path=\"%APPPATH%/current.dll\" url=\"http://dl/c\" MD5=\"" + currentMd5 + "\"/>"
               "</Patch>"
               "<Norvale><Patch product=\"LUMARIS\" version=\"1.0.0.0\" switch=\"on\" " + productPatchAttrs + ">"
               "<File path=\"%APPPATH%/current.dll\" url=\"http://dl/current.dll\" MD5=\"" + currentMd5 + "\"/>"
               "<!-- a comment -->"
               "<File path=\"%APPPATH%/changed.dll\" url=\"http://dl/changed.dll\" MD5=\"" + md5Of("new bytes").toLatin1() + "\"/>"
               "<File path=\"%APPPATH%/missing.dll\" url=\"http://dl/missing.dll\" version=\"1.0\"/>"
               "<File path=\"%APPPATH%/old.dll\" url=\"http://dl/old.dll\" version=\"1.0.0.1\"/>"
               "<File path=\"%APPPATH%/new.dll\" url=\"http://dl/new.dll\" version=\"0.9\"/>"
               "<File path=\"%APPPATH%/norule.dll\" url=\"http://dl/norule.dll\"/>"
               "<File path=\"%APPPATH%/shared.dll\" private=\"no\"/>"
               "<File path=\"%APPPATH%/../outside.dll\" url=\"http://dl/evil\" MD5=\"00\"/>"
               "<File path=\"/etc/passwd\" url=\"http://dl/evil\" MD5=\"00\"/>"
               "</Patch></Norvale></windows></update>";
    }

    PatchRuleContext context(const QString& log = QString()) const
    {
        return {QStringLiteral("Norvale"), QStringLiteral("LUMARIS"), QStringLiteral("1.0.0.0"), log, program()};
    }

    PatchFileList select(const QByteArray& xml, const QString& log = QString()) const
    {
        const QString path = dir.filePath("descriptor.xml");
        writeFile(path, xml);
        PatchFileList list;
        PatchDescriptorReader reader(context(log));
        reader.readDescriptor(list, path);
        return list;
    }
};

}  // namespace

TEST(PatchRules, ExactlyTheFailingFilesInsideTheProgramFolder)
{
    Installation inst;
    const QString log = inst.dir.filePath("update.log");
    const PatchFileList list = inst.select(inst.descriptor(), log);
    EXPECT_EQ(paths(list), QStringList({"changed.dll", "missing.dll", "old.dll", "shared.dll"}));
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].type, QStringLiteral("MD5"));
    EXPECT_EQ(list[0].url, QStringLiteral("http://dl/changed.dll"));
    EXPECT_EQ(list[0].path, inst.program() + "changed.dll");
    EXPECT_EQ(list[1].type, QStringLiteral("Version"));
    EXPECT_EQ(list[3].url, QStringLiteral("http://dl/shared.dll"));   // the shared entry stands in

    const QString text = QString::fromUtf8(readFile(log));
    EXPECT_TRUE(text.contains("[Info]\"" + inst.program() + "missing.dll\" not found, add to update list. <date time="));
    EXPECT_TRUE(text.contains("\"" + inst.program() + "changed.dll\" conform to the update rules, add to update list."));
    EXPECT_TRUE(text.contains("outside the program folder, refused."));
    EXPECT_FALSE(text.contains("current.dll"));
    EXPECT_EQ(readFile(inst.outside()), QByteArray("must stay"));
}

TEST(PatchRules, DescriptorSwitchesAndSharedPatch)
{
    Installation inst;
    struct Case { const char* name; QByteArray xml; QStringList expected; };
    const QByteArray off = QByteArray(inst.descriptor()).replace("<update switch=\"on\">", "<UPDATE switch=\"Off\">")
                               .replace("</update>", "</UPDATE>");
    const QByteArray firstOff =
        QByteArray(inst.descriptor())
            .replace("<Norvale>", "<Norvale><Patch product=\"lumaris\" version=\"1.0.0.0\" switch=\"off\">"
                                  "<File path=\"%APPPATH%/missing.dll\" url=\"u\" MD5=\"1\"/></Patch></Norvale><Norvale>");
    const Case cases[] = {
        {"switched off", off, {}},
        {"first match switched off", firstOff, {}},
        {"shared entries", inst.descriptor("private=\"false\""), {"shared.dll"}},
        {"other version", QByteArray(inst.descriptor()).replace("version=\"1.0.0.0\"", "version=\"1.0\""), {}},
        {"not xml", "<update", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paths(inst.select(c.xml)), c.expected);
    }
}

TEST(PatchRules, VersionComparisonAndPaths)
{
    struct Case { const char* installed; const char* required; int result; };
    for (const Case c : {Case{"1.10.0.0", "1.9", 2}, Case{"1.2.3.4", "1.2.3.5", 0}, Case{"2.0.0.0", "2.0", 1},
                         Case{"1.2", "1.2.0.7", 1}}) {
        EXPECT_EQ(PatchDescriptorReader::compareDottedVersions(c.installed, c.required), c.result) << c.installed;
    }
    Installation inst;
    PatchDescriptorReader reader(inst.context());
    EXPECT_EQ(reader.expandAppPath("%APPPATH%/sub/../a.dll"), inst.program() + "a.dll");
    EXPECT_TRUE(reader.expandAppPath("%APPPATH%/../a.dll").isEmpty());
    EXPECT_TRUE(reader.expandAppPath("%apppath%/a.dll").isEmpty());
    EXPECT_TRUE(reader.expandAppPath("relative.dll").isEmpty());
}

TEST(PatchJobFile, WrittenInOrderAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ucplog");
    const PatchFileList entries{{"http://dl/a", "/opt/Lumaris/ä 1.dll", "abc", "MD5"},
                                {"http://dl/b", "/opt/Lumaris/b.dll", "1.2", "Version"}};
    {
        PatchJobWriter w(path);
        w.addValue("WorkDir", "/opt/Lumaris/");
        w.addValue("LogFile", "/home/u/Log/update.log");
        w.addProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        w.addPatches(entries);
    }
    const QString text = QString::fromUtf8(readFile(path));
    EXPECT_FALSE(text.startsWith("<?xml"));
    const int a = text.indexOf("<WorkDir"), b = text.indexOf("<LogFile"), c = text.indexOf("<Proxy"),
              d = text.indexOf("<Patch");
    EXPECT_TRUE(a >= 0 && a < b && b < c && c < d) << text.toStdString();
    EXPECT_TRUE(text.contains("\n    <WorkDir"));
    EXPECT_TRUE(text.contains("type=\"2\""));

    PatchJobReader r(path);
    PatchFileList back;
    r.readPatches(back);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].path, entries[0].path);
    EXPECT_EQ(back[1].value, QStringLiteral("1.2"));
    EXPECT_EQ(r.valueOf("workdir"), QStringLiteral("/opt/Lumaris/"));
    EXPECT_EQ(r.readProxy().type(), QNetworkProxy::NoProxy);

    {
        PatchJobWriter w(path);
        w.addPatches({});
    }
    PatchFileList none;
    PatchJobReader(path).readPatches(none);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(PatchJobWriter(QString()).save());
}

TEST(Md5, DigestsOfRfcVectorsAndPieces)
{
    EXPECT_EQ(Md5Digest().toString(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(Md5Digest(QByteArray("abc")).toString(), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    for (int n : {55, 56, 63, 64, 65, 1000}) {
        const QByteArray data(n, 'q');
        Md5Digest pieces;
        for (int i = 0; i < n; i += 7) pieces.update(data.mid(i, 7));
        EXPECT_EQ(pieces.toString(), QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    }
    Md5Digest go;
    go.update(QByteArray("ab"));
    EXPECT_EQ(go.toString(), go.toString());
    go.update(QByteArray("c"));
    EXPECT_EQ(go.toString(), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(PatchCheck, LauncherArguments)
{
    struct Case { QStringList args; bool skip; };
    const Case cases[] = {{{"prog", "-V", "START"}, true}, {{"prog", "x", "-v", "start"}, true},
                          {{"prog", "start", "-v"}, false}, {{"prog", "a", "-v"}, false}, {{"prog", "-v"}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(patchcheck::startedByLauncher(c.args), c.skip) << c.args.join(' ').toStdString();
    }
}

class Downloads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // HTTPS with a certificate from the test CA, which the deployment names.
        const TestCertificates& certs = sharedCertificates();
        ASSERT_TRUE(certs.ok);
        qputenv("LUMARIS_UPDATE_CAFILE", certs.caPem.toUtf8());
        server = startWebServer(root.path(), certs.serverPem, certs.serverKey);
        ASSERT_TRUE(server->ready());
    }
    void TearDown() override { qunsetenv("LUMARIS_UPDATE_CAFILE"); }
    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1/%2").arg(server->port()).arg(path); }
    bool fetch(CDownloader& d, const QString& u, const QString& folder, int abortAfterMs = -1)
    {
        QSignalSpy done(&d, &CDownloader::signalFinished);
        if (abortAfterMs >= 0) QTimer::singleShot(abortAfterMs, &d, &CDownloader::abort);
        d.download(u, folder);
        if (done.isEmpty()) {
            EXPECT_TRUE(done.wait(20000));
        }
        return !d.hasError();
    }
    QTemporaryDir root, target;
    std::unique_ptr<ScriptServer> server;
};

TEST_F(Downloads, RedirectsErrorsAndUnsafeNames)
{
    writeFile(root.filePath("b.xml"), "<update/>");
    writeFile(root.filePath("a.xml.mode"), "redirect /b.xml");
    writeFile(root.filePath("ftp.xml.mode"), "redirect ftp://127.0.0.1/x.xml");
    writeFile(root.filePath("stall.xml"), QByteArray(10000, 's'));
    writeFile(root.filePath("stall.xml.mode"), "stall 100");
    const QString folder = target.path() + "/sub";   // "/" and no trailing separator

    CDownloader d;
    EXPECT_TRUE(fetch(d, url("a.xml"), folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"b.xml"});
    EXPECT_EQ(d.downloadedFiles(), QStringList{QDir::toNativeSeparators(folder + "/b.xml")});
    EXPECT_TRUE(fetch(d, QString(), QString()));   // the same address again
    EXPECT_EQ(d.downloadedFiles().size(), 2);

    writeFile(folder + "/stall.xml", "kept");
    struct Case { const char* name; QString url; int abortMs; };
    for (const Case& c : {Case{"404", url("nothing.xml"), -1}, Case{"ftp redirect", url("ftp.xml"), -1},
                          Case{"dot dot name", url("x/%2E%2E"), -1}, Case{"backslash name", url("%5C..%5Cevil.xml"), -1},
                          Case{"aborted while stalled", url("stall.xml"), 500}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(fetch(d, c.url, folder, c.abortMs));
        for (const QString& f : QDir(folder).entryList(QDir::Files)) {
            EXPECT_FALSE(f.endsWith(".tmp")) << f.toStdString();
        }
    }
    EXPECT_EQ(readFile(folder + "/stall.xml"), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo::exists(target.path() + "/evil.xml"));

    d.setTimeout(1000);
    EXPECT_EQ(d.timeout(), 15000);
    d.setTimeout(15001);
    EXPECT_EQ(d.timeout(), 15001);
}

TEST_F(Downloads, WholeCheckStartsTheLauncherWithTheJob)
{
    Installation inst;
    writeFile(root.filePath("update/update_Lumaris.xml"), inst.descriptor());
    const QString record = inst.dir.filePath("launcher-args.txt");
    const QString launcher = inst.dir.filePath("launcher.sh");
    writeFile(launcher, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + record.toUtf8() + ".part\"\n"
                        "mv \"" + record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("LUMARIS_PATCH_LAUNCHER", launcher.toUtf8());

    CPatchUpdateParam p;
    p.updateUrl = url("update/update_Lumaris.xml");
    p.brand = "Norvale";
    p.appId = "LUMARIS";
    p.version = "1.0.0.0";
    p.programDir = inst.program();
    p.workDir = inst.dir.filePath("work/20240315_09_05_07");
    p.userDataDir = inst.dir.filePath("user") + "/";
    p.proxy = QNetworkProxy(QNetworkProxy::NoProxy);

    writeFile(p.userDataDir + "Log/ucplog", "an earlier job");
    std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
    ASSERT_TRUE(updater);
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(record) && t.elapsed() < 10000) QTest::qWait(20);
    const QStringList args = QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(args, QStringList({updater->jobFilePath(), "LUMARIS", "/adminoption", "1"}));

    PatchFileList job;
    PatchJobReader reader(updater->jobFilePath());
    reader.readPatches(job);
    EXPECT_EQ(paths(job), QStringList({"changed.dll", "missing.dll", "old.dll", "shared.dll"}));
    EXPECT_EQ(reader.valueOf("WorkDir"), inst.program());
    EXPECT_EQ(reader.valueOf("LogFile"), QDir::toNativeSeparators(p.userDataDir + "Log/update.log"));
    EXPECT_EQ(readFile(inst.outside()), QByteArray("must stay"));

    EXPECT_TRUE(QFileInfo::exists(p.workDir + "/update_Lumaris.xml"));
    updater.reset();
    EXPECT_FALSE(QFileInfo::exists(p.workDir));

    // Nothing to patch: no job file, not even the earlier one, and no launcher start.
    QFile::remove(record);
    writeFile(root.filePath("update/update_Lumaris.xml"), "<update switch=\"off\"/>");
    writeFile(p.userDataDir + "Log/ucplog", "an earlier job");
    updater.reset(patchcheck::runCheck({"prog"}, p));
    ASSERT_TRUE(updater);
    EXPECT_FALSE(QFileInfo::exists(p.userDataDir + "Log/ucplog"));
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(record));

    // No folder for the job: the launcher is not started with an empty job.
    writeFile(root.filePath("update/update_Lumaris.xml"), inst.descriptor());
    CPatchUpdateParam noJob = p;
    noJob.userDataDir = QStringLiteral("/proc/lumaris-no-such-folder/");
    updater.reset(patchcheck::runCheck({"prog"}, noJob));
    ASSERT_TRUE(updater);
    EXPECT_TRUE(updater->jobFilePath().isEmpty());
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(record));

    // Started by the launcher, or no launcher: no check at all.
    EXPECT_EQ(patchcheck::runCheck({"prog", "-v", "start"}, p), nullptr);
    qputenv("LUMARIS_PATCH_LAUNCHER", inst.dir.filePath("absent").toUtf8());
    EXPECT_EQ(patchcheck::runCheck({"prog"}, p), nullptr);
    qunsetenv("LUMARIS_PATCH_LAUNCHER");
}
