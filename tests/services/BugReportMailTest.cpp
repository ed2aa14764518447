// Bug reports through a real SMTP relay on 127.0.0.1 (aiosmtpd) with TLS and AUTH.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

#include "LocalServers.h"
#include "support/Watchdog.h"
#include "services/mail/BugreportThread.h"
#include "services/mail/SmtpClient.h"

namespace {

const QString kUser = QStringLiteral("reports@lumaris.test");
const QString kPassword = QStringLiteral("s3cret pass:word");

class BugReportMail : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        certDir = new QTemporaryDir;
        certs = makeCertificates(certDir->path());
    }
    static void TearDownTestSuite()
    {
        delete certDir;
        certDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(certs.ok) << "openssl could not make the test certificates";
        maildir = work.filePath(QStringLiteral("mail"));
        QDir().mkpath(maildir);
    }

    /** smtp_server.py in `mode`; `more` adds its options (a gate that holds a reply). */
    std::unique_ptr<ScriptServer> relay(const QString& mode, const QString& cert = QString(),
                                        const QString& key = QString(), const QStringList& more = {})
    {
        QStringList args{"--mode", mode, "--maildir", maildir, "--user", kUser, "--password", kPassword};
        args << more;
        if (!cert.isEmpty())
            args << "--cert" << cert << "--key" << key;
        auto s = std::make_unique<ScriptServer>(servicesScript("smtp_server.py"), args);
        EXPECT_TRUE(s->ready()) << s->output().toStdString();
        return s;
    }

    SmtpSettings settingsFor(int port, bool ssl)
    {
        SmtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.ssl = ssl;
        s.user = kUser;
        s.password = kPassword;
        s.caFile = certs.caPem;
        s.replyTimeoutMs = 1000;
        return s;
    }

    BugReportParam report()
    {
        BugReportParam p;
        p.requester = this;
        p.archivePath = work.filePath(QStringLiteral("Lumaris V1.0.0.dmp"));
        p.userName = QStringLiteral("Jörg Weiß");
        p.userEmail = QStringLiteral("joerg@example.org");
        p.description = QStringLiteral("Export stops at 50 %.\nSecond line: 日本語 and .dots\n.line with a dot");
        p.productName = QStringLiteral("Lumaris");
        p.supportEmail = QStringLiteral("support@lumaris.test");
        return p;
    }

    // Sends one report and waits for its result signal.
    struct Outcome { bool ok = false; bool signalled = false; int failure = -1; QString text; bool stopped = false; };
    Outcome send(const BugReportParam& p, const SmtpSettings& s, int stopAfterMs = -1, bool stopFirst = false)
    {
        BugreportThread thread(p, s);
        QSignalSpy spy(&thread, &BugreportThread::updateResultUI);
        if (stopFirst)
            thread.ThreadStop();
        if (stopAfterMs >= 0)
            QTimer::singleShot(stopAfterMs, &thread, &BugreportThread::ThreadStop);
        thread.start();
        Outcome o;
        o.signalled = spy.wait(60000);
        if (o.signalled) {
            o.ok = spy.at(0).at(0).toBool();
            EXPECT_EQ(spy.at(0).at(1).toString(), p.archivePath);
            EXPECT_EQ(spy.at(0).at(2).value<void*>(), p.requester);
        }
        o.failure = thread.failure();
        o.text = thread.failureText();
        o.stopped = thread.isStopRequested();
        return o;
    }

    /** Opens the relay's gate `name`: the reply it holds goes out. */
    void openGate(const char* name)
    {
        QFile gate(QDir(maildir).filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(gate.open(QIODevice::WriteOnly)) << name;
    }
    bool marked(const char* name) const { return QFileInfo::exists(QDir(maildir).filePath(QString::fromLatin1(name))); }

    QStringList storedMails() const { return QDir(maildir).entryList({"*.eml"}, QDir::Files, QDir::Name); }

    void packLogs(const QString& archive, QStringList* packed)
    {
        const QString logs = work.filePath(QStringLiteral("logs"));
        QDir().mkpath(logs);
        const QList<QPair<QString, QByteArray>> files{{"run.log", "[Info]start\r\n"},
                                                      {"vexel.log", QByteArray(70000, 'v') + "\n"},
                                                      {"config.xml", "<config><Options/></config>\n"}};
        for (const auto& f : files) {
            QFile out(QDir(logs).filePath(f.first));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(f.second);
            *packed << f.first;
        }
        ASSERT_EQ(runProgram(QStringLiteral("7z"), {"a", "-t7z", "-bd", archive,
                                                    logs + "/run.log", logs + "/vexel.log", logs + "/config.xml"}),
                  0);
    }

    static QTemporaryDir* certDir;
    static TestCertificates certs;
    QTemporaryDir work;
    QString maildir;
};

