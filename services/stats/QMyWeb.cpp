/*
 * Visits one link in a web engine page and reports the end of the visit once, through
 * sglFreeWebView. Start() queues sltStart(), which either refuses the visit or loads the page
 * under a timer. LoadWebFinished() stops that timer and lets a random wait pass before
 * AccessTime() ends the visit; ConnectTimeOut() ends one that did not load in time. done_,
 * waiting_ and stopping_ keep late or repeated signals from ending it twice.
 */
#include "services/stats/QMyWeb.h"

#include "common/TextLog.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebEnginePage>

#include <unistd.h>

namespace {

bool effectiveUserIsRoot() { return geteuid() == 0; }

bool (*g_isRoot)() = effectiveUserIsRoot;

}  // namespace

QMyWeb::QMyWeb(const QString& link, int mode, QObject* parent) : QObject(parent), link_(link), mode_(mode)
{
    manager_.setProxy(QNetworkProxy::applicationProxy());
    // The page, and with it the web engine, is made only for a visit that is allowed.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QMyWeb::ConnectTimeOut);
    connect(this, &QMyWeb::sglStart, this, &QMyWeb::sltStart, Qt::QueuedConnection);
}

QMyWeb::~QMyWeb()
{
    // Set first so that finish() reports nothing from here on. The page is disconnected before
    // Stop, which can itself bring a loadFinished, and is deleted by hand because it was made
    // without a parent.
    stopping_ = true;
    delete timer_;
    timer_ = nullptr;
    if (page_) {
        page_->disconnect(this);
        page_->triggerAction(QWebEnginePage::Stop);
        delete page_;
    }
}

void QMyWeb::setTimings(int loadTimeoutMs, int minWaitMs, int maxWaitMs)
{
    loadTimeoutMs_ = loadTimeoutMs;
    minWaitMs_ = minWaitMs;
    maxWaitMs_ = qMax(minWaitMs, maxWaitMs);
}

QUrl QMyWeb::visitUrl(const QString& link, int mode)
{
    QUrl url = QUrl::fromUserInput(link);
    if (mode < Open || mode > Uninstall)
        return url;
    QUrlQuery query;
    switch (mode) {
    case Open: query.addQueryItem(QStringLiteral("open"), QString()); break;
    case FirstOpen:
        query.addQueryItem(QStringLiteral("open"), QString());
        query.addQueryItem(QStringLiteral("first"), QString());
        break;
    case Install: query.addQueryItem(QStringLiteral("install"), QString()); break;
    case Uninstall: query.addQueryItem(QStringLiteral("uninstall"), QString()); break;
    }
    // Replaces any query the link already had; FirstOpen gives "open=&first=". A mode out of range
    // has returned above with the link's own query intact.
    url.setQuery(query);
    return url;
}

QString QMyWeb::refusalFor(const QString& link)
{
    if (g_isRoot())
        return QStringLiteral("the program runs as root, where the web engine has no sandbox");
    // A link given without a scheme is read as http, and so is refused below.
    const QUrl url = QUrl::fromUserInput(link);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return QStringLiteral("the link is not an https address: ") + url.toDisplayString(QUrl::RemoveQuery);
    return QString();
}

void QMyWeb::setRootCheck(bool (*isRoot)())
{
    g_isRoot = isRoot ? isRoot : effectiveUserIsRoot;
}

void QMyWeb::Start()
{
    emit sglStart();
}

void QMyWeb::sltStart()
{
    const QString refusal = refusalFor(link_);
    if (!refusal.isEmpty()) {
        const QString record = QStringLiteral("Statistics visit skipped: ") + refusal;
        if (g_runLog)
            g_runLog->write(CTextLog::Waring, record, true);
        else
            qWarning("%s", qPrintable(record));   // the counting command runs before the log exists
        finish(QStringLiteral("Refused"));
        return;
    }
    if (!page_) {
        page_ = new QWebEnginePage();
        connect(page_, &QWebEnginePage::loadFinished, this, &QMyWeb::LoadWebFinished);
    }
    stopping_ = false;
    // Started before the load so that it covers all of it; the wait after loading is not counted.
    timer_->start(loadTimeoutMs_);
    page_->load(visitUrl(link_, mode_));
}

void QMyWeb::finish(const QString& reason)
{
    // One report per visit: the owner frees the object on it.
    if (done_ || stopping_)
        return;
    done_ = true;
    emit sglFreeWebView(reason);
}

void QMyWeb::ConnectTimeOut()
{
    if (timer_)
        timer_->stop();
    finish(QStringLiteral("ConnectTimeOut"));
}

void QMyWeb::LoadWebFinished(bool)
{
    // The load result is not looked at: a failed load also waits and ends as AccessTime. waiting_
    // keeps a second loadFinished from starting a second wait.
    if (stopping_ || done_ || waiting_)
        return;
    waiting_ = true;
    if (timer_)
        timer_->stop();
    // With 3000 and 7500 ms, steps is 4500 / 1000 + 1 = 5 and the wait is 3, 4, 5, 6 or 7 s.
    // setTimings() keeps the maximum at or above the minimum, so that bounded() gets at least 1.
    const int steps = (maxWaitMs_ - minWaitMs_) / 1000 + 1;
    const int wait = minWaitMs_ + static_cast<int>(QRandomGenerator::global()->bounded(steps)) * 1000;
    QTimer::singleShot(qMin(wait, maxWaitMs_), this, &QMyWeb::AccessTime);
}

void QMyWeb::AccessTime()
{
    finish(QStringLiteral("AccessTime"));
}

void freeVisitLater(QMyWeb* visit)
{
    // deleteLater() allows the call from a slot of the visit's own signal; the property marks a
    // visit already handed over, so a second call does nothing.
    if (visit && !visit->property("lumarisFreeing").toBool()) {
        visit->setProperty("lumarisFreeing", true);
        visit->deleteLater();
    }
}
