// The patch check: descriptor rules, the job file, the downloader and the whole check
// against a real HTTPS server with a CA of the test's own, a descriptor signed by a key
// made for the test, and launcher and pkexec scripts that record their arguments.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ElfNoteFile.h"
#include "common/SystemUtils.h"
#include "LocalServers.h"
#include "LogCapture.h"
#include "SigningKeys.h"
#include "services/update/CDownloader.h"
#include "services/update/CPatchUpdate.h"
#include "services/update/DescriptorSignature.h"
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
    QByteArray host = "updates.test";   // where the patch files lie

    Installation()
    {
        writeFile(program() + "current.dll", "same bytes\nline two\n");
        writeFile(program() + "changed.dll", "old bytes");
        writeFile(program() + "old.dll", elfnote::make("1.0.0.0").bytes);
        writeFile(program() + "new.dll", elfnote::make("1.0.0.0").bytes);
        writeFile(outside(), "must stay");
    }

    QByteArray descriptor(const QByteArray& productPatchAttrs = "private=\"true\"") const
    {
        const QByteArray currentMd5 = md5Of("same bytes\nline two\n").toLatin1();
        const QByteArray dl = "https://" + host + "/files/";
        return "<update switch=\"on\" release=\"1.0.0.0\"><windows>"
               "<Patch product=\"common\">"
               "<File path=\"%APPPATH%/shared.dll\" url=\"" + dl + "shared.dll\" MD5=\"0123\"/>"
               "<File path=\"%APPPATH%/current.dll\" url=\"" + dl + "c\" MD5=\"" + currentMd5 + "\"/>"
               "</Patch>"
               "<Norvale><Patch product=\"LUMARIS\" version=\"1.0.0.0\" switch=\"on\" " + productPatchAttrs + ">"
               "<File path=\"%APPPATH%/current.dll\" url=\"" + dl + "current.dll\" MD5=\"" + currentMd5 + "\"/>"
               "<!-- a comment -->"
               "<File path=\"%APPPATH%/changed.dll\" url=\"" + dl + "changed.dll\" MD5=\"" + md5Of("new bytes").toLatin1() + "\"/>"
               "<File path=\"%APPPATH%/missing.dll\" url=\"" + dl + "missing.dll\" version=\"1.0\"/>"
               "<File path=\"%APPPATH%/old.dll\" url=\"" + dl + "old.dll\" version=\"1.0.0.1\"/>"
               "<File path=\"%APPPATH%/new.dll\" url=\"" + dl + "new.dll\" version=\"0.9\"/>"
               "<File path=\"%APPPATH%/norule.dll\" url=\"" + dl + "norule.dll\"/>"
               "<File path=\"%APPPATH%/shared.dll\" private=\"no\"/>"
               "<File path=\"%APPPATH%/../outside.dll\" url=\"" + dl + "evil\" MD5=\"00\"/>"
               "<File path=\"/etc/passwd\" url=\"" + dl + "evil\" MD5=\"00\"/>"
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
        PatchDescriptorReader reader(context(log), {QString::fromLatin1(host)});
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
    EXPECT_EQ(list[0].url, QStringLiteral("https://updates.test/files/changed.dll"));
    EXPECT_EQ(list[0].path, inst.program() + "changed.dll");
    EXPECT_EQ(list[1].type, QStringLiteral("Version"));
    EXPECT_EQ(list[3].url, QStringLiteral("https://updates.test/files/shared.dll"));   // the shared entry stands in

    const QString text = QString::fromUtf8(readFile(log));
    EXPECT_TRUE(text.contains("[Info]\"" + inst.program() + "missing.dll\" not found, add to update list. <date time="));
    EXPECT_TRUE(text.contains("\"" + inst.program() + "changed.dll\" conform to the update rules, add to update list."));
    EXPECT_TRUE(text.contains("outside the program folder, refused."));
    EXPECT_FALSE(text.contains("current.dll"));

    // A file without a version note under a version rule is taken.
    writeFile(inst.program() + "new.dll", "no note");
    EXPECT_EQ(paths(inst.select(inst.descriptor())), QStringList({"changed.dll", "missing.dll", "old.dll", "new.dll", "shared.dll"}));
    EXPECT_EQ(readFile(inst.outside()), QByteArray("must stay"));
}

