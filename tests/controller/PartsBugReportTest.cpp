// Packing a bug report with the real 7z, a 7z that fails, and the checks before a send.
#include "controller/BugReportPacker.h"
#include "controller/BugReportViewLink.h"
#include "controller/TPartModel.h"
#include "controller/WorkFolders.h"
#include "views/dialogs/IBugReportView.h"

#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "support/TestData.h"
#include "views/dialogs/BugreportView.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include "services/mail/BugreportThread.h"

namespace {

// Makes the missing parent folders and replaces what the file held. The ASSERT leaves only this
// helper, so a caller goes on after a failed open. The file is closed on return, so its bytes are
// on disk before an archiver reads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The paths inside an archive, as 7z lists them.
QStringList archiveEntries(const QString& archive)
{
    // A 7z that can't start or prints nothing gives an empty list, so a test that expects an entry
    // fails there instead of hanging.
    QProcess p;
    p.start(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    p.waitForFinished(30000);
    QStringList paths;
    // With -slt each entry has a line such as "Path = reg/state.dat", and cutting its first seven
    // characters leaves "reg/state.dat". The archive's own path is printed in the same form, so
    // names ending in .dmp are left out.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Path = ")) && !line.endsWith(QStringLiteral(".dmp")))
            paths << line.mid(7).trimmed();
    return paths;
}

// Gives each test a data folder of its own, with settings at two depths, a reg folder, two logs
// under Log and one photo that must stay out of the archive.
class PartsBugReportPacking : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test sees the folder half
        // filled.
        if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
            GTEST_SKIP() << "7z is not installed";
        // The slash at the end matters: the tests append file names straight to this path.
        user = QString::fromStdString(dir.path()) + QStringLiteral("/");
        writeFile(user + "config.xml", "<config/>");
        writeFile(user + "more/deep.xml", "<deep/>");
        writeFile(user + "reg/state.dat", "reg");
        writeFile(user + "Log/run.log", "run log");
        writeFile(user + "Log/update.log", "update log");
        writeFile(user + "photo.jpg", "not packed");
    }
    testsupport::ScratchDir dir{"bugreport"};
    QString user;
};

}  // namespace

TEST_F(PartsBugReportPacking, RealArchiverPacksSettingsRegLogsAndAnAttachmentWithBlanks)
{
    // Blanks and quotes in the name would split or change the argument if the command went through
    // a shell or one joined string. The entry expected below is the bare file name, without "my
    // files/".
    const QString attachment = user + QStringLiteral("my files/a \"quoted\" name.txt");
    writeFile(attachment, "attached");
    BugReportPacker packer(user, QStringLiteral("Lumaris Photo"), QStringLiteral("1.2.3"));
    EXPECT_EQ(packer.archivePath(), user + QStringLiteral("Lumaris Photo V1.2.3.dmp"));
    QString why;
    ASSERT_TRUE(packer.pack(attachment, &why)) << why.toStdString();
    ASSERT_TRUE(QFile::exists(packer.archivePath()));
    const QStringList entries = archiveEntries(packer.archivePath());
    // Settings keep their subfolder, while the logs from Log/ are expected at the top level. "reg"
    // stands for the folder's own entry beside that of its file.
    for (const char* expected : {"config.xml", "more/deep.xml", "reg", "reg/state.dat", "run.log", "update.log",
                                 "a \"quoted\" name.txt"})
        EXPECT_TRUE(entries.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                    << entries.join(", ").toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("photo.jpg")));
    // The log copies beside the settings are gone again.
    for (const QString& log : BugReportPacker::logNames())
        EXPECT_FALSE(QFile::exists(user + log)) << log.toStdString();
}

