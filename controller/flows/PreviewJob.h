#pragma once
// The preview half of the photo worker (ExportPhotoThread in mode 0): what one preview
// job holds and does on the worker's thread.
#include <QByteArray>
#include <QMutex>
#include <QString>

#include "controller/engine/EngineSession.h"

class CTableItem;
class PhotoWorker;

class PreviewJob
{
public:
    void setItem(CTableItem* item) { m_item = item; }
    CTableItem* item() const { return m_item; }
    void setSwitches(const EngineSwitches& switches) { m_switches = switches; }

    /** The job, on the worker's thread: the before picture, the after picture with the
     *  job's switches and the renewed list thumbnail. */
    void run(PhotoWorker& worker);
    /** GUI thread: the after picture at strength step `num`, once the job has one: a copy of
     *  the engine's picture, handed on for the view to write and show off the GUI thread. */
    void showStrength(PhotoWorker& worker, int num);

private:
    CTableItem* m_item = nullptr;
    EngineSwitches m_switches;
    QByteArray m_target;
    QMutex m_lock;   // the after picture's path is read on the GUI thread
    QString m_afterPath;
    int m_shownStrength = -1;   // the step the after picture holds (GUI thread)
};
