#pragma once
// The update check behind the update view: runs a query on request, shows the answer
// of the start-up query, and turns a result into one of the view's four pages.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

/** What the update check needs of the update view. */
class UpdatePageSink
{
public:
    virtual ~UpdatePageSink() = default;
    enum Page { Checking = 0, UpdateAvailable = 1, Newest = 2, Failed = 3 };
    virtual void setPage(int page) = 0;
    virtual void setMessage(const QString& text) = 0;
    virtual void setNewestVersion(const QString& version) = 0;
    virtual void setState(int busy) = 0;
    virtual int state() const = 0;
};

/** The text shown for a query result. */
QString requestResultText(int code);

class RegThread;

class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    void setView(UpdatePageSink* view) { view_ = view; }
    UpdatePageSink* view() const { return view_; }
    /** Sources of the running and the skipped version and of the query arguments
     *  (defaults: the edition's version, MyConfig's SkipVersion, the product keys). */
    void setRunningVersion(std::function<QString()> f) { running_ = std::move(f); }
    void setSkippedVersion(std::function<QString()> f) { skipped_ = std::move(f); }
    void setArguments(std::function<QStringList()> f) { arguments_ = std::move(f); }
    void setProxySource(std::function<void()> f) { applyProxy_ = std::move(f); }

    /** Mode 0: a new query, shown when it ends; mode 1: the start-up query's answer. */
    void checkForUpdate(int mode);
    void showKnownUpdate();
    /** Applies a finished query's result to the view (GUI thread). */
    void onUpdateQueryFinished(int mode, int result);
    bool isRunning() const { return running__; }
    /** Cancels a running query and waits for its thread; its result is dropped. The view is
     *  not touched: this runs at close, when the view may be gone. */
    void stop();

signals:
    void queryFinished(int result);

private:
    UpdatePageSink* view_ = nullptr;
    std::function<QString()> running_, skipped_;
    std::function<QStringList()> arguments_;
    std::function<void()> applyProxy_;
    bool running__ = false;
    QPointer<RegThread> query_;
};
