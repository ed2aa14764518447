#pragma once
// Counts one usage event by loading the statistics page in a hidden web page. Tells
// its owner once, by sglFreeWebView, that the visit is over; the owner frees it later.
// Only https pages are visited, and none while the program runs as root: the web
// engine's sandbox does not run as root, and a remote page never loads without it.
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QWebEnginePage;

class QMyWeb : public QObject
{
    Q_OBJECT
public:
    enum Mode { Open = 0, FirstOpen = 1, Install = 2, Uninstall = 3 };

    QMyWeb(const QString& link, int mode, QObject* parent = nullptr);
    ~QMyWeb() override;

    void Start();
    void setUrl(const QString& link) { link_ = link; }
    void setMode(int mode) { mode_ = mode; }
    void setProxy(const QNetworkProxy& proxy) { manager_.setProxy(proxy); }
    /** The load time-out (30000 ms) and the wait after a load (2000 to 6000 ms). */
    void setTimings(int loadTimeoutMs, int minWaitMs, int maxWaitMs);
    /** The address a visit loads: the link with the event's query in place of its own. */
    static QUrl visitUrl(const QString& link, int mode);
    /** Why a visit of `link` is not made (for the log); empty when it may be made. */
    static QString refusalFor(const QString& link);
    /** Replaces the test for running as root (geteuid() == 0); null restores it. */
    static void setRootCheck(bool (*isRoot)());

signals:
    /** `str`: "AccessTime", "ConnectTimeOut", or "Refused" when no visit was made. */
    void sglFreeWebView(const QString& str);
    void sglStart();

public slots:
    void sltStart();
    void ConnectTimeOut();
    void AccessTime();
    void LoadWebFinished(bool ok);

private:
    void finish(const QString& reason);

    QWebEnginePage* page_ = nullptr;
    QTimer* timer_ = nullptr;
    QString link_;
    int mode_;
    bool stopping_ = false;
    bool done_ = false;
    bool waiting_ = false;
    int loadTimeoutMs_ = 30000, minWaitMs_ = 2000, maxWaitMs_ = 6000;
    QNetworkAccessManager manager_;
};

/** Deletes a finished visit on the next turn of the event loop (never inside its own
 *  signal) and only once, however often the visit reports. */
void freeVisitLater(QMyWeb* visit);