TEST(PatchRules, DescriptorSwitchesAndSharedPatch)
{
    Installation inst;
    struct Case { const char* name; QByteArray xml; QStringList expected; };
    const QByteArray off = QByteArray(inst.descriptor()).replace("<update switch=\"on\" release=\"1.0.0.0\">", "<UPDATE switch=\"Off\">")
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

TEST(PatchRules, PatchAddressesOnlyHttpsOnThePatchHosts)
{
    const QStringList hosts{"updates.test", "mirror.test:8443"};
    struct Case { const char* url; bool allowed; };
    const Case cases[] = {
        {"https://updates.test/files/a.dll", true},
        {"HTTPS://Updates.Test/files/a.dll", true},
        {"https://updates.test:443/a.dll", true},
        {"https://mirror.test:8443/a.dll", true},
        {"http://updates.test/files/a.dll", false},
        {"ftp://updates.test/a.dll", false},
        {"file:///etc/passwd", false},
        {"https://evil.test/a.dll", false},
        {"https://updates.test.evil.test/a.dll", false},
        {"https://evil.test/updates.test/a.dll", false},
        {"https://updates.test:8443/a.dll", false},
        {"https://mirror.test/a.dll", false},
        {"https://user:secret@updates.test/a.dll", false},
        {"//updates.test/a.dll", false},
        {"updates.test/a.dll", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatchDescriptorReader::isAllowedPatchUrl(c.url, hosts), c.allowed) << c.url;
    }
    EXPECT_FALSE(PatchDescriptorReader::isAllowedPatchUrl("https://updates.test/a.dll", {}));

    // One address that is not ours refuses the whole descriptor, whichever entry holds it,
    // also one without a rule or one only the shared patch lends.
    Installation inst;
    struct Swap { const char* name; QByteArray from, to; };
    const Swap swaps[] = {
        {"plain http", "https://updates.test/files/old.dll", "http://updates.test/files/old.dll"},
        {"foreign host", "https://updates.test/files/missing.dll", "https://evil.test/files/missing.dll"},
        {"entry without a rule", "https://updates.test/files/norule.dll", "http://evil.test/norule.dll"},
        {"lent by the shared patch", "https://updates.test/files/shared.dll", "https://evil.test/shared.dll"},
        {"address missing", "url=\"https://updates.test/files/changed.dll\"", ""},
    };
    for (const Swap& w : swaps) {
        SCOPED_TRACE(w.name);
        const QString log = inst.dir.filePath(QStringLiteral("refused-%1.log").arg(w.name));
        const QByteArray xml = QByteArray(inst.descriptor()).replace(w.from, w.to);
        ASSERT_NE(xml, inst.descriptor());
        EXPECT_TRUE(inst.select(xml, log).isEmpty());
        const QString text = QString::fromUtf8(readFile(log));
        EXPECT_TRUE(text.contains("is not https on the update host, the descriptor is refused.")) << text.toStdString();
        EXPECT_FALSE(text.contains("add to update list"));
    }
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

// The update server: HTTPS with a certificate from the test's own CA, which the update
// road is told to trust through its CA file setting.
class UpdateServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const TestCertificates& certs = sharedCertificates();
        ASSERT_TRUE(certs.ok);
        qputenv("LUMARIS_UPDATE_CAFILE", certs.caPem.toUtf8());
        server = startWebServer(root.path(), certs.serverPem, certs.serverKey);
        ASSERT_TRUE(server->ready());
    }
    void TearDown() override { qunsetenv("LUMARIS_UPDATE_CAFILE"); }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(server->port()); }
    QString url(const QString& path) const { return QStringLiteral("https://%1/%2").arg(hostPort(), path); }

    QTemporaryDir root;
    std::unique_ptr<ScriptServer> server;
};

class Downloads : public UpdateServer
{
protected:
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
    QTemporaryDir target;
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

// A server that sends a byte now and then never times out for silence: the transfer's
// deadline ends it, while the server is still sending. One that never ends, or says it will
// send more than the cap, is refused at the cap. Neither leaves a file behind.
TEST_F(Downloads, TricklingAndEndlessServersEndAtTheirLimits)
{
    writeFile(root.filePath("trickle.xml"), "<update/>");
    writeFile(root.filePath("trickle.xml.mode"), "trickle 0.2");
    writeFile(root.filePath("endless.xml"), "<update/>");
    writeFile(root.filePath("endless.xml.mode"), "endless");
    writeFile(root.filePath("large.xml"), QByteArray(300000, 'x'));

    CDownloader d;
    d.setDeadline(1500);
    EXPECT_FALSE(fetch(d, url("trickle.xml"), target.path()));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("release"))) << "ended while the server was still sending";
    d.setDeadline(CDownloader::kDefaultDeadlineMs);
    d.setMaxBytes(100000);
    EXPECT_FALSE(fetch(d, url("endless.xml"), target.path()));
    EXPECT_FALSE(fetch(d, url("large.xml"), target.path()));
    d.setMaxBytes(300000);
    EXPECT_TRUE(fetch(d, url("large.xml"), target.path()));
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList{"large.xml"});
    writeFile(root.filePath("release"), "");
}

// A script on PATH or at a given place that writes its arguments, one a line, to `record`.
void writeRecorder(const QString& script, const QString& record)
{
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + record.toUtf8() + ".part\"\n"
                      "mv \"" + record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A started recorder's ceiling (far beyond a loaded machine's start of a shell script), and
// the time given to one that must not start to show itself: a window that can only miss a
// wrong start, never fail a right one.
constexpr int kStartMs = 60000;

// What a recorder wrote, after waiting up to `waitMs` for it; empty when it never ran.
QStringList recorded(const QString& record, int waitMs)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(record) && t.elapsed() < waitMs) QTest::qWait(20);
    return QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts);
}

