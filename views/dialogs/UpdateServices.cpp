#include "views/dialogs/UpdateServices.h"

#include <QCoreApplication>

#include "services/stats/QMyWeb.h"
#include "services/update/CPatchUpdate.h"
#include "services/update/RequestClient.h"
#include "services/update/UpdateCheck.h"
#include "views/dialogs/UpdateView.h"

void UpdateServiceSeam::identify(const ProductIdentity& p)
{
    requestClientInit({p.dataFolder, p.appId, p.updateName, p.version, p.language, p.brand, p.reserved});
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

void UpdateServiceSeam::firstUpdateQuery(const QStringList& productNames)
{
    startUpdateQuery(productNames);
}

void UpdateServiceSeam::cleanup()
{
    requestClientCleanup();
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
