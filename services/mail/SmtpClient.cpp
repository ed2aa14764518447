/*
 * Runs one mail session over a socket: openSession(), authenticate(), transferMessage() and
 * closeSession() are meant to be called in that order on one thread. A step writes a line, reads
 * the answer with awaitReply() and compares replyCode_ with the code it expects. fail() only emits
 * a signal, while failure_ holds the reason for giving up. Waits are cut into slices so that
 * abortSession() takes effect quickly, and finalPhaseLock_ decides whether requestStop() still
 * comes in time.
 */
#include "services/mail/SmtpClient.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include "services/mail/MimeMessage.h"

namespace {

const int kMaxFailedWaits = 10;   // the 11th failed wait gives up
const int kWaitSliceMs = 50;      // how soon an abort from another thread ends a wait
// RFC 5321 allows 512 bytes a reply line; an EHLO reply has a line per extension.
const int kMaxReplyLineBytes = 1000;
const int kMaxReplyLines = 100;

QSslSocket* asSsl(QTcpSocket* s) { return qobject_cast<QSslSocket*>(s); }

}  // namespace

SmtpClient::SmtpClient(const QString& host, int port, ConnectionKind kind, QObject* parent)
    : QObject(parent), host_(host), port_(port)
{
    qRegisterMetaType<SmtpClient::SmtpError>("SmtpClient::SmtpError");
    createSocket(kind);
}

SmtpClient::~SmtpClient()
{
    // A session that did not reach the final dot must not leave a mail behind: the
    // relay drops a transaction whose connection goes away.
    if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
}

void SmtpClient::createSocket(ConnectionKind kind)
{
    kind_ = kind;
    if (kind == PlainTcp) {
        socket_ = new QTcpSocket(this);
    } else if (kind == ImplicitSsl || kind == StartTls) {
        // For StartTls this socket first talks in plain text, until startClientEncryption() is
        // called on it.
        socket_ = new QSslSocket(this);
    } else {
        // An unknown kind leaves socket_ null; openSession() then reports ConnectFailed and
        // writeLine() sends nothing.
        return;
    }
    socket_->setProxy(QNetworkProxy::NoProxy);   // mail never goes through the program's proxy
    connect(socket_, &QAbstractSocket::stateChanged, this, &SmtpClient::socketStateChanged);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &SmtpClient::socketError);
    connect(socket_, &QIODevice::readyRead, this, &SmtpClient::socketReadyRead);
}

void SmtpClient::addCaCertificates(const QList<QSslCertificate>& certificates)
{
    // Read when startEncryption() builds its configuration, so certificates must be added before
    // openSession().
    extraCas_ += certificates;
}

bool SmtpClient::isEncrypted() const
{
    const QSslSocket* ssl = asSsl(socket_);
    return ssl && ssl->isEncrypted();
}

void SmtpClient::fail(SmtpError e)
{
    emit smtpError(e);
}

// The reason a step gives up: a reply that never came, or the one it names.
bool SmtpClient::gaveUp(SmtpError otherwise)
{
    // A reason already recorded is kept. A replyCode_ of -1 is the mark awaitReply() leaves when
    // no usable reply came in time. The result is false in every case, so that a caller can return
    // it directly.
    if (failure_ < 0)
        failure_ = replyCode_ == -1 ? ReplyTimeout : otherwise;
    return false;
}

void SmtpClient::abortSession()
{
    // No lock: the final phase holds it for its whole wait, which is what this ends.
    abortFlag_.storeRelease(1);
    stopFlag_.storeRelease(1);
}

bool SmtpClient::waitInSlices(int ms, const std::function<bool(int)>& wait) const
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Only abortSession() is looked for here; a stop set by requestStop() is noticed by the
        // callers once the wait is over.
        if (isAborted())
            return false;
        // With ms at 120 and nothing happening, the slices are about 50, 50 and 20 ms, then the
        // time is up. A negative ms gives a full slice each round, without limit.
        const qint64 left = ms < 0 ? kWaitSliceMs : ms - clock.elapsed();
        if (left <= 0)
            return false;
        if (wait(int(qMin<qint64>(left, kWaitSliceMs))))
            return true;
        // A socket that has gone fails every later wait at once.
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            return false;
    }
}

