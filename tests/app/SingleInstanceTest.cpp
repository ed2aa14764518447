// Single instance across real processes: a second start hands its arguments to the first
// and ends, starts of other identifiers stay apart, and a crashed first start's lock and
// socket do not block the next one.
#include "app/SingleApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace {

QString freshId() { return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::unique_ptr<QProcess> startProbe(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(INSTANCE_PROBE), args);
    return p;
}

// Reads the probe's next line (empty after the time-out).
QString nextLine(QProcess* p, int ms = 10000)
{
    while (!p->canReadLine()) {
        if (!p->waitForReadyRead(ms))
            return QString();
    }
    return QString::fromLocal8Bit(p->readLine()).trimmed();
}

QString runSecond(const QStringList& args)
{
    auto p = startProbe(args);
    EXPECT_TRUE(p->waitForFinished(15000));
    EXPECT_EQ(p->exitCode(), 0);
    return QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(SingleInstance, SecondStartHandsOverItsArgumentsAndEnds)
{
    const QString id = freshId();
    auto first = startProbe({id, QStringLiteral("--quit-after"), QStringLiteral("2")});
    ASSERT_EQ(nextLine(first.get()), QStringLiteral("primary"));

    EXPECT_EQ(runSecond({id, QStringLiteral("/photos/a b.jpg"), QStringLiteral("--x")}), QStringLiteral("sent"));
    EXPECT_EQ(nextLine(first.get()), QStringLiteral("message:/photos/a b.jpg|--x"));
    // No arguments: the empty message still arrives.
    EXPECT_EQ(runSecond({id}), QStringLiteral("sent"));
    EXPECT_EQ(nextLine(first.get()), QStringLiteral("message:"));
    EXPECT_TRUE(first->waitForFinished(10000));
}

TEST(SingleInstance, OtherIdentifiersRunSideBySide)
{
    const QString a = freshId(), b = freshId();
    auto first = startProbe({a});
    ASSERT_EQ(nextLine(first.get()), QStringLiteral("primary"));
    auto other = startProbe({b});
    EXPECT_EQ(nextLine(other.get()), QStringLiteral("primary"));
    for (QProcess* p : {first.get(), other.get()}) {
        p->kill();
        p->waitForFinished(5000);
    }
}

TEST(SingleInstance, CrashedFirstStartDoesNotBlockTheNext)
{
    const QString id = freshId();
    auto crashed = startProbe({id});
    ASSERT_EQ(nextLine(crashed.get()), QStringLiteral("primary"));
    crashed->kill();   // SIGKILL: lock file and socket stay behind
    ASSERT_TRUE(crashed->waitForFinished(5000));

    auto next = startProbe({id});
    ASSERT_EQ(nextLine(next.get()), QStringLiteral("primary"));
    EXPECT_EQ(runSecond({id, QStringLiteral("again")}), QStringLiteral("sent"));
    EXPECT_EQ(nextLine(next.get()), QStringLiteral("message:again"));
    EXPECT_TRUE(next->waitForFinished(10000));
}

// A start whose lock file cannot be made (a folder it may not write) is no second start:
// it says why and ends with a failure instead of handing over to nobody and ending quietly.
TEST(SingleInstance, ALockFileThatCannotBeMadeIsToldAndEndsWithAFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locks = dir.filePath(QStringLiteral("locks"));
    ASSERT_TRUE(QDir().mkpath(locks));
    // Others may pass through, nobody but its owner writes in it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    ASSERT_TRUE(QFile::setPermissions(locks, QFileDevice::Permissions(0x5555)));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("no-runtime-folder")));
    env.insert(QStringLiteral("TMPDIR"), locks);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Root writes anywhere: the probe runs as the unprivileged "nobody" then.
    if (::getuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "running as root without setpriv";
        p.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QStringLiteral(INSTANCE_PROBE), freshId()});
    } else {
        p.start(QStringLiteral(INSTANCE_PROBE), {freshId()});
    }
    ASSERT_TRUE(p.waitForFinished(15000)) << "the probe did not end within 15 s";
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(),
              QStringLiteral("lock problem:") + qt_error_string(EACCES));
}

TEST(SingleInstance, NamesArePerIdentifierAndLegal)
{
    // Identifiers may hold separators; the names built from them stay plain file names.
    const QString odd = QStringLiteral("Norvale/Lumaris:KQ \\ x");
    for (const QString& name : {SingleApplication::serverNameFor(odd),
                                QFileInfo(SingleApplication::lockPathFor(odd)).fileName()}) {
        EXPECT_FALSE(name.contains(QLatin1Char('/'))) << name.toStdString();
        EXPECT_FALSE(name.contains(QLatin1Char(' '))) << name.toStdString();
    }
    EXPECT_NE(SingleApplication::serverNameFor(odd), SingleApplication::serverNameFor(odd + "2"));
}