QTemporaryDir* BugReportMail::certDir = nullptr;
TestCertificates BugReportMail::certs;

}  // namespace

TEST_F(BugReportMail, ReportArrivesWithSubjectBodyAndPackedLogs)
{
    struct Case { const char* mode; bool ssl; };
    for (const Case c : {Case{"implicit", true}, Case{"starttls", false}}) {
        SCOPED_TRACE(c.mode);
        QDir(maildir).removeRecursively();
        QDir().mkpath(maildir);
        auto server = relay(QString::fromLatin1(c.mode), certs.serverPem, certs.serverKey);
        BugReportParam p = report();
        QStringList packed;
        QFile::remove(p.archivePath);
        packLogs(p.archivePath, &packed);

        const Outcome o = send(p, settingsFor(server->port(), c.ssl));
        ASSERT_TRUE(o.signalled);
        EXPECT_TRUE(o.ok) << o.text.toStdString() << server->output().toStdString();
        ASSERT_EQ(storedMails().size(), 1);

        const QString eml = QDir(maildir).filePath(storedMails().first());
        QFile env(eml + ".env");
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        EXPECT_EQ(env.readAll(), (kUser + "\nsupport@lumaris.test\n").toUtf8());

        const QString unpacked = work.filePath(QStringLiteral("unpacked"));
        QDir(unpacked).removeRecursively();
        QDir().mkpath(unpacked);
        const QJsonObject mail = readMail(eml, unpacked);
        EXPECT_EQ(mail.value("subject").toString(), BugreportThread::subjectFor(p));
        EXPECT_EQ(mail.value("subject").toString(),
                  QStringLiteral("Jörg Weiß - joerg@example.org -> Lumaris( WIN )"));
        EXPECT_EQ(mail.value("body").toString().toStdString(), p.description.toStdString());
        EXPECT_EQ(mail.value("content_type").toString(), QStringLiteral("multipart/related"));
        ASSERT_EQ(mail.value("attachments").toArray().size(), 1);
        EXPECT_EQ(mail.value("attachments").toArray().at(0).toString(), QStringLiteral("Lumaris V1.0.0.dmp"));

        const QString out = work.filePath(QStringLiteral("out"));
        QDir(out).removeRecursively();
        ASSERT_EQ(runProgram(QStringLiteral("7z"), {"x", "-y", "-bd", "-o" + out,
                                                    QDir(unpacked).filePath("Lumaris V1.0.0.dmp")}),
                  0);
        for (const QString& name : packed) {
            QFile a(QDir(work.filePath("logs")).filePath(name)), b(QDir(out).filePath(name));
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
        }
    }
}

TEST_F(BugReportMail, MissingArchiveSendsTheTextAlone)
{
    auto server = relay("implicit", certs.serverPem, certs.serverKey);
    const Outcome o = send(report(), settingsFor(server->port(), true));
    EXPECT_TRUE(o.ok) << o.text.toStdString();
    ASSERT_EQ(storedMails().size(), 1);
    const QJsonObject mail = readMail(QDir(maildir).filePath(storedMails().first()), work.path());
    EXPECT_EQ(mail.value("body").toString(), report().description);
    EXPECT_TRUE(mail.value("attachments").toArray().isEmpty());
}

// An attachment past the stated size is refused with its reason before the relay is asked
// (the mail would hold it several times over in memory); one at the size is sent.
TEST_F(BugReportMail, AttachmentOverTheSizeIsRefusedWithItsReason)
{
    auto server = relay("implicit", certs.serverPem, certs.serverKey);
    BugReportParam p = report();
    QFile archive(p.archivePath);
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    ASSERT_TRUE(archive.resize(BugreportThread::kMaxAttachmentBytes + 1));   // sparse: no disk is used
    archive.close();
    const Outcome o = send(p, settingsFor(server->port(), true));
    ASSERT_TRUE(o.signalled);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.failure, BugreportThread::AttachmentTooLarge);
    EXPECT_EQ(o.text.toStdString(), "The bug report's attachment is larger than 10 MB, so the bug report was not sent.");
    EXPECT_TRUE(storedMails().isEmpty());

    ASSERT_TRUE(archive.resize(BugreportThread::kMaxAttachmentBytes));
    const Outcome sent = send(p, settingsFor(server->port(), true));
    EXPECT_TRUE(sent.ok) << sent.text.toStdString();
    EXPECT_EQ(storedMails().size(), 1);
}

