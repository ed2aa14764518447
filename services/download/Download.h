#pragma once
// A queue of download tasks in one XML file: "<base name>" root, a "Queue" element and
// one "Task" (attribute "Name") per task, each field an element with a "Value".
// Every change opens, changes and writes back the whole file (CXmlDocument, which keeps a
// damaged file aside); reading goes through the file once per task (CXmlReader).
#include <QList>
#include <QObject>
#include <QStringList>

#include "services/download/DownloadTask.h"

class Download : public QObject
{
    Q_OBJECT
public:
    explicit Download(QObject* parent = nullptr);
    Download(const QString& filePath, QObject* parent = nullptr);
    ~Download() override;

    void setPath(const QString& filePath);
    QString path() const { return filePath_; }

    /** Stores the task (newest first); false for a task without a name, which could
     *  never be found again, or when the file can be neither read nor made. */
    bool saveTask(DownloadTask task);
    QStringList taskNames() const;
    /** Sets "Value" of the task's element named exactly `field`; true when the task
     *  exists (also when it has no such element, which is then not added). */
    bool setTaskValue(const QString& name, const QString& field, const QString& value);
    /** New records in file order; the caller owns them. */
    QList<DownloadTask*> loadTasks() const;
    bool removeTask(const QString& name);
    bool clearTasks();

private:
    QString filePath_;
};
