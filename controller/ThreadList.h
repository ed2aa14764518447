#pragma once
// The registry of running preview workers (by photo and preview serial) and of the engine
// handle openers whose result has not been delivered. It owns no thread.
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

class QThread;

class ThreadList
{
public:
    ThreadList();
    virtual ~ThreadList();
    ThreadList(const ThreadList&) = delete;
    ThreadList& operator=(const ThreadList&) = delete;

    /** Registers `worker` under (photo, serial). `photo` is the photo's key (photoKey: its
     *  full path), so photos of one file name from two folders stay apart. */
    void add(const QString& photo, int serial, QThread* worker);
    /** Unregisters the pair; a pair that is not registered changes nothing. */
    void remove(const QString& photo, int serial);
    /** The worker under the pair, or null. */
    QThread* find(const QString& photo, int serial) const;
    /** Number of registered pairs. */
    int count() const;

    /** Number of openers whose result has not been delivered. */
    int openCount() const;
    void addOpenThread(QThread* worker);
    /** Every handle result empties the whole list. */
    void clearOpenThreads();

private:
    mutable QMutex lock;   // workers read the counts from their own threads
    QMap<QString, QMap<int, QThread*>> workers;
    int pairs = 0;
    QList<QThread*> openers;
};