// The whole check of one start against the update server: the descriptor at its address,
// its signature beside it, a launcher that records how it was started.
class SignedCheck : public UpdateServer
{
protected:
    void SetUp() override
    {
        UpdateServer::SetUp();
        if (HasFatalFailure()) return;
        inst.host = hostPort().toLatin1();
        record = inst.dir.filePath("launcher-args.txt");
        launcher = inst.dir.filePath("launcher.sh");
        writeRecorder(launcher, record);
        qputenv("LUMARIS_PATCH_LAUNCHER", launcher.toUtf8());
        key = std::make_unique<SigningKey>(keyDir.path(), "maker");
        ASSERT_TRUE(key->ok);

        p.updateUrl = url("update/update_Lumaris.xml");
        p.brand = "Norvale";
        p.appId = "LUMARIS";
        p.version = "1.0.0.0";
        p.programDir = inst.program();
        p.workDir = inst.dir.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(p.workDir));
        p.userDataDir = inst.dir.filePath("user") + "/";
        p.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        p.publicKeyFile = key->publicPem;
        p.patchHosts = QStringList{hostPort()};
    }
    void TearDown() override
    {
        qunsetenv("LUMARIS_PATCH_LAUNCHER");
        UpdateServer::TearDown();
    }
    void publish(const QByteArray& descriptor, const QByteArray& signature)
    {
        writeFile(root.filePath("update/update_Lumaris.xml"), descriptor);
        QFile::remove(root.filePath("update/update_Lumaris.xml.sig"));
        if (!signature.isEmpty())
            writeFile(root.filePath("update/update_Lumaris.xml.sig"), signature);
    }
    // Signed the way the maker signs: the line naming product and address, then the bytes.
    QByteArray signFor(const QByteArray& descriptor, const SigningKey* by = nullptr) const
    {
        return (by ? by : key.get())->sign(descriptorSignedBytes(p.updateUrl, descriptor));
    }
    void publishSigned(const QByteArray& descriptor) { publish(descriptor, signFor(descriptor)); }
    QString jobFile() const { return p.userDataDir + "Log/ucplog"; }
    QString updateLog() const { return p.userDataDir + "Log/update.log"; }

    Installation inst;
    QTemporaryDir keyDir;
    std::unique_ptr<SigningKey> key;
    QString record, launcher;
    CPatchUpdateParam p;
};

TEST_F(SignedCheck, GoodSignatureInstalls)
{
    publishSigned(inst.descriptor());
    writeFile(jobFile(), "an earlier job");
    std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
    ASSERT_TRUE(updater);
    EXPECT_TRUE(updater->refusal().isEmpty()) << updater->refusal().toStdString();
    const QStringList args = recorded(record, kStartMs);
    EXPECT_EQ(args, QStringList({updater->jobFilePath(), "LUMARIS", "/adminoption", "1"}));
    // The job lies in a folder made for this launch, not where an earlier job lay.
    EXPECT_EQ(QFileInfo(updater->launchDir()).absolutePath(), CPatchUpdate::launchRoot(p.userDataDir));
    EXPECT_EQ(QFileInfo(updater->jobFilePath()).absolutePath(), updater->launchDir());
    EXPECT_FALSE(QFileInfo::exists(jobFile()));

    PatchFileList job;
    PatchJobReader reader(updater->jobFilePath());
    reader.readPatches(job);
    EXPECT_EQ(paths(job), QStringList({"changed.dll", "missing.dll", "old.dll", "shared.dll"}));
    ASSERT_EQ(job.size(), 4);
    EXPECT_EQ(job[0].url, url("files/changed.dll"));
    EXPECT_EQ(job[0].type, QStringLiteral("MD5"));
    EXPECT_EQ(job[0].value, md5Of("new bytes"));
    EXPECT_EQ(reader.valueOf("WorkDir"), inst.program());
    EXPECT_EQ(reader.valueOf("LogFile"), updater->launchDir() + "/update.log");
    EXPECT_EQ(readFile(inst.outside()), QByteArray("must stay"));

    // Descriptor and signature came into the private work folder, which goes with the updater.
    const QString work = updater->workDir();
    EXPECT_TRUE(QFileInfo::exists(work + "/update_Lumaris.xml"));
    EXPECT_TRUE(QFileInfo::exists(work + "/update_Lumaris.xml.sig"));
    updater.reset();
    EXPECT_FALSE(QFileInfo::exists(work));

    // Nothing to patch: no job file, not even the earlier one, and no launcher start.
    QFile::remove(record);
    publishSigned("<update switch=\"off\"/>");
    writeFile(jobFile(), "an earlier job");
    updater.reset(patchcheck::runCheck({"prog"}, p));
    ASSERT_TRUE(updater);
    EXPECT_FALSE(QFileInfo::exists(jobFile()));
    EXPECT_TRUE(recorded(record, 300).isEmpty());

    // No folder for the job: the launcher is not started with an empty job.
    publishSigned(inst.descriptor());
    CPatchUpdateParam noJob = p;
    noJob.userDataDir = QStringLiteral("/proc/lumaris-no-such-folder/");
    updater.reset(patchcheck::runCheck({"prog"}, noJob));
    ASSERT_TRUE(updater);
    EXPECT_TRUE(updater->jobFilePath().isEmpty());
    EXPECT_TRUE(recorded(record, 300).isEmpty());

    // Started by the launcher, or no launcher: no check at all.
    EXPECT_EQ(patchcheck::runCheck({"prog", "-v", "start"}, p), nullptr);
    qputenv("LUMARIS_PATCH_LAUNCHER", inst.dir.filePath("absent").toUtf8());
    EXPECT_EQ(patchcheck::runCheck({"prog"}, p), nullptr);
}