TEST_F(BugReportMail, FailuresEndWithTheirReasonAndNothingStored)
{
    {
        SCOPED_TRACE("wrong password");
        auto server = relay("implicit", certs.serverPem, certs.serverKey);
        SmtpSettings s = settingsFor(server->port(), true);
        s.password = QStringLiteral("wrong");
        const Outcome o = send(report(), s);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.failure, SmtpClient::AuthRejected);
        EXPECT_FALSE(o.text.isEmpty());
    }
    {
        // Refused STARTTLS: the user is told there is no encryption, not that a
        // certificate failed, since none was ever shown.
        SCOPED_TRACE("relay without TLS");
        auto server = relay("plain");
        const Outcome o = send(report(), settingsFor(server->port(), false));
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.failure, SmtpClient::EncryptionNotOffered);
        EXPECT_TRUE(o.text.contains(QStringLiteral("offers no encryption"))) << o.text.toStdString();
        EXPECT_FALSE(o.text.contains(QStringLiteral("certificate"))) << o.text.toStdString();
    }
    {
        SCOPED_TRACE("untrusted certificate");
        for (bool ssl : {true, false}) {
            auto server = relay(ssl ? "implicit" : "starttls", certs.strangerPem, certs.strangerKey);
            const Outcome o = send(report(), settingsFor(server->port(), ssl));
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.failure, SmtpClient::TlsFailed);
            EXPECT_TRUE(o.text.contains(QStringLiteral("certificate"))) << o.text.toStdString();
        }
    }
    {
        SCOPED_TRACE("nothing listening");
        auto server = relay("plain");
        const int port = server->port();
        server.reset();
        const Outcome o = send(report(), settingsFor(port, true));
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.failure, SmtpClient::ConnectFailed);
    }
    EXPECT_TRUE(storedMails().isEmpty());
}

TEST_F(BugReportMail, RelayThatNeverGreetsGivesUpAfterElevenWaits)
{
    auto server = relay("hang");
    SmtpClient client(QStringLiteral("127.0.0.1"), server->port(), SmtpClient::PlainTcp);
    client.setReplyTimeout(100);
    QSignalSpy errors(&client, &SmtpClient::smtpError);
    testsupport::Watchdog guard(std::chrono::seconds(60), [&] { client.abortSession(); });
    EXPECT_FALSE(client.openSession());
    EXPECT_FALSE(guard.done()) << "the session waited until it was stopped";
    EXPECT_EQ(client.replyCode(), -1);
    EXPECT_EQ(client.failure(), SmtpClient::ReplyTimeout);
    int timeouts = 0;
    for (const auto& e : errors)
        timeouts += e.at(0).value<SmtpClient::SmtpError>() == SmtpClient::ReplyTimeout;
    EXPECT_EQ(timeouts, 11);
}

// A relay whose reply never ends (endless "250-" lines, a line that never gets its line feed,
// fast or a byte at a time) is given up at the reply's bounds, not when someone stops the
// session: the watchdog that would stop it comes far later and must not be needed.
TEST_F(BugReportMail, RepliesThatNeverEndAreGivenUp)
{
    struct Case { const char* mode; SmtpClient::SmtpError failure; };
    for (const Case& c : {Case{"endless", SmtpClient::ServerReplyError}, Case{"nolf", SmtpClient::ServerReplyError},
                          Case{"trickle", SmtpClient::ReplyTimeout}}) {
        const char* mode = c.mode;
        SCOPED_TRACE(mode);
        auto server = relay(mode);
        SmtpClient client(QStringLiteral("127.0.0.1"), server->port(), SmtpClient::PlainTcp);
        client.setReplyTimeout(100);
        testsupport::Watchdog guard(std::chrono::seconds(60), [&] { client.abortSession(); });
        EXPECT_FALSE(client.openSession());
        EXPECT_FALSE(guard.done()) << "the reply was read until the session was stopped";
        EXPECT_EQ(client.failure(), c.failure);
    }
}

// The relay holds its reply to RCPT, so the stop comes in the middle of the transfer; the
// reply is let go right after it. A client that went on would send the mail then.
TEST_F(BugReportMail, StopDuringTheTransferLeavesNoMail)
{
    auto server = relay("implicit", certs.serverPem, certs.serverKey, {"--rcpt-gate", "rcpt-open"});
    SmtpSettings s = settingsFor(server->port(), true);
    s.replyTimeoutMs = 2000;   // the client's own waits for the held reply outlast its release
    BugreportThread thread(report(), s);
    QSignalSpy result(&thread, &BugreportThread::updateResultUI);
    thread.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return marked("rcpt.held"); }, 60000))
        << "the transfer never reached its recipient\n" << server->output().toStdString();
    thread.ThreadStop();
    openGate("rcpt-open");
    EXPECT_TRUE(result.size() == 1 || result.wait(60000)) << "the stopped report never ended";
    thread.wait();
    EXPECT_FALSE(thread.result());
    EXPECT_TRUE(thread.isStopRequested());
    EXPECT_FALSE(thread.failureText().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return marked("rcpt.answered"); }, 60000)) << "the relay kept its reply";
    EXPECT_TRUE(storedMails().isEmpty());
}