bool SmtpClient::waitForWritten(int ms)
{
    return waitInSlices(ms, [this](int slice) {
        // With nothing left to write waitForBytesWritten() returns false, so the empty buffer is
        // tested first. True can also mean that only part of the data has gone out.
        return socket_->bytesToWrite() == 0 || socket_->waitForBytesWritten(slice);
    });
}

bool SmtpClient::requestStop()
{
    // The lock is held from just before the final dot until its reply is in, so a failed tryLock()
    // means the stop comes too late; the caller is not blocked. A stop set earlier still gives
    // true.
    if (finalPhaseLock_.tryLock()) {
        stopFlag_.storeRelease(1);
        finalPhaseLock_.unlock();
    }
    return isStopRequested();
}

int SmtpClient::replyLineCode(const QByteArray& line)
{
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (line.at(i) < '0' || line.at(i) > '9')
            return 0;
    return line.left(3).toInt();
}

bool SmtpClient::isLastReplyLine(const QByteArray& line)
{
    // "NNN-text" continues a reply; "NNN text" and a bare "NNN" end it (RFC 5321, 4.2.1).
    QByteArray l = line;
    while (l.endsWith('\n') || l.endsWith('\r'))
        l.chop(1);
    if (l.size() == 3)
        return true;
    // A line of fewer than three characters ends nothing, so awaitReply() reads on after it.
    return l.size() > 3 && l.at(3) != '-';
}

void SmtpClient::refuseReply(int code)
{
    // What is still on its way is not read: the connection goes, and with it the session.
    replyCode_ = code;
    fail(code == -1 ? ReplyTimeout : ServerReplyError);
    socket_->abort();
}

// Reads one whole reply and leaves the code and text of its last line in replyCode_ and
// replyText_. Nothing is returned, so callers must test the code: -1 stands for a timeout or a
// stop, 0 for a line without a code or a reply beyond its bounds.
void SmtpClient::awaitReply(int minimumWaitMs)
{
    // The default argument of -1 leaves replyTimeout_ in force. At 3000 ms a silent relay is given
    // up after 11 waits, about 33 s, and one that trickles after 2 * 3000 * 11 = 66000 ms.
    const int wait = qMax(minimumWaitMs, replyTimeout_);
    // A relay that keeps sending never ends a reply: it gets so many lines of so many bytes,
    // and twice the time of all the waits that may fail, however slowly it sends.
    const qint64 deadline = 2 * qint64(wait) * (kMaxFailedWaits + 1);
    QElapsedTimer clock;
    clock.start();
    int failures = 0, lines = 0;
    for (;;) {
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0) {
            refuseReply(-1);
            return;
        }
        const int slice = int(qMin<qint64>(wait, left));
        // A line already buffered is taken at once; waitForReadyRead() would wait for new data
        // that may never come.
        const bool readable =
            socket_ && (socket_->canReadLine() ||
                        waitInSlices(slice, [this](int ms) { return socket_->waitForReadyRead(ms); }));
        if (!readable || isStopRequested()) {
            fail(ReplyTimeout);
            if (++failures > kMaxFailedWaits) {
                replyCode_ = -1;
                break;
            }
            if (isStopRequested())
                break;
            continue;
        }
        while (socket_->canReadLine() && !isStopRequested()) {
            // The cap bounds a single read: a line beyond it comes back without its LF and is
            // refused. The line count runs over the whole reply.
            const QByteArray line = socket_->readLine(kMaxReplyLineBytes + 1);
            if (!line.endsWith('\n') || ++lines > kMaxReplyLines) {
                refuseReply(0);
                return;
            }
            replyText_ = QString::fromUtf8(line);
            replyCode_ = replyLineCode(line);
            if (replyCode_ >= 400 && replyCode_ <= 499)
                fail(ServerReplyError);
            else if (replyCode_ >= 500 && replyCode_ <= 599)
                fail(PermanentReplyError);
            if (isLastReplyLine(line))
                return;
        }
        if (socket_->bytesAvailable() > kMaxReplyLineBytes) {   // a line that never ends
            refuseReply(0);
            return;
        }
        if (isStopRequested())
            break;
    }
    // A stop that cut the reading short must not leave the code of a half-read reply, or of the
    // previous command, to be taken as success.
    if (isStopRequested())
        replyCode_ = -1;
}

