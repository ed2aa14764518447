#pragma once
// Opens one photo ahead on a thread of its own (through EngineSession::openPhoto, which makes
// it the open photo of OpenHandleMap) and reports the handle. Deletes itself when its run
// has ended. Workers do not need it: they open on their own threads.
#include "controller/OpenHandleMap.h"

#include <QString>
#include <QThread>

class OpenHandleThread : public QThread
{
    Q_OBJECT
public:
    /** `serial`: the preview job that asked (0 for the export worker). */
    OpenHandleThread(int serial, QObject* parent, const QString& sourcePath);
    ~OpenHandleThread() override;

    int serial() const { return num; }
    QString sourcePath() const { return path; }

signals:
    /** The handle (null when the engine cannot open the photo), the photo's key
     *  (photoKey of the source path) and the serial. */
    void SglOpenFinish(SharedHandle hd, QString str, int num);

protected:
    void run() override;

private:
    QString path;
    int num;
};