// The relay has the whole mail and holds its reply to the final dot: the user's stop is
// refused from here on (the reply, let go, ends in a sent report), but an abort (the program
// closing) ends the wait while the relay still holds it. The final reply's own time-out lies
// far beyond the test, and the watchdog lets the reply go if nothing else ends the wait.
TEST_F(BugReportMail, AbortEndsTheWaitForAHeldFinalReply)
{
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "stop");
        maildir = work.filePath(QString::fromLatin1(abort ? "mail-abort" : "mail-stop"));
        QDir().mkpath(maildir);
        auto server = relay("implicit", certs.serverPem, certs.serverKey, {"--data-gate", "final-open"});
        SmtpSettings s = settingsFor(server->port(), true);
        s.finalReplyTimeoutMs = 600000;
        BugreportThread thread(report(), s);
        QSignalSpy limit(&thread, &BugreportThread::limitStop);
        QSignalSpy result(&thread, &BugreportThread::updateResultUI);
        testsupport::Watchdog held(std::chrono::seconds(120), [&] { openGate("final-open"); });
        thread.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return marked("1.held"); }, 60000))
            << "the mail never reached its final dot\n" << server->output().toStdString();
        EXPECT_TRUE(limit.size() == 1 || limit.wait(60000)) << "the final phase was never announced";

        thread.ThreadStop();
        if (abort)
            thread.abortSending();
        else
            openGate("final-open");
        thread.wait();
        EXPECT_FALSE(held.done()) << "the wait for the final reply went on until the watchdog let the reply go";
        EXPECT_TRUE(result.size() == 1 || result.wait(60000));
        EXPECT_EQ(thread.result(), !abort) << (abort ? "the abort did not end the send" : "the stop in the final phase was not refused");
        EXPECT_EQ(storedMails().size(), abort ? 0 : 1);
        EXPECT_TRUE(thread.isStopRequested());
    }
}

TEST_F(BugReportMail, StopBeforeTheThreadRunsSendsNothing)
{
    auto server = relay("implicit", certs.serverPem, certs.serverKey);
    const Outcome o = send(report(), settingsFor(server->port(), true), -1, true);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(storedMails().isEmpty());
}

TEST(SmtpClientAlone, LoginIsNeverSentWithoutEncryption)
{
    SmtpClient client(QStringLiteral("127.0.0.1"), 1, SmtpClient::PlainTcp);
    EXPECT_FALSE(client.authenticateAs(QStringLiteral("u"), QStringLiteral("p"), SmtpClient::SaslPlain));
    EXPECT_EQ(client.failure(), SmtpClient::InsecureAuthRefused);
    EXPECT_TRUE(client.authenticateAs(QStringLiteral("u"), QStringLiteral("p"), 7));
}

TEST(SmtpClientAlone, ReplyLinesAndDotStuffing)
{
    struct Case { const char* line; bool last; int code; };
    for (const Case c : {Case{"250-SIZE 1000\r\n", false, 250}, Case{"250 OK\r\n", true, 250},
                         Case{"250\r\n", true, 250}, Case{"554 go away\r\n", true, 554}, Case{"ab\r\n", false, 0},
                         Case{"xyz hello\r\n", true, 0}}) {
        EXPECT_EQ(SmtpClient::isLastReplyLine(c.line), c.last) << c.line;
        EXPECT_EQ(SmtpClient::replyLineCode(c.line), c.code) << c.line;
    }
    EXPECT_EQ(SmtpClient::dotStuffed(".a\r\nb\r\n..c\r\n."), QByteArray("..a\r\nb\r\n...c\r\n.."));
}

TEST_F(BugReportMail, RelayAndCaFileComeFromTheDeploymentSettings)
{
    auto server = relay("implicit", certs.serverPem, certs.serverKey);
    const QList<QPair<const char*, QString>> env{{"LUMARIS_SMTP_HOST", "127.0.0.1"},
                                                 {"LUMARIS_SMTP_PORT", QString::number(server->port())},
                                                 {"LUMARIS_SMTP_SSL", "1"},
                                                 {"LUMARIS_SMTP_USER", kUser},
                                                 {"LUMARIS_SMTP_PASSWORD", kPassword},
                                                 {"LUMARIS_SMTP_CAFILE", certs.caPem}};
    for (const auto& e : env) qputenv(e.first, e.second.toUtf8());
    const SmtpSettings s = deploymentSmtpSettings(work.path());
    for (const auto& e : env) qunsetenv(e.first);
    EXPECT_EQ(s.caFile, certs.caPem);
    EXPECT_EQ(s.port, server->port());
    const Outcome o = send(report(), s);
    EXPECT_TRUE(o.ok) << o.text.toStdString();
    EXPECT_EQ(storedMails().size(), 1);
}
