#include "views/dialogs/UpdateServices.h"

#include <QCoreApplication>
#include <QThread>

#include "services/stats/QMyWeb.h"
#include "services/update/CPatchUpdate.h"
#include "services/update/RequestClient.h"
#include "services/update/UpdateCheck.h"
#include "views/dialogs/UpdateView.h"

void UpdateServiceSeam::identify(const ProductIdentity& p)
{
    requestClientInit(p);
}

void UpdateServiceSeam::setProxy(const QNetworkProxy& proxy)
{
    requestClientSetProxy(proxy);
}

QObject* UpdateServiceSeam::startStatisticsVisit(const QString& link, int kind, QObject* parent)
{
    if (link.isEmpty())
        return nullptr;
    // The owner frees the visit on its first report (with deleteLater, never inside it).
    auto* visit = new QMyWeb(link, kind, parent);
    visit->Start();
    return visit;
}

void UpdateServiceSeam::firstUpdateQuery(const QStringList& productNames, QObject* context,
                                         std::function<void(int)> done)
{
    // On a thread of its own: the start never waits for the update service.
    endFirstQuery();
    auto* thread = new RegThread(2, QStringLiteral("0"), productNames);
    m_firstQuery = thread;
    QPointer<RegThread> query(thread);
    QObject::connect(thread, &QThread::finished, context ? context : thread, [this, query, done] {
        if (!query)
            return;   // cleanup ended it
        const int result = query->result();
        if (m_firstQuery == query)
            m_firstQuery = nullptr;
        query->deleteLater();
        if (done)
            done(result);
    });
    thread->start(QThread::InheritPriority);
}

void UpdateServiceSeam::cleanup()
{
    endFirstQuery();
    updateCheck().stop();   // a check started from the update dialog
    requestClientCleanup();
}

void UpdateServiceSeam::endFirstQuery()
{
    if (!m_firstQuery)
        return;
    // A cancel reaches a request that runs; one that had not begun yet is cancelled when it
    // does, so the cancel is repeated until the thread has ended.
    RegThread* query = m_firstQuery;
    m_firstQuery = nullptr;
    requestClientCleanup();
    while (!query->wait(100))
        requestClientCleanup();
    delete query;
}

void installUpdateServices()
{
    static UpdateServiceSeam seam;
    setServiceSeam(&seam);
}

UpdateCheck& updateCheck()
{
    static UpdateCheck* check = new UpdateCheck(QCoreApplication::instance());
    return *check;
}

void attachUpdateView(MyUpdateView* view)
{
    updateCheck().setView(view);
    if (view)
        view->setRetryHandler([] { updateCheck().checkForUpdate(0); });
}

CPatchUpdate* runPatchCheck()
{
    return patchcheck::runCheck(QCoreApplication::arguments(), patchcheck::currentParameters());
}
