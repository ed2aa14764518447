// Single instance across real processes: a second start hands its arguments to the first
// and ends, starts of other identifiers stay apart, and a crashed first start's lock and
// socket do not block the next one.
#include "app/SingleApplication.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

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
