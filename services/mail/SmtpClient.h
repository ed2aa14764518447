#pragma once
// Client side of SMTP (RFC 5321) with implicit TLS or STARTTLS (RFC 3207) and AUTH
// PLAIN or LOGIN (RFC 4954). Works synchronously on the calling thread; a stop can be
// asked from another thread until the final phase of the transfer has begun.
#include <QAtomicInt>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTcpSocket>

#include <functional>

class MimeMessage;

class SmtpClient : public QObject
{
    Q_OBJECT
public:
    enum ConnectionKind { PlainTcp = 0, ImplicitSsl = 1, StartTls = 2 };
    enum LoginMethod { SaslPlain = 0, SaslLogin = 1 };
    enum SmtpError {
        ConnectFailed = 0,
        ReplyTimeout = 1,
        WriteTimeout = 2,
        AuthRejected = 3,
        ServerReplyError = 4,
        PermanentReplyError = 5,
        // Not a reply of the server: a step this client refuses to take.
        InsecureAuthRefused = 6,
        TlsFailed = 7,
        // The relay answered STARTTLS with a refusal: it offers no encryption.
        EncryptionNotOffered = 8,
    };
    Q_ENUM(SmtpError)

    SmtpClient(const QString& host = QStringLiteral("localhost"), int port = 25,
               ConnectionKind kind = PlainTcp, QObject* parent = nullptr);
    ~SmtpClient() override;

    QString host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    int port() const { return port_; }
    void setPort(int port) { port_ = port; }
    ConnectionKind connectionKind() const { return kind_; }
    QString ehloName() const { return ehloName_; }
    void setEhloName(const QString& name) { ehloName_ = name; }
    QString user() const { return user_; }
    void setUser(const QString& user) { user_ = user; }
    QString password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }
    int loginMethod() const { return loginMethod_; }
    void setLoginMethod(int method) { loginMethod_ = method; }
    int connectTimeout() const { return connectTimeout_; }
    void setConnectTimeout(int ms) { connectTimeout_ = ms; }
    int replyTimeout() const { return replyTimeout_; }
    void setReplyTimeout(int ms) { replyTimeout_ = ms; }
    int sendTimeout() const { return sendTimeout_; }
    void setSendTimeout(int ms) { sendTimeout_ = ms; }
    /** The longest wait for the reply to the final dot (30000 ms). */
    int finalReplyTimeout() const { return finalReplyTimeout_; }
    void setFinalReplyTimeout(int ms) { finalReplyTimeout_ = ms; }
    /** Authorities trusted beside the system's own (for a relay with a private CA). */
    void addCaCertificates(const QList<QSslCertificate>& certificates);

    QTcpSocket* socket() const { return socket_; }
    QString replyText() const { return replyText_; }
    int replyCode() const { return replyCode_; }
    /** Why the step that gave up gave up (an SmtpError); -1 while nothing failed. */
    int failure() const { return failure_; }
    /** The TLS or socket error text of a failed connection, for the user and the log. */
    QString connectionErrorText() const { return connectionErrorText_; }
    bool isEncrypted() const;

    void estimateSessionBytes(MimeMessage& message);
    bool openSession();
    bool authenticate();
    bool authenticateAs(const QString& user, const QString& password, int method);
    bool transferMessage(MimeMessage& message);
    void closeSession();
    /** Any thread: asks the client to stop; false once the final phase has begun. */
    bool requestStop();
    bool isStopRequested() const { return stopFlag_.loadAcquire() != 0; }
    /** Any thread, in every phase: ends the current wait within a moment and every later
     *  step; the connection is dropped, so a mail whose final reply has not come is not
     *  known to be sent. For closing the program, not for the user's stop. */
    void abortSession();
    bool isAborted() const { return abortFlag_.loadAcquire() != 0; }

    void awaitReply(int minimumWaitMs = -1);
    qint64 writeLine(const QString& text);

    /** `text` with SMTP transparency: a line starting with "." gets another "." in front. */
    static QByteArray dotStuffed(const QByteArray& text);
    /** True when `line` (with or without its line end) ends a reply: not "NNN-". */
    static bool isLastReplyLine(const QByteArray& line);
    /** The code of a reply line: its first three characters as a number, 0 when not digits. */
    static int replyLineCode(const QByteArray& line);

public slots:
    void HandleBytes(qint64 bytes);

signals:
    void smtpError(SmtpClient::SmtpError e);
    void progress(qint64 bytesHandled, qint64 bytesTotal);
    void limitStop();

private slots:
    void socketStateChanged(QAbstractSocket::SocketState) {}
    void socketError(QAbstractSocket::SocketError) {}
    void socketReadyRead() {}

private:
    void createSocket(ConnectionKind kind);
    void fail(SmtpError e);
    bool gaveUp(SmtpError otherwise);
    /** Ends a reply that broke its bounds: `code` -1 for one that took too long, 0 for one
     *  too long or of too many lines. */
    void refuseReply(int code);
    bool startEncryption();
    /** Runs `wait` in short slices up to `ms` (-1: no limit); false on an abort, when the
     *  time is up or when the socket has gone. */
    bool waitInSlices(int ms, const std::function<bool(int)>& wait) const;
    bool waitForWritten(int ms);
    bool waitForEncryption();

    QTcpSocket* socket_ = nullptr;
    QString host_;
    int port_ = 25;
    ConnectionKind kind_ = PlainTcp;
    QString ehloName_ = QStringLiteral("localhost");
    QString user_, password_;
    int loginMethod_ = SaslPlain;
    int connectTimeout_ = 5000;
    int replyTimeout_ = 3000;
    int sendTimeout_ = 60000;
    int finalReplyTimeout_ = 30000;
    QString replyText_;
    int replyCode_ = 0;
    QAtomicInt stopFlag_{0};
    QAtomicInt abortFlag_{0};
    QMutex finalPhaseLock_;
    qint64 totalBytes_ = 0;
    qint64 handledBytes_ = 0;
    double progressRatio_ = 0.0;
    int failure_ = -1;
    QString connectionErrorText_;
    QList<QSslCertificate> extraCas_;
};