// The launcher replaced a file under a version rule with one of the version asked for: the
// next start reads that version from the file and has nothing to do.
TEST_F(SignedCheck, VersionPatchSettlesOnTheSecondStart)
{
    const QString engine = inst.program() + "libEngine.so.1";
    writeFile(engine, elfnote::make("1.0.0.0").bytes);
    const QByteArray descriptor =
        "<update release=\"1.0.0.1\"><windows><Norvale><Patch product=\"LUMARIS\" version=\"1.0.0.0\">"
        "<File path=\"%APPPATH%/libEngine.so.1\" url=\"https://" + inst.host + "/files/libEngine.so.1\" version=\"1.0.0.1\"/>"
        "</Patch></Norvale></windows></update>";
    publishSigned(descriptor);
    std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
    ASSERT_TRUE(updater);
    EXPECT_EQ(paths(updater->patches()), QStringList{"libEngine.so.1"});
    EXPECT_EQ(recorded(record, kStartMs).size(), 4) << "the first start starts the launcher";
    const QString firstJob = updater->jobFilePath();
    updater.reset();

    writeFile(engine, elfnote::make("1.0.0.1").bytes);   // what the launcher does
    QFile::remove(record);
    QFile::remove(firstJob);
    updater.reset(patchcheck::runCheck({"prog"}, p));
    ASSERT_TRUE(updater);
    EXPECT_TRUE(updater->patches().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(updater->jobFilePath()));
    EXPECT_FALSE(QFileInfo::exists(firstJob));
    EXPECT_TRUE(recorded(record, 300).isEmpty()) << "no launcher on the second start";
}

// A descriptor that trickles in keeps the start waiting no longer than the check's deadline
// (here a short one). The watchdog releases the server far later: it must not be needed.
TEST_F(SignedCheck, TricklingDescriptorDoesNotHoldTheStart)
{
    publishSigned(inst.descriptor());
    writeFile(root.filePath("update/update_Lumaris.xml.mode"), "trickle 0.2");
    bool watchdog = false;
    QTimer guard;   // goes with the test, so it never fires into a later one
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        watchdog = true;
        writeFile(root.filePath("release"), "");
    });
    guard.start(60000);
    p.deadlineMs = 1500;
    std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
    ASSERT_TRUE(updater);
    EXPECT_FALSE(watchdog) << "the check waited until the server was released";
    EXPECT_TRUE(updater->patches().isEmpty());
    EXPECT_TRUE(recorded(record, 300).isEmpty());
    writeFile(root.filePath("release"), "");
}

TEST_F(SignedCheck, RefusalsLeaveNoJob)
{
    const QByteArray good = inst.descriptor();
    const QByteArray goodSignature = signFor(good);
    const SigningKey stranger(keyDir.path(), "stranger");
    ASSERT_TRUE(stranger.ok);
    const QByteArray plainHttp =
        QByteArray(good).replace("\"https://" + inst.host + "/files/old.dll", "\"http://" + inst.host + "/files/old.dll");
    const QByteArray foreignHost =
        QByteArray(good).replace("https://" + inst.host + "/files/missing.dll", "https://localhost:1/files/missing.dll");
    ASSERT_NE(plainHttp, good);
    ASSERT_NE(foreignHost, good);

    const QString signatureWrong = "signature does not match, the patch is refused.";
    const QString addressRefused = "is not https on the update host, the descriptor is refused.";
    struct Case { const char* name; QByteArray descriptor, signature; QString publicKey, logged; };
    const Case cases[] = {
        {"one byte changed", QByteArray(good).replace("old.dll", "olD.dll"), goodSignature, key->publicPem, signatureWrong},
        {"signed by another key", good, signFor(good, &stranger), key->publicPem, signatureWrong},
        {"the signature of another descriptor", good, signFor(plainHttp), key->publicPem, signatureWrong},
        {"no signature beside it", good, QByteArray(), key->publicPem, "came without a signature, the patch is refused."},
        {"no public key", good, goodSignature, keyDir.filePath("absent.pem"), "No Ed25519 public key"},
        {"an http address, signed", plainHttp, signFor(plainHttp), key->publicPem, addressRefused},
        {"a foreign host, signed", foreignHost, signFor(foreignHost), key->publicPem, addressRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(updateLog());
        QFile::remove(record);
        publish(c.descriptor, c.signature);
        writeFile(jobFile(), "an earlier job");
        CPatchUpdateParam param = p;
        param.publicKeyFile = c.publicKey;
        RequestLogCapture logs;
        std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, param));
        ASSERT_TRUE(updater);
        EXPECT_TRUE(updater->patches().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(jobFile()));
        EXPECT_TRUE(updater->refusal().contains(c.logged)) << updater->refusal().toStdString();
        EXPECT_TRUE(logs.runLog().contains(c.logged)) << logs.runLog().toStdString();
        const QString log = QString::fromUtf8(readFile(updateLog()));
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        EXPECT_FALSE(log.contains("add to update list")) << log.toStdString();
        EXPECT_TRUE(recorded(record, 300).isEmpty());
    }
}