TEST_F(PartsBugReportPacking, AMissingAttachmentIsLeftOutAndALeftoverLogCopyIsPackedThenRemoved)
{
    // Not one of the logs SetUp puts under Log/: it lies where the packer makes its copies, as
    // after a run that was cut short.
    writeFile(user + "thread.log", "left over");
    BugReportPacker packer(user, QStringLiteral("P"), QStringLiteral("1"));
    // The missing path must not even reach the archiver's command line; the report is then packed
    // without it.
    EXPECT_FALSE(packer.arguments(user + "gone.txt").contains(user + "gone.txt"));
    ASSERT_TRUE(packer.pack(user + "gone.txt"));
    EXPECT_TRUE(archiveEntries(packer.archivePath()).contains(QStringLiteral("thread.log")));
    EXPECT_FALSE(QFile::exists(user + "thread.log"));
}

// An archiver that fails must not count as a packed report, even when it left a file.
TEST_F(PartsBugReportPacking, AFailingArchiverLeavesNoArchiveAndSaysWhy)
{
    const QString fake = user + QStringLiteral("fake7z");
    BugReportPacker packer(user, QStringLiteral("P"), QStringLiteral("1"));
    // Writes a half archive at the target (its fourth argument), then fails.
    writeFile(fake, "#!/bin/sh\nprintf half > \"$4\"\nexit 2\n");
    // Without the execute right the script could not start, and this would test the same case as
    // the missing archiver further down.
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    packer.setArchiver(fake);
    QString why;
    EXPECT_FALSE(packer.pack(QString(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("exit code 2"))) << why.toStdString();
    EXPECT_FALSE(QFile::exists(packer.archivePath()));
    // The log copies are removed after a failure as well, not only after a good pack.
    EXPECT_FALSE(QFile::exists(user + "run.log"));

    // An archiver that can't be started at all is a failed pack too, though there is no exit code
    // to judge by.
    packer.setArchiver(user + QStringLiteral("no-such-archiver"));
    EXPECT_FALSE(packer.pack(QString(), &why));
    EXPECT_FALSE(QFile::exists(packer.archivePath()));

    writeFile(fake, "#!/bin/sh\nexit 0\n");   // says success, writes nothing
    packer.setArchiver(fake);
    // Exit code 0 alone is not enough: the packer also wants the archive to be there. The reason
    // is written anew, as the same string still holds the one from an earlier failure.
    EXPECT_FALSE(packer.pack(QString(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("no archive"))) << why.toStdString();
}

namespace {

// Stands in for the dialog: it answers from public fields a test can change at any time, and keeps
// what the service object tells it for the test to look at.
class FakeReportView : public IBugReportView {
public:
    QString email() const override { return mail; }
    QString name() const override { return QStringLiteral("Ann"); }
    QString content() const override { return text; }
    QString attachmentPath() const override { return attachment; }
    void showEmailError() override { ++emailErrors; }
    void clearEmailError() override { ++emailCleared; }
    void setSendResult(int value) override
    {
        // 0 raises the pending flag and 1 lowers it; any other value leaves it as it was.
        if (value == 0) pending = true;
        if (value == 1) pending = false;
    }
    bool sendResult() const override { return pending; }
    void setSending(bool on) override { sending = on; }
    void setProgress(int) override {}

    QString mail = QStringLiteral("ann@example.org");
    QString text = QStringLiteral("It crashed.");
    QString attachment;
    int emailErrors = 0;
    int emailCleared = 0;
    bool pending = false;
    bool sending = false;
};

// Runs the real service object against the fake view, with scratch data folders and a mail relay
// that refuses the connection, so a send can start but never succeeds.
class PartsBugReportSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
            GTEST_SKIP() << "7z is not installed";
        QStandardPaths::setTestModeEnabled(true);
        setProgramFolder(QStringLiteral(LUMARIS_PROGRAM_DIR));
        qputenv("APPDATA", QByteArray::fromStdString(dir.path()));
        // The shared data folder apart from the user's, as for root or a shared install.
        qputenv("ALLUSERSPROFILE", QByteArray::fromStdString(dir.file("common")));
        // Made after both folder variables are set, so that the data folders it gives lie in the
        // scratch folder.
        config = new MyConfig();
        g_config = config;
        // A relay that refuses: a port that was free a moment ago.
        QTcpServer probe;
        // Listening without a port number lets the system choose a free one. Closing the probe
        // afterwards leaves nobody listening there, so a connection is refused at once.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        qputenv("LUMARIS_SMTP_HOST", "127.0.0.1");
        qputenv("LUMARIS_SMTP_PORT", QByteArray::number(port));
        qputenv("LUMARIS_SMTP_SSL", "0");
        // The relay variables have to be set by now: the service object reads them when it is
        // made.
        model = new TPartModel();
        model->setBugReportView(&view);
        // Each message is kept as "title: text", which is why the expected strings below start
        // with "Information: " or "Bug report: ".
        QObject::connect(model, &TPartModel::SglMessage, [this](const QString& title, const QString& text) {
            messages << title + QStringLiteral(": ") + text;
        });
        // The packer names its file by program name, " V", version and ".dmp", as in "Lumaris
        // Photo V1.2.3.dmp". Here nothing stands on either side of the " V".
        archive = config->userDataDir() + QStringLiteral(" V.dmp");
    }
    void TearDown() override
    {
        // The service object goes first, while the configuration and the view it was given still
        // exist. The global pointer is cleared before its object is deleted, so it never dangles.
        delete model;
        g_config = nullptr;
        delete config;
        qunsetenv("APPDATA");
        qunsetenv("ALLUSERSPROFILE");
        qunsetenv("LUMARIS_SMTP_HOST");
        qunsetenv("LUMARIS_SMTP_PORT");
        qunsetenv("LUMARIS_SMTP_SSL");
        setProgramFolder(QString());
    }
    testsupport::ScratchDir dir{"bugsend"};
    // Null until SetUp gets that far: TearDown runs after a skipped SetUp too, and deleting null
    // does nothing.
    MyConfig* config = nullptr;
    TPartModel* model = nullptr;
    FakeReportView view;
    QStringList messages;
    QString archive;
};

}  // namespace

