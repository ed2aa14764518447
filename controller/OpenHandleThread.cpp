#include "controller/OpenHandleThread.h"

#include "controller/WorkFolders.h"
#include "controller/engine/EngineSession.h"

OpenHandleThread::OpenHandleThread(int serial, QObject* parent, const QString& sourcePath)
    : QThread(parent), path(sourcePath), num(serial)
{
    static const int registered = qRegisterMetaType<SharedHandle>("SharedHandle");
    Q_UNUSED(registered);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

OpenHandleThread::~OpenHandleThread() = default;

void OpenHandleThread::run()
{
    // The open itself is the session's, one at a time with the workers' own.
    const std::atomic<bool> run{true};
    emit SglOpenFinish(EngineSession::instance().openPhoto(path, run), photoKey(path), num);
}