// An older descriptor the maker once signed, served again, would bring older files back; one
// signed for another address, or signed the old way (the bytes alone), proves nothing here.
TEST_F(SignedCheck, ReplayedOlderOrForeignDescriptorIsRefused)
{
    writeFile(inst.program() + "libEngine.so.1", elfnote::make("1.0.0.2").bytes);
    auto descriptor = [&](const QByteArray& rootAttrs) {
        return "<update" + rootAttrs + "><windows><Norvale><Patch product=\"LUMARIS\" version=\"1.0.0.0\">"
               "<File path=\"%APPPATH%/libEngine.so.1\" url=\"https://" + inst.host + "/1.0.0.1/libEngine.so.1\" MD5=\"" +
               md5Of("the 1.0.0.1 bytes").toLatin1() + "\"/></Patch></Norvale></windows></update>";
    };
    const QByteArray older = descriptor(" release=\"1.0.0.1\""), current = descriptor(" release=\"1.0.0.2\"");
    const QByteArray shortOlder = descriptor(" release=\"1.0\""), none = descriptor("");
    const QString elsewhere = url("other/update_Lumaris.xml");
    const QString signatureWrong = "signature does not match, the patch is refused.";
    struct Case { const char* name; QByteArray descriptor, signature; QString logged; };
    const Case cases[] = {
        {"an older release", older, signFor(older), "brings release 1.0.0.1, older than the installed 1.0.0.2, it is refused."},
        {"an older release in two parts", shortOlder, signFor(shortOlder), "brings release 1.0, older than the installed 1.0.0.2"},
        {"no release", none, signFor(none), "names no release, it is refused."},
        {"signed for another address", current, key->sign(descriptorSignedBytes(elsewhere, current)), signatureWrong},
        {"signed without the product line", current, key->sign(current), signatureWrong},
        {"the current release", current, signFor(current), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(updateLog());
        QFile::remove(record);
        publish(c.descriptor, c.signature);
        std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
        ASSERT_TRUE(updater);
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(updater->refusal().isEmpty()) << updater->refusal().toStdString();
            EXPECT_EQ(paths(updater->patches()), QStringList{"libEngine.so.1"});
            EXPECT_EQ(recorded(record, kStartMs).size(), 4);
            continue;
        }
        EXPECT_TRUE(updater->refusal().contains(c.logged)) << updater->refusal().toStdString();
        EXPECT_TRUE(QString::fromUtf8(readFile(updateLog())).contains(c.logged));
        EXPECT_TRUE(updater->jobFilePath().isEmpty());
        EXPECT_TRUE(recorded(record, 300).isEmpty());
    }
}

// The files a descriptor names may carry no version of their own (a colour table, a model, a
// translation): the release the last install reached, recorded in the program folder, is what
// an older descriptor served again is measured against. A record that is no version counts not.
TEST_F(SignedCheck, ReplayOverFilesWithoutAVersionNoteIsRefused)
{
    writeFile(inst.program() + "looks.cube", "the 1.0.0.3 colours");
    auto descriptor = [&](const QByteArray& release) {
        return "<update release=\"" + release + "\"><windows><Norvale><Patch product=\"LUMARIS\" version=\"1.0.0.0\">"
               "<File path=\"%APPPATH%/looks.cube\" url=\"https://" + inst.host + "/" + release + "/looks.cube\" MD5=\"" +
               md5Of("the " + release + " colours").toLatin1() + "\"/></Patch></Norvale></windows></update>";
    };
    const QString recordPath = PatchDescriptorReader::installedReleasePath(inst.program());
    struct Case { const char* name; QByteArray record, release; QString refused; };
    const Case cases[] = {
        {"an older release", "1.0.0.3\n", "1.0.0.2", "brings release 1.0.0.2, older than the installed 1.0.0.3, it is refused."},
        {"an older release in two parts", "1.0.0.3", "1.0", "brings release 1.0, older than the installed 1.0.0.3"},
        {"a newer release", "1.0.0.3\n", "1.0.0.4", QString()},
        {"a record that is no version", "9.<b>", "1.0.0.2", QString()},
        {"no record", QByteArray(), "1.0.0.2", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(recordPath);
        QFile::remove(record);
        if (!c.record.isEmpty())
            writeFile(recordPath, c.record);
        publishSigned(descriptor(c.release));
        std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
        ASSERT_TRUE(updater);
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(updater->refusal().isEmpty()) << updater->refusal().toStdString();
            EXPECT_EQ(paths(updater->patches()), QStringList{"looks.cube"});
            continue;
        }
        EXPECT_TRUE(updater->refusal().contains(c.refused)) << updater->refusal().toStdString();
        EXPECT_TRUE(updater->patches().isEmpty());
        EXPECT_TRUE(updater->jobFilePath().isEmpty());
        EXPECT_TRUE(recorded(record, 300).isEmpty());
    }
}

