/*
 * Runs one transfer at a time as a chain of Qt signals. download() opens the temporary file and
 * calls startRequest(), readyRead feeds takeBody(), and slotHttpFinished() either starts the next
 * hop or settles the result. Silence, deadline and size all end a running request by aborting its
 * reply, so cleanup and signalFinished stay in slotHttpFinished(); failNow() does that work where
 * no request is running. reply_ and file_ are shared by these steps and are null between
 * transfers.
 */
#include "services/update/CDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

#include <climits>

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/Deployment.h"
#include "services/update/RequestLog.h"

namespace {

// A name from the address must stay a plain file name inside the target folder.
bool isSafeFileName(const QString& name)
{
    // An address ending in a slash gives an empty name and is refused. The test for two dots is a
    // plain search, so a name like a..b is refused too.
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

const char* const kSource = "CDownloader.cpp";

// The address without its query: enough to tell what was fetched, nothing a query may carry.
QByteArray shown(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toUtf8();
}

// Called from the reply's own finished signal, where deleting it at once would be unsafe. The
// reply is also the timer's context, so nothing fires if it is destroyed sooner.
void releaseLater(QNetworkReply* reply)
{
    if (reply)
        QTimer::singleShot(10000, reply, &QObject::deleteLater);
}

}  // namespace

CDownloader::CDownloader(QObject* parent) : QObject(parent)
{
    useDeploymentOf(QString());
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &CDownloader::slotTimeOut);
    deadlineTimer_ = new QTimer(this);
    deadlineTimer_->setSingleShot(true);
    connect(deadlineTimer_, &QTimer::timeout, this, &CDownloader::slotDeadline);
}

void CDownloader::useDeploymentOf(const QString& programDir)
{
    plainHttp_ = deployment::updatePlainHttp(programDir);
    // Starts again from the system's list, so a second call for another folder does not keep the
    // CA file of the first.
    caCertificates_ = QSslConfiguration::systemCaCertificates();
    const QString caFile = deployment::updateCaFile(programDir);
    if (!caFile.isEmpty())
        caCertificates_ += QSslCertificate::fromPath(caFile, QSsl::Pem);
}

CDownloader::~CDownloader()
{
    if (file_) {
        file_->flush();
        file_->close();
        delete file_;
    }
    if (reply_) {
        // Disconnected before the abort: its finished signal would otherwise reach
        // slotHttpFinished() while file_ points to a deleted object.
        reply_->disconnect(this);
        reply_->abort();
    }
}

void CDownloader::failNow()
{
    deadlineTimer_->stop();
    error_ = true;
    delete file_;
    file_ = nullptr;
    emit signalFinished();
}

bool CDownloader::openTempFile()
{
    // The decoded path turns %2F into a slash before the last part is taken, so a%2Fb.xml is
    // stored as b.xml. The query is no part of the name.
    fileName_ = QFileInfo(url_.path(QUrl::FullyDecoded)).fileName();
    if (!isSafeFileName(fileName_) || !isAllowedScheme(url_))
        return false;
    removePath(tempPath());
    delete file_;
    file_ = new QFile(tempPath());
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        delete file_;
        file_ = nullptr;
        return false;
    }
    return true;
}

void CDownloader::download(const QString& url, const QString& folder)
{
    if (!folder.isEmpty()) {
        folder_ = QDir::toNativeSeparators(folder);
        // finalPath() joins folder and name without adding a separator.
        if (!folder_.endsWith(QDir::separator()))
            folder_ += QDir::separator();
        if (!makePath(folder_)) {
            failNow();
            return;
        }
    }
    if (!url.isEmpty())
        url_ = QUrl(url, QUrl::TolerantMode);
    redirects_ = 0;
    if (!openTempFile()) {
        failNow();
        return;
    }
    // One clock for the whole transfer: a server that sends a byte now and then never
    // lets the inactivity time-out end it.
    deadlineTimer_->start(static_cast<int>(qMin<qint64>(deadline_, INT_MAX)));
    startRequest(url_);
}

bool CDownloader::isAllowedScheme(const QUrl& url) const
{
    const QString s = url.scheme().toLower();
    if (s == QLatin1String("https"))
        return true;
    const bool allowed = s == QLatin1String("http") && plainHttp_;
    // Kept in a variable because both logs take a pointer into it. It is passed through "%s" since
    // an address may hold percent signs.
    const QByteArray text = (allowed ? "Download over plain HTTP, as the deployment allows: "
                                     : "Download refused, not https: ") + shown(url);
    if (allowed)
        logWarning(kSource, "CDownloader::download", __LINE__, "%s", text.constData());
    else
        logError(kSource, "CDownloader::download", __LINE__, "%s", text.constData());
    if (g_runLog)
        g_runLog->write(allowed ? CTextLog::Waring : CTextLog::Error, text.constData());
    return allowed;
}

