#pragma once
// Append-only text log: one record per line, a level tag, the message and the time.
#include <QFile>
#include <QMutex>
#include <QString>
#include <QTextStream>
#include <QVector>

class CTextLog
{
public:
    enum Level { Info = 0, Waring = 1, Error = 2, Failed = 3 };

    /** Opens `path` for appending; a file larger than 1 MiB is deleted first.
     *  The folder must exist: when the file cannot be opened, records are dropped. */
    explicit CTextLog(const QString& path);
    ~CTextLog();

    CTextLog(const CTextLog&) = delete;
    CTextLog& operator=(const CTextLog&) = delete;

    /** One record; with time, " <date time=M-d-yyyy  h:m:s:z>" (milliseconds). */
    void write(int level, const char* message, bool withTime = true);
    /** One record; with time, " <date time=M-d-yyyy  h:m:s>" (no milliseconds). */
    void write(int level, const QString& message, bool withTime = true);

    /** One "name = value" line per pair, optionally numbered "(i) ". */
    void OutputMaps(const QVector<QString>& names, const QVector<QString>& values, bool numbered);
    void writeLines(const QVector<QString>& lines, bool numbered);
    void writeRaw(const char* text);
    void writeRaw(const QString& text);
    void newLine();

    QString filePath() const;

    static constexpr qint64 kMaxOpenSize = 0x100000;   // 1 MiB

private:
    QString tagFor(int level) const;
    void put(const QString& text);   // caller holds the lock; LF becomes CR LF

    QFile* file = nullptr;
    QTextStream* stream = nullptr;
    QVector<QString> levelTags;
    mutable QMutex lock;              // several threads write the application log
};

/** The application log ("run.log"); made by the main widget, never deleted.
 *  Null until then, so writers test it first. */
extern CTextLog* g_runLog;