TEST_F(PartsBugReportSend, ABadAddressOrAnEmptyDescriptionStopsBeforePacking)
{
    // A bad address is reported on the view alone; the single message counted further down comes
    // from the empty description.
    view.mail = QStringLiteral("a@b");
    model->sendBugReport(&view);
    EXPECT_EQ(view.emailErrors, 1);
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_FALSE(model->isSendingBugReport());

    view.mail = QStringLiteral("ann@example.org");
    view.text.clear();
    model->sendBugReport(&view);
    // The address is checked before the description: a good one clears the error mark even though
    // the submit is then refused.
    EXPECT_EQ(view.emailCleared, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(),
              QStringLiteral("Information: Please describe the problem clearly before submitting."));
    EXPECT_FALSE(QFile::exists(archive));
}

TEST_F(PartsBugReportSend, AMailThatFailsSaysSoAndKeepsTheArchive)
{
    view.text = QStringLiteral("   ");   // blanks count as a description
    model->sendBugReport(&view);
    // Packing is over when the call returns, so the archive is there already, while the mail is
    // still under way and its result comes later.
    ASSERT_TRUE(model->isSendingBugReport()) << messages.join("\n").toStdString();
    EXPECT_TRUE(view.pending);
    EXPECT_TRUE(view.sending);
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_EQ(config->customName(), QStringLiteral("Ann"));

    // It is turned away with a message and leaves the running send alone.
    model->sendBugReport(&view);   // a second submit while the first runs
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("Information: Bug report sending. Please send another later."));

    // Looks every 10 ms whether the send has ended, with the event loop running so that queued
    // signals are delivered. After 20 s the loop ends anyway, and the assertion below it then
    // fails instead of the test hanging.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!model->isSendingBugReport())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_FALSE(model->isSendingBugReport());
    EXPECT_FALSE(view.sending);
    // The translated sentence alone: the mail thread's reason is for the log.
    EXPECT_EQ(messages.last(), QStringLiteral("Bug report: Failed. Bug report sending failed. Pplease try again."));
    EXPECT_TRUE(QFile::exists(archive));
}

