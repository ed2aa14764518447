/*
 * Opens engine handles and keeps them in one process-wide map behind a mutex. Look-ups copy the
 * shared pointer under the lock, so a result stays usable after its entry is dropped. Entries on
 * their way out are moved into a local first.
 */
#include "controller/OpenHandleMap.h"

#include <QVector>
#include <utility>

EngineHandle::~EngineHandle()
{
    if (raw)
        Vexel_close_handle(raw);
}

SharedHandle EngineHandle::open(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const ProcessorHandle raw = Vexel_open_handle(path.toUtf8().constData());
    return raw ? std::make_shared<EngineHandle>(raw) : nullptr;
}

OpenHandleMap& OpenHandleMap::instance()
{
    static OpenHandleMap map;
    return map;
}

SharedHandle OpenHandleMap::find(const QString& photo) const
{
    QMutexLocker locker(&lock);
    // A missing key and a stored null both give null here; contains() tells them apart.
    return handles.value(photo);
}

bool OpenHandleMap::contains(const QString& photo) const
{
    QMutexLocker locker(&lock);
    return handles.contains(photo);
}

// The dropped references go out of scope after the lock is released: closing an engine
// handle may take a while and must not hold up look-ups.
void OpenHandleMap::remove(const QString& photo)
{
    // Must be declared before the locker: locals are destroyed in reverse order, so the mutex is
    // released before this reference goes.
    SharedHandle dropped;
    QMutexLocker locker(&lock);
    dropped = handles.take(photo);
}

void OpenHandleMap::replace(const QString& photo, SharedHandle handle)
{
    QMap<QString, SharedHandle> dropped;
    QMutexLocker locker(&lock);
    std::swap(dropped, handles);
    handles.insert(photo, std::move(handle));
    locker.unlock();
}

void OpenHandleMap::clear()
{
    QMap<QString, SharedHandle> dropped;
    QMutexLocker locker(&lock);
    std::swap(dropped, handles);
    locker.unlock();
}

int OpenHandleMap::size() const
{
    QMutexLocker locker(&lock);
    return handles.size();
}