qint64 SmtpClient::writeLine(const QString& text)
{
    if (isStopRequested() || !socket_)
        return 0;
    const qint64 written = socket_->write(text.toUtf8() + "\r\n");
    if (!waitForWritten(sendTimeout_))
        fail(WriteTimeout);
    // A -1 from a failed write must not reach HandleBytes(), which takes it as the end of the
    // session and jumps to the full total.
    return written < 0 ? 0 : written;
}

void SmtpClient::HandleBytes(qint64 n)
{
    if (n > 0) {
        handledBytes_ += n;
        // Small amounts are taken as command dialogue and scaled so that it fills about 90 % of
        // the progress. With 1000 dialogue and 9000 message bytes the ratio is 9, so 500 handled
        // bytes show as 4500 of 10000. Once the scaled figure passes the total, the plain count
        // before this step is shown instead.
        if (n < 300) {
            qint64 figure = static_cast<qint64>(static_cast<double>(handledBytes_) * progressRatio_);
            if (figure > totalBytes_)
                figure = handledBytes_ - n;
            emit progress(figure, totalBytes_);
        } else {
            emit progress(handledBytes_, totalBytes_);
        }
    } else if (n == -1) {
        handledBytes_ = totalBytes_;
        emit progress(totalBytes_, totalBytes_);
    }
}

// Call it once login, sender and recipients are set and before openSession(); until then the total
// and the ratio are 0.
void SmtpClient::estimateSessionBytes(MimeMessage& message)
{
    auto len = [](const QString& s) { return static_cast<qint64>(s.toUtf8().size()); };
    const QString ehlo = QLatin1String("EHLO ") + ehloName_;
    // Mirrors the HandleBytes() calls of the session, and must change with them: 2 bytes of line
    // end per command and a flat 50 per reply. Here 102 is 50 for the greeting, 2 for the line end
    // of EHLO and 50 for its reply.
    qint64 k = len(ehlo) + 102;
    if (kind_ == StartTls)
        k += len(QStringLiteral("STARTTLS")) + len(ehlo) + 104;
    if (loginMethod_ == SaslPlain) {
        QByteArray plain;
        plain.append('\0').append(user_.toUtf8()).append('\0').append(password_.toUtf8());
        k += len(QLatin1String("AUTH PLAIN ") + QString::fromLatin1(plain.toBase64())) + 52;
    } else if (loginMethod_ == SaslLogin) {
        k += len(QStringLiteral("AUTH LOGIN")) + user_.toUtf8().toBase64().size() +
             password_.toUtf8().toBase64().size() + 156;
    }
    if (message.sender())
        k += len(QLatin1String("MAIL FROM: <") + message.sender()->address() + QLatin1Char('>')) + 52;
    for (auto type : {MimeMessage::To, MimeMessage::Cc, MimeMessage::Bcc})
        for (const EmailAddress* a : message.recipients(type))
            k += len(QLatin1String("RCPT TO: <") + a->address() + QLatin1Char('>')) + 52;
    k += 4 + 52 + 50;
    const qint64 m = len(message.render());
    progressRatio_ = static_cast<double>(k + m) / static_cast<double>(k) * 0.9;
    totalBytes_ = k + m;
}

