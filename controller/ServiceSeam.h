#pragma once
// Where the engine service object reaches the update, statistics and mail services. The
// default does nothing; the program installs the real services at start-up.
#include "controller/ServiceRecords.h"

#include <QNetworkProxy>
#include <QStringList>

class QObject;
class QThread;

class ServiceSeam
{
public:
    virtual ~ServiceSeam() = default;
    /** Hands the product identity and the proxy to the update client. */
    virtual void identify(const ProductIdentity&) {}
    virtual void setProxy(const QNetworkProxy&) {}
    /** Starts this start's statistics visit (kind 0 start, 1 first start); the loader, a
     *  child of `parent` with the signal "sglFreeWebView(const QString&)", or null. */
    virtual QObject* startStatisticsVisit(const QString& /*link*/, int /*kind*/, QObject* /*parent*/)
    {
        return nullptr;
    }
    /** The first update query of the run; its reply stays with the update client. */
    virtual void firstUpdateQuery(const QStringList& /*productNames*/) {}
    /** A mail thread for one report, not started, without parent, with the signals
     *  "updateResultUI(bool,const QString&,void*)", "progress(qint64,qint64,void*)",
     *  "limitStop(void*)" and the slot "ThreadStop()"; null when mail cannot be sent. */
    virtual QThread* createBugReportThread(const BugReportParam&, const SmtpSettings&) { return nullptr; }
    /** Releases the update client. */
    virtual void cleanup() {}
};

/** The installed services (a do-nothing one until setServiceSeam). */
ServiceSeam& serviceSeam();
/** Installs `seam` (not owned; null restores the do-nothing one). */
void setServiceSeam(ServiceSeam* seam);
