#pragma once
// The request library's log written to a file of a throw-away folder while it lives, so a
// test can look for one record among the many a transfer writes.
#include <QFile>
#include <QTemporaryDir>

#include "services/update/RequestLog.h"

class RequestLogCapture
{
public:
    RequestLogCapture() { open_ = openRequestLog("RegApi", dir_.path().toUtf8().constData(), 5, 2, 0); }
    ~RequestLogCapture()
    {
        if (open_)
            releaseRequestLog();
    }
    RequestLogCapture(const RequestLogCapture&) = delete;
    RequestLogCapture& operator=(const RequestLogCapture&) = delete;

    bool isOpen() const { return open_; }
    QString text() const
    {
        QFile f(QString::fromStdString(datedLogFileName(dir_.path().toUtf8().constData(), "RegApi")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
    bool open_ = false;
};