bool SmtpClient::startEncryption()
{
    QSslSocket* ssl = asSsl(socket_);
    if (!ssl)
        return false;
    QSslConfiguration conf = ssl->sslConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);   // never relaxed
    if (!extraCas_.isEmpty()) {
        // setCaCertificates() replaces the whole list, so the system's authorities are put in
        // first; otherwise only the added ones would count.
        QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
        cas += extraCas_;
        conf.setCaCertificates(cas);
    }
    ssl->setSslConfiguration(conf);
    return true;
}

bool SmtpClient::waitForEncryption()
{
    QSslSocket* ssl = asSsl(socket_);
    return ssl && waitInSlices(connectTimeout_, [ssl](int slice) { return ssl->waitForEncrypted(slice); });
}

bool SmtpClient::openSession()
{
    if (!socket_ || isStopRequested()) {
        failure_ = ConnectFailed;
        fail(ConnectFailed);
        return false;
    }
    if (kind_ == ImplicitSsl) {
        startEncryption();
        asSsl(socket_)->connectToHostEncrypted(host_, static_cast<quint16>(port_), QIODevice::ReadWrite,
                                               QAbstractSocket::AnyIPProtocol);
    } else {
        socket_->connectToHost(host_, static_cast<quint16>(port_), QIODevice::ReadWrite,
                               QAbstractSocket::AnyIPProtocol);
    }
    if (!waitInSlices(connectTimeout_, [this](int slice) { return socket_->waitForConnected(slice); }) ||
        isStopRequested()) {
        connectionErrorText_ = socket_->errorString();
        failure_ = ConnectFailed;
        fail(ConnectFailed);
        return false;
    }
    // A relay whose certificate fails verification ends here, not after the greeting waits.
    if (kind_ == ImplicitSsl && !waitForEncryption()) {
        connectionErrorText_ = socket_->errorString();
        qDebug() << "SMTP TLS failed:" << connectionErrorText_;
        failure_ = TlsFailed;
        fail(ConnectFailed);
        return false;
    }

    awaitReply();
    if (replyCode_ != 220 || isStopRequested()) {
        fail(ServerReplyError);
        return gaveUp(ServerReplyError);
    }
    HandleBytes(50);

    // Runs a second time after STARTTLS, because what the relay announced before encryption no
    // longer counts.
    auto ehlo = [this]() {
        HandleBytes(writeLine(QLatin1String("EHLO ") + ehloName_));
        awaitReply();
        if (replyCode_ != 250 || isStopRequested()) {
            fail(ServerReplyError);
            return gaveUp(ServerReplyError);
        }
        HandleBytes(50);
        return true;
    };
    if (!ehlo())
        return false;
    if (kind_ != StartTls)
        return true;

    HandleBytes(writeLine(QStringLiteral("STARTTLS")));
    awaitReply();
    if (replyCode_ != 220 || isStopRequested()) {
        fail(ServerReplyError);
        return gaveUp(EncryptionNotOffered);   // a relay without TLS never gets the login
    }
    HandleBytes(50);
    startEncryption();
    asSsl(socket_)->startClientEncryption();
    if (!waitForEncryption() || isStopRequested()) {
        connectionErrorText_ = socket_->errorString();
        qDebug() << "SMTP STARTTLS failed:" << connectionErrorText_;
        failure_ = TlsFailed;
        fail(ConnectFailed);
        return false;
    }
    return ehlo();
}

bool SmtpClient::authenticate()
{
    return authenticateAs(user_, password_, loginMethod_);
}