// An archive over the mail's limit is refused before anything is sent; trying again cannot
// help, so the user is told why rather than to try again.
TEST_F(PartsBugReportSend, AnArchiveOverTheLimitIsRefusedAndTheUserToldWhy)
{
    const QString fake = QString::fromStdString(dir.file("big7z"));
    // Packs a sparse archive one byte over the limit (its fourth argument is the target).
    writeFile(fake, QStringLiteral("#!/bin/sh\ntruncate -s %1 \"$4\"\n")
                        .arg(BugreportThread::kMaxAttachmentBytes + 1)
                        .toUtf8());
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    model->setArchiver(fake);
    model->sendBugReport(&view);
    // The size is no matter for the packing: the send starts as usual, and the refusal arrives
    // later as its result.
    ASSERT_TRUE(model->isSendingBugReport()) << messages.join("\n").toStdString();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!model->isSendingBugReport())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_FALSE(model->isSendingBugReport());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("Bug report: The bug report's attachment is larger than 10 MB, so the bug "
                                              "report was not sent."));
    EXPECT_FALSE(view.sending);
}

// The update library writes its logs in the shared data folder: that folder is packed as "reg".
TEST_F(PartsBugReportSend, TheArchiveHoldsTheFolderTheUpdateLibraryWrites)
{
    // Were both folders the same, the two logs would land in one reg folder and the test could not
    // tell which one was packed.
    ASSERT_NE(config->commonDataDir(), config->userDataDir());
    writeFile(config->commonDataDir() + "reg/update-client.log", "library log");
    writeFile(config->userDataDir() + "reg/not-the-library.log", "elsewhere");
    // Packs without sending, so no relay is involved; an empty path means that the packing failed.
    const QString packed = model->packBugReport(QString());
    ASSERT_FALSE(packed.isEmpty());
    const QStringList entries = archiveEntries(packed);
    EXPECT_TRUE(entries.contains(QStringLiteral("reg/update-client.log"))) << entries.join(", ").toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("reg/not-the-library.log"))) << entries.join(", ").toStdString();
}

TEST_F(PartsBugReportSend, AFailingArchiverGivesTheUnknownErrorAndNoSend)
{
    const QString fake = QString::fromStdString(dir.file("fail7z"));
    writeFile(fake, "#!/bin/sh\nexit 7\n");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    model->setArchiver(fake);
    model->sendBugReport(&view);
    // Packing comes before the mail, so a failed archiver ends the submit within the call. The
    // user sees a general sentence, not the exit code.
    EXPECT_FALSE(model->isSendingBugReport());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("Information: Unknown error. Try again please."));
}

// The real dialog: its Submit reaches the service object, which answers on the dialog.
TEST_F(PartsBugReportSend, TheDialogsSubmitReachesTheReportAndOutlivingTheDialogIsSafe)
{
    auto* dialog = new MyBugReportView();
    BugReportViewLink::bind(model, dialog);
    dialog->EmailEdit->setText(QStringLiteral("x@y"));
    dialog->NameEdit->setText(QStringLiteral("Ann"));
    dialog->textEdit->setPlainText(QStringLiteral("It crashed."));
    // Calls the slot directly, with no click. The red in the address field's style is how the
    // dialog shows the refused address.
    dialog->SltReport();
    EXPECT_TRUE(dialog->EmailEdit->styleSheet().contains(QStringLiteral("#ff0000")));
    EXPECT_FALSE(QFile::exists(archive));

    dialog->EmailEdit->setText(QStringLiteral("ann@example.org"));
    dialog->textEdit->clear();
    dialog->SltReport();
    // The good address takes the red away again, and the empty description then gives the only
    // message of both submits.
    EXPECT_FALSE(dialog->EmailEdit->styleSheet().contains(QStringLiteral("#ff0000")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("describe the problem")));

    // The dialog goes first; the service object and its link to the dialog go later.
    delete dialog;
}
