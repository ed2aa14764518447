#pragma once
// Sends one bug report as a mail, away from the GUI thread.
#include <QMutex>
#include <atomic>
#include <QThread>

#include "services/mail/BugReportParam.h"
#include "services/mail/SmtpClient.h"

class BugreportThread : public QThread
{
    Q_OBJECT
public:
    BugreportThread(const BugReportParam& param, const SmtpSettings& settings, QObject* parent = nullptr);
    ~BugreportThread() override;

    void setParam(const BugReportParam& param) { param_ = param; }
    int lastReplyCode() const { return lastReplyCode_; }
    bool isStopRequested() const { return stopRequested_; }
    bool result() const { return result_; }
    /** Why the report failed (an SmtpClient::SmtpError or AttachmentTooLarge), -1 when it did not. */
    int failure() const { return failure_; }
    /** The mail is built in memory several times over: a larger attachment is refused. */
    static constexpr qint64 kMaxAttachmentBytes = 10 << 20;
    static constexpr int AttachmentTooLarge = 100;
    /** A sentence for the user on why the report failed; empty after success. */
    QString failureText() const;

    /** Any thread, in every phase: drops the relay's connection so that run ends within a
     *  moment (when the program closes with a report in flight). */
    void abortSending();

    /** The subject line of a report. */
    static QString subjectFor(const BugReportParam& param);

signals:
    void updateResultUI(bool bResult, const QString& strPath, void* Operator);
    void progress(qint64 bytesHandled, qint64 bytesTotal, void* Operator);
    void limitStop(void* Operator);

public slots:
    void ThreadStop();
    void Finished();
    void SmtpError(SmtpClient::SmtpError) {}
    void LimitStop();
    void progressSlot(qint64 bytesHandled, qint64 bytesTotal);

protected:
    void run() override;

private:
    BugReportParam param_;
    SmtpSettings settings_;
    bool result_ = false;
    bool stopAccepted_ = false;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> abortRequested_{false};
    SmtpClient* client_ = nullptr;
    QMutex clientLock_;
    int lastReplyCode_ = 0;
    int failure_ = -1;
    QString connectionError_;
};
