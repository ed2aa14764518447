#include "services/update/UpdateCheck.h"

#include "config/ApplicationData.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "services/update/RegApi.h"
#include "services/update/RequestClient.h"

QString requestResultText(int code)
{
    auto withCode = [code](const QString& text) { return QStringLiteral("%1 (%2)").arg(text).arg(code); };
    switch (code) {
    case kRegNoProduct: return QObject::tr("Update:failed to find product record.");
    case kRegUpdateAvailable: return QObject::tr("Updateable");
    case kRegUpToDate: return QObject::tr("Update:you are using the newest version.");
    case kRegBadXml: return withCode(QObject::tr("Update:xml data error."));
    case kRegTimeout: return QObject::tr("Time out in requesting background data. (-100)");
    default: break;
    }
    if (code >= -7 && code <= -2)
        return withCode(QObject::tr("Internal data error."));
    if (code == kRegCannotConnect)
        return withCode(QObject::tr("Program can't connect to the Internet. You could modify the Proxy settings in \"Settings - Connection\"."));
    return withCode(QObject::tr("Other errors. Please contact our Customer Service Center."));
}

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent)
{
    running_ = [] { return editionVersion(); };
    skipped_ = [] { return g_config ? g_config->skipVersion() : QString(); };
    arguments_ = [] { return g_appData ? g_appData->productNames.keys() : QStringList(); };
    applyProxy_ = [] { requestClientSetProxy(systemProxy()); };
}

UpdateCheck::~UpdateCheck() { stop(); }

void UpdateCheck::stop()
{
    RegThread* query = query_;
    if (!query)
        return;
    query_ = nullptr;
    disconnect(query, nullptr, this, nullptr);
    // A cancel reaches a request that runs; one that had not begun yet is cancelled when it
    // does, so the cancel is repeated until the thread has ended.
    requestClientCleanup();
    while (!query->wait(100))
        requestClientCleanup();
    delete query;
    running__ = false;
}

void UpdateCheck::checkForUpdate(int mode)
{
    if (mode == 1) {
        showKnownUpdate();
        return;
    }
    if (view_)
        view_->setPage(UpdatePageSink::Checking);
    // One query at a time: a second request waits for the running one's answer.
    if (running__)
        return;
    running__ = true;
    if (applyProxy_)
        applyProxy_();
    auto* thread = new RegThread(2, QStringLiteral("0"), arguments_ ? arguments_() : QStringList());
    query_ = thread;
    // finished() comes from the worker; the receiver lives here, so the call is queued.
    QPointer<RegThread> alive(thread);
    connect(thread, &QThread::finished, this, [this, alive]() {
        if (!alive)
            return;   // stop() ended it
        RegThread* thread = alive;
        const int result = thread->result();
        if (query_ == thread)
            query_ = nullptr;
        thread->deleteLater();
        running__ = false;
        onUpdateQueryFinished(1, result);
        emit queryFinished(result);
    });
    thread->start(QThread::InheritPriority);
}

void UpdateCheck::showKnownUpdate()
{
    if (!view_)
        return;
    const QString latest = latestVersion();
    if (compareVersions(latest, running_()) > 0 && latest != skipped_()) {
        view_->setNewestVersion(latest);
        view_->setPage(UpdatePageSink::UpdateAvailable);
    }
    // No query runs for a known answer, so the view is not left busy.
    view_->setState(0);
}

void UpdateCheck::onUpdateQueryFinished(int mode, int result)
{
    if (mode != 1 || !view_)
        return;
    view_->setState(0);
    const QString latest = latestVersion();
    if (result != kRegUpdateAvailable && result != kRegUpToDate) {
        view_->setMessage(requestResultText(result));
        view_->setPage(UpdatePageSink::Failed);
        return;
    }
    if (compareVersions(latest, running_()) <= 0 || latest == skipped_()) {
        view_->setMessage(requestResultText(kRegUpToDate));
        view_->setPage(UpdatePageSink::Newest);
        return;
    }
    view_->setNewestVersion(latest);
    view_->setPage(UpdatePageSink::UpdateAvailable);
}
