/*
 * Keeps two lists under one mutex: preview workers by photo and serial, and handle openers; pairs
 * mirrors the number of registered workers, so count() needs no walk through the maps.
 */
#include "controller/ThreadList.h"

ThreadList::ThreadList() = default;
ThreadList::~ThreadList() = default;

void ThreadList::add(const QString& photo, int serial, QThread* worker)
{
    QMutexLocker locker(&lock);
    QMap<int, QThread*>& entries = workers[photo];
    // Adding under a pair already present replaces its worker and leaves the count as it is.
    if (!entries.contains(serial))
        ++pairs;
    entries.insert(serial, worker);
}

void ThreadList::remove(const QString& photo, int serial)
{
    QMutexLocker locker(&lock);
    auto it = workers.find(photo);
    if (it == workers.end() || !it->contains(serial))
        return;   // an unregistered pair must not change the count
    it->remove(serial);
    --pairs;
    // An emptied photo entry is dropped, so the map does not grow with photos no longer worked on.
    if (it->isEmpty())
        workers.erase(it);
}

QThread* ThreadList::find(const QString& photo, int serial) const
{
    QMutexLocker locker(&lock);
    const auto it = workers.constFind(photo);
    return it == workers.constEnd() ? nullptr : it->value(serial, nullptr);
}

int ThreadList::count() const
{
    QMutexLocker locker(&lock);
    return pairs;
}

int ThreadList::openCount() const
{
    QMutexLocker locker(&lock);
    return openers.size();
}

void ThreadList::addOpenThread(QThread* worker)
{
    QMutexLocker locker(&lock);
    openers.append(worker);
}

void ThreadList::clearOpenThreads()
{
    QMutexLocker locker(&lock);
    openers.clear();
}