bool SmtpClient::authenticateAs(const QString& user, const QString& password, int method)
{
    // Any other method means no login, which counts as success.
    if (method != SaslPlain && method != SaslLogin)
        return true;
    // Credentials never cross an unencrypted connection.
    if (!isEncrypted()) {
        // failure_ tells this refusal apart, while the signal carries the same AuthRejected as a
        // login the relay turned down.
        failure_ = InsecureAuthRefused;
        fail(AuthRejected);
        return false;
    }
    auto step = [this](const QString& line, int code) {
        HandleBytes(writeLine(line));
        awaitReply();
        if (replyCode_ != code || isStopRequested())
            return false;
        HandleBytes(50);
        return true;
    };
    bool ok;
    if (method == SaslPlain) {
        QByteArray plain;
        // PLAIN puts a NUL before the name and another before the password; the field ahead of the
        // first NUL, the identity to act as, stays empty.
        plain.append('\0').append(user.toUtf8()).append('\0').append(password.toUtf8());
        ok = step(QLatin1String("AUTH PLAIN ") + QString::fromLatin1(plain.toBase64()), 235);
    } else {
        // LOGIN sends name and password as separate base64 lines, each after a 334 reply; the &&
        // chain stops at the first refusal, so the password does not follow a refused name.
        ok = step(QStringLiteral("AUTH LOGIN"), 334) &&
             step(QString::fromLatin1(user.toUtf8().toBase64()), 334) &&
             step(QString::fromLatin1(password.toUtf8().toBase64()), 235);
    }
    if (!ok) {
        fail(AuthRejected);
        return gaveUp(AuthRejected);
    }
    return true;
}

QByteArray SmtpClient::dotStuffed(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 64 + 1);
    // True at the outset because the first byte starts a line too: ".a\r\n.b" becomes
    // "..a\r\n..b".
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.')
            out.append('.');
        out.append(c);
        lineStart = c == '\n';
    }
    return out;
}

bool SmtpClient::transferMessage(MimeMessage& message)
{
    auto step = [this](const QString& line, int code) {
        HandleBytes(writeLine(line));
        awaitReply();
        if (replyCode_ != code || isStopRequested())
            return gaveUp(replyCode_ >= 500 ? PermanentReplyError : ServerReplyError);
        HandleBytes(50);
        return true;
    };
    if (!message.sender() || !step(QLatin1String("MAIL FROM: <") + message.sender()->address() + QLatin1Char('>'), 250))
        return message.sender() ? false : gaveUp(ServerReplyError);
    // Bcc recipients are named to the relay like the others. One refused address gives up before
    // DATA, so the message is not sent to only some of them.
    for (auto type : {MimeMessage::To, MimeMessage::Cc, MimeMessage::Bcc})
        for (const EmailAddress* a : message.recipients(type))
            if (!step(QLatin1String("RCPT TO: <") + a->address() + QLatin1Char('>'), 250))
                return false;
    if (!step(QStringLiteral("DATA"), 354))
        return false;

    // The message goes whole in one write, dot-stuffed, with its own line end.
    if (!isStopRequested()) {
        const QByteArray data = dotStuffed(message.render().toUtf8()) + "\r\n";
        const qint64 written = socket_->write(data);
        if (!waitForWritten(sendTimeout_))
            fail(WriteTimeout);
        // waitForWritten() returns after any progress, so this repeats until the buffer is empty,
        // with a fresh sendTimeout_ each round; a large mail on a slow line needs several.
        while (socket_->bytesToWrite() > 0 && socket_->state() == QAbstractSocket::ConnectedState &&
               !isStopRequested())
            if (!waitForWritten(sendTimeout_))
                break;
        HandleBytes(written < 0 ? 0 : written);
    }

    // Once the lock is held requestStop() can no longer set the flag, and the check below catches
    // a stop set just before. Leaving there means the final dot is not sent, so the relay has no
    // complete mail to accept.
    finalPhaseLock_.lock();
    if (isStopRequested()) {
        finalPhaseLock_.unlock();
        return false;
    }
    emit limitStop();
    socket_->write(".\r\n");
    waitForWritten(sendTimeout_);
    awaitReply(finalReplyTimeout_);
    finalPhaseLock_.unlock();
    if (replyCode_ != 250)
        return gaveUp(replyCode_ >= 500 ? PermanentReplyError : ServerReplyError);
    HandleBytes(50);
    return true;
}

void SmtpClient::closeSession()
{
    // After a stop no QUIT is sent; the destructor aborts a connection that is still open.
    if (!isStopRequested())
        writeLine(QStringLiteral("QUIT"));
    HandleBytes(-1);
}
