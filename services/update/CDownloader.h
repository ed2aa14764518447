#pragma once
// Fetches one file over HTTPS into a folder, through "<name>.tmp", renamed only when the
// transfer ended without error. Ends on 30 s of silence, when the whole transfer (with its
// redirects) takes longer than its deadline, or when the body grows past its cap; follows
// redirects. The peer's
// certificate is verified against the system's authorities and the deployment's CA file;
// http:// (at the start or after a redirect) only where the deployment allows plain HTTP.
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QSslCertificate>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class CDownloader : public QObject
{
    Q_OBJECT
public:
    explicit CDownloader(QObject* parent = nullptr);
    ~CDownloader() override;

    /** Empty arguments repeat the previous address or folder. signalFinished may come
     *  before this returns. */
    void download(const QString& url, const QString& folder);
    void setProxy(const QNetworkProxy& proxy) { manager_.setProxy(proxy); }
    /** Plain HTTP and the CA file from the deployment of `programDir` (the running
     *  program's folder when empty), as the constructor reads them. */
    void useDeploymentOf(const QString& programDir);
    void setTimeout(qint64 ms) { timeout_ = ms <= 15000 ? 15000 : ms; }
    qint64 timeout() const { return timeout_; }
    /** The longest the next transfers may take as a whole, redirects included (ms, at least 1). */
    void setDeadline(qint64 ms) { deadline_ = ms < 1 ? 1 : ms; }
    qint64 deadline() const { return deadline_; }
    /** The most body bytes the next transfers may bring; a larger one fails. */
    void setMaxBytes(qint64 bytes) { maxBytes_ = bytes < 0 ? 0 : bytes; }
    qint64 maxBytes() const { return maxBytes_; }
    void abort() { slotTimeOut(); }
    bool hasError() const { return error_; }
    QStringList downloadedFiles() const { return downloadedFiles_; }

    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kDefaultDeadlineMs = 30000;
    static constexpr qint64 kDefaultMaxBytes = 1 << 20;

signals:
    void signalProgress(qint64 bytesRead, qint64 totalBytes);
    void signalFinished();

private slots:
    void slotHttpFinished();
    void slotReadyRead();
    void slotTimeOut();
    void slotDeadline();

private:
    void startRequest(const QUrl& url);
    bool openTempFile();
    bool isAllowedScheme(const QUrl& url) const;
    bool takeBody();
    void refuse(const char* reason);
    void failNow();
    QString finalPath() const { return folder_ + fileName_; }
    QString tempPath() const { return finalPath() + tempSuffix_; }

    QUrl url_;
    QNetworkAccessManager manager_;
    QNetworkReply* reply_ = nullptr;
    QFile* file_ = nullptr;
    QString folder_;
    QString fileName_;
    QString tempSuffix_ = QStringLiteral(".tmp");
    QStringList downloadedFiles_;
    bool error_ = false;
    qint64 timeout_ = 30000;
    QTimer* timer_ = nullptr;
    QTimer* deadlineTimer_ = nullptr;
    qint64 deadline_ = kDefaultDeadlineMs;
    qint64 maxBytes_ = kDefaultMaxBytes;
    qint64 received_ = 0;
    int redirects_ = 0;
    bool plainHttp_ = false;
    QList<QSslCertificate> caCertificates_;
};
