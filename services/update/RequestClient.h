#pragma once
// The Qt side of the request library: product identity, proxy and language hand-over,
// update queries on a worker thread, and the update record as QStrings.
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include "services/ServiceRecords.h"

class TPartModel;

/** The product as the request library knows it; the client reads the update name,
 *  version and language. */
using RequestIdentity = ProductIdentity;

using UpdateQueryCallback = void (*)(int mode, int result, TPartModel* receiver);

/** Result of startUpdateQuery without arguments (no request made). */
constexpr int kRequestNoArguments = -102;

/** Also hands the deployment's transport (plain HTTP allowed or not, CA file) to the library. */
void requestClientInit(RequestIdentity identity);
void requestClientCleanup();
void requestClientSetProxy(QNetworkProxy proxy);
void requestClientSetLanguage(const QString& code);
void requestClientSetUpdateProduct(const QString& name);
/** The update endpoint: "https://" (or "http://" where the deployment allows plain HTTP)
 *  + the deployment's update host + "/update-product-info/update.php". */
QString requestClientEndpoint();
/** Synchronous (nested event loop) unless both receiver and callback are given; then
 *  returns -1 at once and the callback gets the result on the worker thread. */
int startUpdateQuery(const QStringList& arguments, TPartModel* receiver = nullptr,
                     UpdateQueryCallback callback = nullptr);
QString updateWhatsNew();
QString latestVersion();
/** The download link with "lang" set to the current interface language. */
QString updateDownloadUrl();

class RegThread : public QThread
{
public:
    RegThread(int type, const QString& text, const QStringList& arguments);
    ~RegThread() override;

    void setCallback(int mode, TPartModel* receiver, UpdateQueryCallback callback);
    int result() const { return result_; }

protected:
    void run() override;

private:
    int type_;
    QString text_;
    QVector<QByteArray> arguments_;
    int result_ = -1;
    UpdateQueryCallback callback_ = nullptr;
    TPartModel* receiver_ = nullptr;
    int mode_ = 1;
};
