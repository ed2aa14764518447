#pragma once
// Where the engine service object reaches the update and statistics services. The
// default does nothing; the program installs the real services at start-up.
#include "services/ServiceRecords.h"

#include <QNetworkProxy>
#include <QStringList>

#include <functional>

class QObject;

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
    /** Starts the first update query of the run and returns at once; its reply stays with
     *  the update client. `done` gets the query's result on `context`'s thread, unless
     *  `context` or the query (through cleanup) is gone first. */
    virtual void firstUpdateQuery(const QStringList& /*productNames*/, QObject* /*context*/,
                                  std::function<void(int result)> /*done*/)
    {
    }
    /** Releases the update client; a query still running is cancelled and waited for. */
    virtual void cleanup() {}
};

/** The installed services (a do-nothing one until setServiceSeam). */
ServiceSeam& serviceSeam();
/** Installs `seam` (not owned; null restores the do-nothing one). */
void setServiceSeam(ServiceSeam* seam);
