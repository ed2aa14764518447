#pragma once
// The controller's engine service object: starts the engine and the outside services at
// start-up, lists the formats the engine reads, writes engine thumbnails and sends bug
// reports with the packed logs.
#include "services/mail/BugReportParam.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class Controller;
class IBugReportView;
class BugreportThread;

class TPartModel : public QObject
{
    Q_OBJECT
public:
    /** Starts the engine (setupEngine), identifies the product to the update client, starts
     *  the statistics visit and runs the first update query, all through serviceSeam().
     *  The argument is not used: whoever makes the object deletes it, at exit before the
     *  services it calls (the controller does so for the one it makes). */
    explicit TPartModel(QObject* unused = nullptr);
    ~TPartModel() override;

    /** Mail settings and Vexel_init with the engine's folders under the program folder. */
    void setupEngine();
    /** Whether Vexel_init succeeded. */
    bool engineStarted() const { return started; }
    /** Whether the start-up update query has answered (SglFirstUpdateQueryDone). */
    bool firstUpdateQueryDone() const { return firstQueryDone; }

    void setUpdateView(QObject* view) { updateView = view; }
    QObject* updateViewObject() const { return updateView; }
    void setBugReportView(IBugReportView* view) { reportView = view; }
    /** Keeps `view` and makes it the registered dialog (BugReportViewLink::bind). */
    void adoptBugReportView(std::unique_ptr<IBugReportView> view);
    void setController(Controller* controller) { owner = controller; }

    /** The engine's file patterns ("*.bmp", ...), in its order, duplicates included. */
    QStringList supportedFormats() const;

    /** The thumbnail file of a source photo in picFolder(): its base name, a tag of its
     *  full path (photos of one file name from two folders get two files) and ".bmp". */
    static QString thumbnailPath(const QString& sourcePath);
    /** Writes the engine thumbnail of the photo. Returns: the packed size, width in the low
     *  and height in the high 32 bits; width 1000000 and height 0 when the engine can make
     *  no thumbnail or the file cannot be written. Any thread. */
    quint64 probeThumbnail(const QString& sourcePath) const;
    /** Writes the engine thumbnail. Returns: its path, or empty text when there is no
     *  picture or the file cannot be written. Any thread. */
    QString makeThumbnail(const QString& sourcePath) const;

    /** Checks the view's report, packs the logs and starts the mail thread. */
    void sendBugReport(IBugReportView* sender);
    /** Packs the logs. Returns: the archive path, or empty text when packing failed. */
    QString packBugReport(const QString& attachmentPath);
    void stopBugReport(IBugReportView* sender);
    /** The archiver program of packBugReport (default "7z"). */
    void setArchiver(const QString& program) { archiver = program; }
    bool isSendingBugReport() const { return mailThread != nullptr; }
    const SmtpSettings& mailSettings() const { return smtp; }

signals:
    void SglStopBugReport();
    /** A message for the user (an information box): title and text, translated. */
    void SglMessage(const QString& title, const QString& text);
    /** The start-up update query has ended with this request result; the start goes on
     *  without waiting for it. */
    void SglFirstUpdateQueryDone(int result);

public slots:
    void SltFreeWebView(const QString& reason);
    void SltUpdateSendResultFun(bool bResult, const QString& strPath, void* Operator);
    void SltLimitStop(void* Operator);
    void SltProgress(qint64 bytesHandled, qint64 bytesTotal, void* Operator);

private:
    QObject* updateView = nullptr;
    QObject* statisticsLoader = nullptr;
    IBugReportView* reportView = nullptr;
    std::unique_ptr<IBugReportView> ownedView;
    Controller* owner = nullptr;
    BugReportParam reportParam;
    SmtpSettings smtp;
    BugreportThread* mailThread = nullptr;
    bool stopRequested = false;
    bool started = false;
    bool firstQueryDone = false;
    QString archiver = QStringLiteral("7z");
};
