#include "controller/OpenHandleThread.h"

#include "controller/WorkFolders.h"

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
    const QString key = photoKey(path);
    SharedHandle handle = EngineHandle::open(path);
    OpenHandleMap::instance().replace(key, handle);
    emit SglOpenFinish(handle, key, num);
}