void CDownloader::startRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);   // never relaxed
    tls.setCaCertificates(caCertificates_);
    request.setSslConfiguration(tls);
    request.setRawHeader("User-Agent",
                         QByteArray("Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/534.34 (KHTML, like Gecko) "
                                    "QZV Safari/534.34"));
    // Qt must not follow redirects itself: slotHttpFinished() does, so that each hop passes
    // isAllowedScheme() and is counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    reply_ = manager_.get(request);
    // The cap applies to each response alone; the body of a redirect does not count towards the
    // next one.
    received_ = 0;
    reply_->setReadBufferSize(64 * 1024);   // what is not read yet stays with the server
    timer_->start(static_cast<int>(timeout_));
    connect(reply_, &QNetworkReply::finished, this, &CDownloader::slotHttpFinished);
    connect(reply_, &QIODevice::readyRead, this, &CDownloader::slotReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &CDownloader::signalProgress);
    // A stated length over the cap ends the transfer before the body is read. Without a usable
    // length the count in takeBody() decides.
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        bool known = false;
        const qint64 stated = reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known) : 0;
        if (known && stated > maxBytes_)
            refuse("Download refused, larger than it may be: ");
    });
    // Never ignored: the reply then ends with its error. Only the reason is recorded.
    connect(reply_, &QNetworkReply::sslErrors, this, [url](const QList<QSslError>& errors) {
        QStringList reasons;
        for (const QSslError& e : errors)
            reasons << e.errorString();
        const QByteArray text = "Download refused, certificate not trusted: " + shown(url) + " (" +
                                reasons.join(QLatin1String("; ")).toUtf8() + ")";
        logError(kSource, "CDownloader::startRequest", __LINE__, "%s", text.constData());
        if (g_runLog)
            g_runLog->write(CTextLog::Error, text.constData());
    });
}

void CDownloader::refuse(const char* reason)
{
    const QByteArray text = reason + shown(url_);
    logError(kSource, "CDownloader::download", __LINE__, "%s", text.constData());
    if (g_runLog)
        g_runLog->write(CTextLog::Error, text.constData());
    slotTimeOut();
}

bool CDownloader::takeBody()
{
    // True means only that nothing was refused, not that something was read.
    if (!reply_ || !file_ || !reply_->isOpen())
        return true;
    // Never more than one byte past the cap is read: that byte already says "too large".
    const QByteArray data = reply_->read(qMin(maxBytes_ - received_ + 1, qMax<qint64>(reply_->bytesAvailable(), 1)));
    received_ += data.size();
    // With a cap of 1048576, 1048000 bytes received and 5000 waiting, 577 are read; the count
    // becomes 1048577 and the reply is refused. The abort may already have run slotHttpFinished()
    // and deleted file_, so nothing may touch it afterwards.
    if (received_ > maxBytes_) {
        refuse("Download refused, larger than it may be: ");
        return false;
    }
    file_->write(data);
    return true;
}

void CDownloader::slotReadyRead()
{
    // After a refusal the timer stays stopped, as the transfer has ended.
    if (takeBody())
        timer_->start(static_cast<int>(timeout_));
}

void CDownloader::slotTimeOut()
{
    timer_->stop();
    if (reply_)
        reply_->abort();   // finishes the reply with its cancellation error
}

void CDownloader::slotDeadline()
{
    if (reply_)
        refuse("Download ended, it took longer than it may: ");
}

void CDownloader::slotHttpFinished()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    timer_->stop();
    // HTTP statuses such as 404 count as errors here too, so an error page never gets the final
    // name.
    bool failed = reply->error() != QNetworkReply::NoError;
    if (file_) {
        // What is left may be more than the cap allows; reading it refuses the reply.
        while (!failed && reply->isOpen() && reply->bytesAvailable() > 0 && reply_ == reply)
            failed = !takeBody();
        file_->flush();
        // Closed before any rename or removal, which Windows may deny for an open file.
        file_->close();
    }
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);

    // The fifth redirect is still followed, the sixth fails. The deadline timer runs on across
    // hops.
    if (!failed && target.isValid()) {
        const QUrl next = url_.resolved(target.toUrl());
        delete file_;
        file_ = nullptr;
        // Must come before openTempFile(), which takes fileName_ from the new address; the old
        // temporary path could not be built after that.
        removePath(tempPath());
        releaseLater(reply);
        reply_ = nullptr;
        url_ = next;
        // Only web addresses, and only so many hops.
        if (++redirects_ > kMaxRedirects || !openTempFile()) {
            failNow();
            return;
        }
        startRequest(url_);
        return;
    }

    if (failed) {
        error_ = true;
        removePath(tempPath());
    } else {
        // QFile::rename does not overwrite, so an earlier file of that name has to go first.
        removePath(finalPath());
        if (QFile::rename(tempPath(), finalPath())) {
            error_ = false;
            // The list grows over all transfers of this object; CPatchUpdate::fetch() compares its
            // size before and after to detect a new file.
            downloadedFiles_.append(finalPath());
        } else {
            error_ = true;   // no file under the final name: not a success
            removePath(tempPath());
        }
    }
    deadlineTimer_->stop();
    releaseLater(reply);
    reply_ = nullptr;
    delete file_;
    file_ = nullptr;
    // Emitted last, with the members already reset, so a connected slot can read the result or
    // call download() again.
    emit signalFinished();
}
