/*
 * Builds a mail from a bug report and sends it through an SmtpClient that lives only while run is
 * working. The creator's thread may stop or abort at any time; client_ is shared for that and
 * guarded by clientLock_, while two atomic flags carry requests made before the client exists. The
 * result fields are written by run and meant to be read once it has ended. param_ has no lock, so
 * it must be set before the thread starts.
 */
#include "services/mail/BugreportThread.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

#include "config/Deployment.h"
#include "services/mail/EmailAddress.h"
#include "services/mail/MimeFile.h"
#include "services/mail/MimeMessage.h"
#include "services/mail/MimeText.h"

SmtpSettings deploymentSmtpSettings(const QString& programDir)
{
    const MailRelaySettings relay = deployment::mailRelay(programDir);
    // The timeouts are not part of the relay settings and keep the defaults of SmtpSettings.
    SmtpSettings s;
    s.host = relay.host;
    s.port = relay.port;
    s.ssl = relay.ssl;
    s.user = relay.user;
    s.password = relay.password;
    s.caFile = deployment::value("LUMARIS_SMTP_CAFILE", QStringLiteral("Mail/CaFile"), QString(), programDir);
    return s;
}

BugreportThread::BugreportThread(const BugReportParam& param, const SmtpSettings& settings, QObject* parent)
    : QThread(parent), param_(param), settings_(settings)
{
    // The thread object belongs to its creator's thread, so this slot runs there, through the
    // event loop, after run has returned by whichever path.
    connect(this, &QThread::finished, this, &BugreportThread::Finished);
}

BugreportThread::~BugreportThread()
{
    // A QThread must not be destroyed while running. This only waits; without an earlier
    // abortSending it can last as long as the sending does.
    wait();
}

QString BugreportThread::subjectFor(const BugReportParam& p)
{
    return p.userName + QLatin1String(" - ") + p.userEmail + QLatin1String(" -> ") + p.productName +
           QLatin1String("( WIN )");
}

void BugreportThread::run()
{
    // Refused before anything is read or sent: the mail holds the attachment's bytes, their
    // Base64 text and the rendered message at once.
    if (QFileInfo(param_.archivePath).size() > kMaxAttachmentBytes) {
        // Exactly 10485760 bytes still pass, one more is refused. A missing file has size 0 and
        // gets through; it is left out further down.
        failure_ = AttachmentTooLarge;
        return;
    }
    {
        QMutexLocker lock(&clientLock_);
        // Plain TCP is always upgraded with STARTTLS: the login never goes in the clear.
        client_ = new SmtpClient(settings_.host, settings_.port,
                                 settings_.ssl ? SmtpClient::ImplicitSsl : SmtpClient::StartTls);
        // A stop asked before the client existed still counts.
        if (stopRequested_)
            stopAccepted_ = client_->requestStop();
        if (abortRequested_)
            client_->abortSession();
    }
    // Usable without the lock here, because only run replaces or deletes the client; other threads
    // reach it through client_ under the lock.
    SmtpClient* client = client_;
    connect(client, &SmtpClient::progress, this, &BugreportThread::progressSlot);
    connect(client, &SmtpClient::limitStop, this, &BugreportThread::LimitStop);
    client->setUser(settings_.user);
    client->setPassword(settings_.password);
    client->setReplyTimeout(settings_.replyTimeoutMs);
    client->setConnectTimeout(settings_.connectTimeoutMs);
    client->setFinalReplyTimeout(settings_.finalReplyTimeoutMs);
    if (!settings_.caFile.isEmpty())
        client->addCaCertificates(QSslCertificate::fromPath(settings_.caFile, QSsl::Pem));

    // The message keeps only pointers to the addresses and parts below, so these locals have to
    // stay alive until the transfer is over.
    MimeMessage message(true);
    EmailAddress sender(settings_.user, QStringLiteral("bug"));
    EmailAddress support(param_.supportEmail, QStringLiteral("support"));
    message.setSender(&sender);
    message.addTo(&support);
    message.setSubject(subjectFor(param_));
    // The braces matter: with parentheses this line would declare a function.
    MimeText text{QString()};
    text.setText(param_.description);
    message.addPart(&text);
    // Takes ownership of the QFile and frees it even when the part is not added.
    MimeAttachment attachment(new QFile(param_.archivePath));
    if (QFileInfo::exists(param_.archivePath))
        message.addPart(&attachment);

    client->estimateSessionBytes(message);
    if (client->openSession()) {
        // A refused login still closes the session; result_ stays false and lastReplyCode_ stays
        // 0.
        if (client->authenticate()) {
            result_ = client->transferMessage(message);
            lastReplyCode_ = client->replyCode();
        }
        client->closeSession();
    }
    // The failure details are copied out now, because the client is deleted next.
    failure_ = result_ ? -1 : client->failure();
    connectionError_ = client->connectionErrorText();

    // Deleted under the lock, so a concurrent stop or abort finds either a live client or null.
    QMutexLocker lock(&clientLock_);
    delete client_;
    client_ = nullptr;
}

void BugreportThread::ThreadStop()
{
    // The flag is set before the lock is taken: either run sees it after making the client, or
    // this call finds the client. The reverse order could lose a request.
    stopRequested_ = true;
    QMutexLocker lock(&clientLock_);
    if (client_)
        stopAccepted_ = client_->requestStop();
}

void BugreportThread::abortSending()
{
    // An abort also counts as a stop, so failureText reports it as stopped and not as a connection
    // error.
    stopRequested_ = true;
    abortRequested_ = true;
    QMutexLocker lock(&clientLock_);
    if (client_)
        client_->abortSession();
}

void BugreportThread::Finished()
{
    emit updateResultUI(result_, param_.archivePath, param_.requester);
}

void BugreportThread::LimitStop()
{
    emit limitStop(param_.requester);
}

void BugreportThread::progressSlot(qint64 bytesHandled, qint64 bytesTotal)
{
    emit progress(bytesHandled, bytesTotal, param_.requester);
}

QString BugreportThread::failureText() const
{
    if (result_)
        return QString();
    // The shift turns bytes into the number shown: 10485760 >> 20 is 10.
    if (failure_ == AttachmentTooLarge)
        return tr("The bug report's attachment is larger than %1 MB, so the bug report was not sent.")
            .arg(kMaxAttachmentBytes >> 20);
    // Checked before the error codes, since a dropped connection may leave one of them behind.
    if (stopRequested_)
        return tr("Sending the bug report was stopped.");
    switch (failure_) {
    case SmtpClient::ConnectFailed:
        return tr("The mail server could not be reached.");
    case SmtpClient::TlsFailed:
        return tr("The mail server's certificate could not be verified.");
    case SmtpClient::EncryptionNotOffered:
        return tr("The mail server offers no encryption, so the bug report was not sent.");
    case SmtpClient::ReplyTimeout:
        return tr("The mail server did not answer in time.");
    case SmtpClient::AuthRejected:
        return tr("The mail server refused the login.");
    case SmtpClient::InsecureAuthRefused:
        return tr("The connection to the mail server is not encrypted, so the login was not sent.");
    default:
        return tr("The mail server refused the bug report.");
    }
}
