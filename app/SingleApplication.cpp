// Single-instance layer on a lock file and a local socket.
#include "app/SingleApplication.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <cerrno>

#include <unistd.h>

namespace {

// Every message is one QDataStream-framed text; a sender waits this long for its bytes.
constexpr int kReadTimeoutMs = 2000;

QString userKey(const QString& id)
{
    // The identifier may hold any character; the hash keeps names short and legal.
    const QByteArray digest =
        QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("lumaris-%1-%2").arg(QString::number(::getuid()), QString::fromLatin1(digest));
}

}  // namespace

QString SingleApplication::serverNameFor(const QString& id)
{
    return userKey(id);
}

QString SingleApplication::lockPathFor(const QString& id)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QLatin1Char('/') + userKey(id) + QStringLiteral(".lock");
}

SingleApplication::SingleApplication(const QString& id, int& argc, char** argv)
    : QApplication(argc, argv), m_id(id)
{
    m_lock = std::make_unique<QLockFile>(lockPathFor(id));
    // A lock left by a crashed instance is stale (its process is gone) and taken over.
    m_lock->setStaleLockTime(0);
    m_primary = m_lock->tryLock(0);
    const int cause = errno;
    if (m_primary) {
        startServer();
    } else if (m_lock->error() != QLockFile::LockFailedError) {
        // Not another start's lock: nothing runs to hand over to, and this start must not
        // end without a word.
        m_lockProblem = m_lock->error() == QLockFile::PermissionError
                            ? qt_error_string(cause == 0 ? EACCES : cause)
                            : qt_error_string(cause);
        qWarning("single instance: cannot make the lock file %s: %s", qPrintable(lockPathFor(id)),
                 qPrintable(m_lockProblem));
    }
}

SingleApplication::~SingleApplication()
{
    if (m_server)
        m_server->close();
    if (m_lock && m_primary)
        m_lock->unlock();
}

void SingleApplication::startServer()
{
    const QString name = serverNameFor(m_id);
    // We hold the lock, so a socket of that name is left from a crashed run.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("single instance: cannot listen on %s: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::readConnection);
}

void SingleApplication::readConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QDataStream in(socket);
        QElapsedTimer clock;
        clock.start();
        QString message;
        bool complete = false;
        while (!complete && clock.elapsed() < kReadTimeoutMs) {
            in.startTransaction();
            in >> message;
            complete = in.commitTransaction();
            if (!complete && !socket->waitForReadyRead(int(kReadTimeoutMs - clock.elapsed())))
                break;
        }
        if (complete) {
            socket->write("1");
            socket->flush();
        }
        socket->disconnectFromServer();
        if (!complete)
            continue;
        emit messageReceived(message);
        activateWindow();
    }
}

bool SingleApplication::sendMessage(const QString& message, int timeoutMs)
{
    if (m_primary)
        return false;
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The first instance may hold the lock a moment before it listens.
    for (;;) {
        socket.connectToServer(serverNameFor(m_id));
        if (socket.waitForConnected(qMax(1, int(timeoutMs - clock.elapsed()))))
            break;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out << message;
    socket.write(block);
    if (!socket.waitForBytesWritten(qMax(1, int(timeoutMs - clock.elapsed()))))
        return false;
    // The answer says the message was read in full.
    if (!socket.waitForReadyRead(qMax(1, int(timeoutMs - clock.elapsed()))))
        return false;
    return socket.read(1) == "1";
}

void SingleApplication::setActivationWindow(QWidget* window)
{
    m_window = window;
}

void SingleApplication::activateWindow()
{
    QWidget* w = m_window.data();
    // A window not shown yet (start-up still in its splash phase) stays as it is.
    if (!w || !w->isVisible())
        return;
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
}
