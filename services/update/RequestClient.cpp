// RegThread, the update query on its worker thread, and the Qt side of the request library.
#include "services/update/RequestClient.h"

#include <QEventLoop>
#include <QMutex>
#include <QUrl>
#include <QUrlQuery>
#include <vector>

#include "common/TextLog.h"
#include "config/Deployment.h"
#include "services/update/RegApi.h"
#include "services/update/RequestLog.h"

namespace {

struct ClientState
{
    // Guards the two fields below. It is released before any call into the request library, which
    // has locks of its own.
    QMutex lock;
    RequestIdentity identity;
    QString language;   // the language of the next query and of the download link
};

ClientState& client()
{
    static ClientState s;
    return s;
}

// The temporary lives until the end of the calling expression, long enough for the Reg setters to
// copy its text.
QByteArray local8(const QString& s) { return s.toLocal8Bit(); }

}  // namespace

QString requestClientEndpoint()
{
    return deployment::updateBaseUrl() + QLatin1String("/update-product-info/update.php");
}

void requestClientInit(RequestIdentity identity)
{
    {
        QMutexLocker g(&client().lock);
        client().identity = identity;
        client().language = identity.language;
    }
    const bool plainHttp = deployment::updatePlainHttp();
    if (plainHttp) {
        const char* text = "Update road over plain HTTP: the deployment sets PlainHttp";
        logWarning("RequestClient.cpp", "requestClientInit", __LINE__, "%s", text);
        if (g_runLog)
            g_runLog->write(CTextLog::Waring, text);
    }
    RegSetTransport(plainHttp ? 1 : 0, local8(deployment::updateCaFile()).constData());
    RegSetEndpoint(local8(requestClientEndpoint()).constData());
    RegSetConfig(local8(identity.version).constData(), local8(identity.language).constData());
    RegSetUpdateProduct(local8(identity.updateName).constData());
}

void requestClientCleanup()
{
    RegCleanup();
}

void requestClientSetProxy(QNetworkProxy proxy)
{
    // Qt's type number goes through unchanged. DefaultProxy, 0, is not a kind the library knows,
    // so it means a direct connection.
    RegSetProxy(static_cast<int>(proxy.type()), local8(proxy.hostName()).constData(), proxy.port(),
                local8(proxy.user()).constData(), local8(proxy.password()).constData());
}

// Two copies are kept in step: the library's goes into the next query, the one here into the
// download link.
void requestClientSetLanguage(const QString& code)
{
    {
        QMutexLocker g(&client().lock);
        client().language = code;   // the download link follows the interface language
    }
    RegSetLanguage(local8(code).constData());
}

void requestClientSetUpdateProduct(const QString& name)
{
    RegSetUpdateProduct(local8(name).constData());
}

// With a receiver and a callback the query runs on its own, and -1 only tells that it was started,
// not kRegCannotConnect. Otherwise the call waits and returns the result.
int startUpdateQuery(const QStringList& arguments, TPartModel* receiver, UpdateQueryCallback callback)
{
    auto* thread = new RegThread(2, QStringLiteral("0"), arguments);
    if (receiver && callback) {
        thread->setCallback(1, receiver, callback);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::InheritPriority);
        return -1;
    }
    // The caller's events go on while it waits. The signal comes from another thread and is
    // queued, so one sent just before exec() still ends the loop.
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start(QThread::InheritPriority);
    if (!thread->isFinished())
        loop.exec(QEventLoop::AllEvents);
    // finished is emitted shortly before the thread really ends, so it is waited for before the
    // delete.
    thread->wait();
    const int result = thread->result();
    delete thread;
    return result;
}

QString updateWhatsNew()
{
    return QString::fromLocal8Bit(RegUpdateInfo(0)).trimmed();
}

QString latestVersion()
{
    return QString::fromLocal8Bit(RegUpdateInfo(1)).trimmed();
}

QString updateDownloadUrl()
{
    const QString link = QString::fromLocal8Bit(RegUpdateInfo(2)).trimmed();
    // Otherwise an empty link would become a bare query with only the language.
    if (link.isEmpty())
        return link;
    QUrl url(link, QUrl::TolerantMode);
    QUrlQuery query(url);
    QString language;
    {
        QMutexLocker g(&client().lock);
        language = client().language;
    }
    // Removed first, so just one stays: "?product=ABC" becomes "?product=ABC&lang=en" for "en".
    query.removeAllQueryItems(QStringLiteral("lang"));
    query.addQueryItem(QStringLiteral("lang"), language);
    url.setQuery(query);
    return url.toString();
}

RegThread::RegThread(int type, const QString& text, const QStringList& arguments)
    : type_(type), text_(text.trimmed())
{
    for (const QString& a : arguments)
        arguments_.append(local8(a));
}

RegThread::~RegThread()
{
    // Destroying a running QThread aborts the program, and run() still uses the members.
    wait();
}

// Call it before start(), as run() reads these fields without a lock.
void RegThread::setCallback(int mode, TPartModel* receiver, UpdateQueryCallback callback)
{
    mode_ = mode;
    receiver_ = receiver;
    callback_ = callback;
}

void RegThread::run()
{
    if (arguments_.isEmpty()) {
        result_ = kRequestNoArguments;
    } else {
        std::vector<char*> argv;
        // These point into arguments_, which the thread owns, so they hold for the whole blocking
        // request.
        for (QByteArray& a : arguments_)
            argv.push_back(a.data());
        const QByteArray text = local8(text_);
        result_ = RegRequest(type_, text.constData(), argv.data(), static_cast<int>(argv.size()));
    }
    // Runs on the worker thread, before finished is emitted, so it must not touch widgets
    // directly.
    if (callback_ && receiver_)
        callback_(mode_, result_, receiver_);
}