// Whatever the descriptor's address calls its file, the copies beside the job keep names of
// their own: the job, the descriptor and the signature the launcher reads are what was proven.
TEST_F(SignedCheck, TheDescriptorsNameNeverTakesTheJobsPlace)
{
    const QByteArray descriptor = inst.descriptor();
    for (const char* name : {"ucplog", "update.log"}) {
        SCOPED_TRACE(name);
        p.updateUrl = url(QStringLiteral("update/%1").arg(name));
        writeFile(root.filePath(QStringLiteral("update/%1").arg(name)), descriptor);
        writeFile(root.filePath(QStringLiteral("update/%1.sig").arg(name)), signFor(descriptor));
        std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
        ASSERT_TRUE(updater);
        ASSERT_FALSE(updater->jobFilePath().isEmpty()) << updater->refusal().toStdString();
        PatchJobReader reader(updater->jobFilePath());
        PatchFileList job;
        reader.readPatches(job);
        EXPECT_EQ(job.size(), 4);
        EXPECT_EQ(readFile(reader.findElement("Descriptor").attribute("value")), descriptor);
        EXPECT_EQ(readFile(reader.findElement("Signature").attribute("value")), signFor(descriptor));
        EXPECT_EQ(readFile(reader.valueOf("LogFile")), QByteArray());
    }
}

