#pragma once
// The request library's log and the application log written to files of a throw-away
// folder while it lives, so a test can look for one record among the many a transfer writes.
#include <QFile>
#include <QTemporaryDir>

#include "common/TextLog.h"
#include "services/update/RequestLog.h"

class RequestLogCapture
{
public:
    RequestLogCapture()
    {
        open_ = openRequestLog("RegApi", dir_.path().toUtf8().constData(), 5, 2, 0);
        previous_ = g_runLog;
        runLog_ = new CTextLog(dir_.filePath("run.log"));
        g_runLog = runLog_;
    }
    ~RequestLogCapture()
    {
        g_runLog = previous_;
        delete runLog_;
        if (open_)
            releaseRequestLog();
    }
    RequestLogCapture(const RequestLogCapture&) = delete;
    RequestLogCapture& operator=(const RequestLogCapture&) = delete;

    bool isOpen() const { return open_; }
    /** The request log's text. */
    QString text() const { return read(QString::fromStdString(datedLogFileName(dir_.path().toUtf8().constData(), "RegApi"))); }
    /** The application log's text. */
    QString runLog() const { return read(dir_.filePath("run.log")); }

private:
    static QString read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir_;
    bool open_ = false;
    CTextLog* previous_ = nullptr;
    CTextLog* runLog_ = nullptr;
};