// Runs `step` in a child process as the account "nobody"; its exit code, or -1. The step
// makes system calls only, on texts made before the fork.
int asNobody(const std::function<int()>& step)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(90);
        ::_exit(step());
    }
    if (pid < 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (clock.elapsed() > 60000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        QThread::msleep(5);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The launcher may still wait at the administrator's prompt when the program closes: the job
// stays until the next start, in a folder of this user's own below folders only this user or
// root may change, with the launcher's log beside it. Another account can neither replace it
// nor write into it; the next start folds the launcher's log into the update log.
TEST_F(SignedCheck, TheJobOutlivesTheProgramWhereNoOtherAccountCanPlantOne)
{
    const QByteArray descriptor = inst.descriptor();
    publishSigned(descriptor);
    std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
    ASSERT_TRUE(updater);
    ASSERT_EQ(recorded(record, kStartMs).size(), 4);
    const QString job = updater->jobFilePath();
    const QString folder = updater->launchDir();
    const QByteArray jobBytes = readFile(job);
    ASSERT_FALSE(jobBytes.isEmpty());
    EXPECT_FALSE(folder.startsWith(QFileInfo(p.workDir).absoluteFilePath())) << "not in the shared temporary folder";
    for (const QString& f : {folder, QFileInfo(folder).absolutePath()}) {
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << f.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0700u) << f.toStdString();
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    PatchJobReader reader(job);
    const QString launcherLog = reader.valueOf("LogFile");
    EXPECT_EQ(launcherLog, folder + "/update.log") << "beside the job, not behind the user's Log folder";
    EXPECT_TRUE(QFileInfo(launcherLog).isFile());
    EXPECT_EQ(reader.findElement("Descriptor").attribute("url"), p.updateUrl) << "the address the signature covers";

    updater.reset();   // the program closes
    EXPECT_EQ(readFile(job), jobBytes);
    EXPECT_EQ(readFile(folder + "/descriptor.xml"), descriptor);

    if (::geteuid() == 0) {
        // The tree as on a real machine: the temporary folder open to all (sticky), the
        // folders on the way passable for others.
        for (const QString& d : {inst.dir.path(), p.userDataDir})
            ASSERT_EQ(::chmod(QFile::encodeName(d).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(p.workDir).constData(), 01777), 0);
        const QByteArray jobC = QFile::encodeName(job), folderC = QFile::encodeName(folder),
                         planted = QFile::encodeName(folder + "/planted"), moved = QFile::encodeName(folder + ".moved"),
                         rootC = QFile::encodeName(QFileInfo(folder).absolutePath()),
                         rootMoved = QFile::encodeName(QFileInfo(folder).absolutePath() + ".moved");
        const int done = asNobody([&] {
            int planted_ = 0;
            const int fd = ::open(jobC.constData(), O_WRONLY | O_TRUNC);
            if (fd >= 0) planted_ |= 1;
            const int nf = ::open(planted.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (nf >= 0) planted_ |= 2;
            if (::rename(folderC.constData(), moved.constData()) == 0) planted_ |= 4;
            if (::rename(rootC.constData(), rootMoved.constData()) == 0) planted_ |= 8;
            if (::mkdir(folderC.constData(), 0777) == 0) planted_ |= 16;
            return planted_;
        });
        EXPECT_EQ(done, 0) << "1: job written, 2: file made beside it, 4: folder moved, 8: launch folder moved, "
                              "16: folder made again";
        EXPECT_EQ(readFile(job), jobBytes);
    } else {
        std::cout << "[ NOTE     ] not root: the second account's attempts were not run\n";
    }

    // The next start: the launcher's lines join the update log, and the folder goes.
    writeFile(launcherLog, "[Info]launcher: 4 files replaced\n");
    CPatchUpdate next(p);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(readFile(updateLog()).contains("[Info]launcher: 4 files replaced")) << readFile(updateLog()).constData();
}

TEST_F(SignedCheck, PrivateWorkFolderThatNeverLeadsOutside)
{
    publishSigned(inst.descriptor());
    auto first = std::make_unique<CPatchUpdate>(p);
    CPatchUpdate second(p);
    const QString work = first->workDir();
    ASSERT_FALSE(work.isEmpty());
    EXPECT_NE(work, second.workDir());
    EXPECT_EQ(QFileInfo(work).absolutePath(), QFileInfo(p.workDir).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(work).isSymLink());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(work).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    ASSERT_TRUE(first->run());
    EXPECT_TRUE(QFileInfo::exists(work + "/update_Lumaris.xml"));

    // A link to a folder outside, planted in the work folder: the delete removes the link
    // and leaves what it points to.
    const QString outside = inst.dir.filePath("outside-folder");
    writeFile(outside + "/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(outside, work + "/link"));
    ASSERT_TRUE(QDir().mkpath(work + "/sub"));
    ASSERT_TRUE(QFile::link(outside, work + "/sub/link"));
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(readFile(outside + "/keep.txt"), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo::exists(inst.program() + "current.dll"));

    // A link planted where the work folder goes, to a folder of the user's: the check works
    // in a fresh folder below it and leaves the rest as it found it.
    const QString victim = inst.dir.filePath("victim");
    writeFile(victim + "/keep.txt", "keep");
    CPatchUpdateParam planted = p;
    planted.workDir = p.workDir + "/planted";
    ASSERT_TRUE(QFile::link(victim, planted.workDir));
    {
        CPatchUpdate updater(planted);
        EXPECT_TRUE(updater.run());
    }
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"keep.txt"});
}

// A folder this user cannot write to, or empty when there is none (root writes anywhere
// but in /proc).
QString unwritableFolder(const QString& candidate)
{
    if (::geteuid() != 0) {
        QDir().mkpath(candidate);
        QFile::setPermissions(candidate, QFile::ReadOwner | QFile::ExeOwner);
    }
    for (const QString& dir : {candidate, QStringLiteral("/proc/1/")})
        if (::access(QFile::encodeName(dir).constData(), W_OK) != 0)
            return QDir::toNativeSeparators(dir.endsWith('/') ? dir : dir + "/");
    return QString();
}

TEST_F(SignedCheck, LauncherElevatedOnlyWhenTheProgramFolderIsNotWritable)
{
    const QString readOnly = unwritableFolder(inst.dir.filePath("readonly"));
    if (readOnly.isEmpty())
        GTEST_SKIP() << "no folder here that this user cannot write to";
    QTemporaryDir bin;
    writeRecorder(bin.filePath("pkexec"), inst.dir.filePath("pkexec-args.txt"));
    setElevationProgram(bin.filePath("pkexec"));

    const QString absoluteLauncher = QFileInfo(launcher).absoluteFilePath();
    const QStringList args{"/job", "LUMARIS", "/adminoption", "1"};
    EXPECT_EQ(patchcheck::launcherArguments("/job", "LUMARIS"), args);
    struct Case { const char* name; QString programDir; QString program; QStringList arguments; };
    const Case cases[] = {
        {"writable", inst.program(), absoluteLauncher, args},
        {"not writable", readOnly, bin.filePath("pkexec"), QStringList{absoluteLauncher} + args},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElevatedStart start = elevatedStart(launcher, {"/job", "LUMARIS"}, c.programDir);
        EXPECT_EQ(start.program, c.program);
        EXPECT_EQ(start.arguments, c.arguments);
    }
    setElevationProgram(inst.dir.filePath("nowhere"));
    EXPECT_TRUE(elevatedStart(launcher, {"/job", "LUMARIS"}, readOnly).program.isEmpty());
    setElevationProgram(QString());
    QFile::setPermissions(inst.dir.filePath("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A program folder this user cannot write to, holding what the test put there before:
// read-only permissions for a user, the immutable flag for root (whom permissions do not
// stop). Unlocked again on destruction.
class LockedFolder
{
public:
    explicit LockedFolder(const QString& path) : path_(path) { QDir().mkpath(path); }
    ~LockedFolder()
    {
        if (immutable_) setImmutable(false);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool lock()
    {
        if (::geteuid() == 0) immutable_ = setImmutable(true);
        else QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
        return ::access(QFile::encodeName(path_).constData(), W_OK) != 0;
    }
    QString native() const { return QDir::toNativeSeparators(path_) + QDir::separator(); }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }
    QString path_;
    bool immutable_ = false;
};

// The launcher runs as the administrator: key, patch hosts, CA file and launcher come from the
// program folder's deployment file, whatever the session's parameters say; the job lies in a
// fresh private folder with the verified descriptor and signature and their digests. Any of
// the update road's environment overrides refuses the check, and the update log says so.
TEST_F(SignedCheck, ElevatedCheckTrustsTheProgramFolderOnly)
{
    LockedFolder folder(inst.dir.filePath("readonly"));
    writeFile(folder.native() + "deployment.ini",
              "[Update]\nLauncher=" + launcher.toUtf8() + "\nPublicKey=" + key->publicPem.toUtf8() +
                  "\nPatchHosts=" + hostPort().toUtf8() + "\nCaFile=" + sharedCertificates().caPem.toUtf8() + "\n");
    if (!folder.lock())
        GTEST_SKIP() << "no way here to make a folder this user cannot write to";
    QTemporaryDir bin;
    const QString pkexecRecord = inst.dir.filePath("pkexec-args.txt");
    writeRecorder(bin.filePath("admin/pkexec"), pkexecRecord);
    setElevationProgram(bin.filePath("admin/pkexec"));
    // A "pkexec" the session's PATH names is never the administrator's prompt.
    const QString decoyRecord = inst.dir.filePath("decoy-args.txt");
    writeRecorder(bin.filePath("pkexec"), decoyRecord);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    // None of the overrides, whatever an earlier test left set; the fixture's come back after.
    const char* const overridden[] = {"LUMARIS_UPDATE_HOST", "LUMARIS_UPDATE_KEY", "LUMARIS_PATCH_HOSTS",
                                      "LUMARIS_UPDATE_CAFILE", "LUMARIS_UPDATE_PLAIN_HTTP", "LUMARIS_PATCH_LAUNCHER"};
    QList<QPair<const char*, QByteArray>> saved;
    for (const char* name : overridden) {
        if (qEnvironmentVariableIsSet(name)) saved.append({name, qgetenv(name)});
        qunsetenv(name);
    }
    const SigningKey stranger(keyDir.path(), "stranger");
    ASSERT_TRUE(stranger.ok);

    // What the session hands in is not what the elevated step trusts.
    p.programDir = folder.native();
    p.publicKeyFile = stranger.publicPem;
    p.patchHosts = QStringList{"evil.test"};
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.test", 3128, "alice", "s3cret"));
    const QByteArray descriptor = inst.descriptor();
    publishSigned(descriptor);
    std::unique_ptr<CPatchUpdate> updater(patchcheck::runCheck({"prog"}, p));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ASSERT_TRUE(updater);
    EXPECT_TRUE(updater->refusal().isEmpty()) << updater->refusal().toStdString();
    const QString absoluteLauncher = QFileInfo(launcher).absoluteFilePath();
    const QStringList elevated = recorded(pkexecRecord, kStartMs);
    EXPECT_EQ(elevated, QStringList({absoluteLauncher, updater->jobFilePath(), "LUMARIS", "/adminoption", "1"}));
    EXPECT_TRUE(recorded(record, 300).isEmpty()) << "the launcher itself is not started unelevated";
    EXPECT_TRUE(recorded(decoyRecord, 300).isEmpty()) << "the pkexec on PATH was started";

    const QString launchDir = QFileInfo(updater->jobFilePath()).absolutePath();
    EXPECT_NE(launchDir, updater->workDir());
    EXPECT_FALSE(updater->jobFilePath().startsWith(p.userDataDir + "Log"));
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(launchDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const QByteArray job = readFile(updater->jobFilePath());
    EXPECT_TRUE(job.contains("Patch")) << job.constData();
    EXPECT_FALSE(job.contains("s3cret")) << job.constData();
    PatchJobReader reader(updater->jobFilePath());
    auto sha = [](const QByteArray& b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); };
    const QDomElement d = reader.findElement("Descriptor"), g = reader.findElement("Signature");
    EXPECT_EQ(d.attribute("sha256"), sha(descriptor));
    EXPECT_EQ(readFile(d.attribute("value")), descriptor);
    EXPECT_EQ(g.attribute("sha256"), sha(signFor(descriptor)));
    EXPECT_EQ(QFileInfo(d.attribute("value")).absolutePath(), launchDir);
    updater.reset();
    EXPECT_TRUE(QFileInfo::exists(launchDir + "/ucplog")) << "the launcher may still wait for it";

    struct Override { const char* name; QByteArray value; };
    const Override overrides[] = {
        {"LUMARIS_UPDATE_KEY", stranger.publicPem.toUtf8()},
        {"LUMARIS_PATCH_HOSTS", "evil.test"},
        {"LUMARIS_UPDATE_CAFILE", sharedCertificates().caPem.toUtf8()},
        {"LUMARIS_UPDATE_PLAIN_HTTP", "1"},
        {"LUMARIS_PATCH_LAUNCHER", launcher.toUtf8()},
        {"LUMARIS_UPDATE_HOST", "evil.test"},
    };
    for (const Override& o : overrides) {
        SCOPED_TRACE(o.name);
        QFile::remove(pkexecRecord);
        QFile::remove(updateLog());
        qputenv(o.name, o.value);
        updater.reset(patchcheck::runCheck({"prog"}, p));
        qunsetenv(o.name);
        ASSERT_TRUE(updater);
        EXPECT_TRUE(updater->jobFilePath().isEmpty());
        EXPECT_TRUE(recorded(pkexecRecord, 300).isEmpty());
        const QString log = QString::fromUtf8(readFile(updateLog()));
        EXPECT_TRUE(log.contains(QStringLiteral("would run as the administrator, but %1 set in the environment").arg(o.name)))
            << log.toStdString();
    }
    qputenv("PATH", path);
    setElevationProgram(QString());
    for (const auto& v : saved) qputenv(v.first, v.second);
}
