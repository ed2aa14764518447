#include "common/TextLog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextCodec>

CTextLog* g_runLog = nullptr;

CTextLog::CTextLog(const QString& path)
{
    levelTags = {QStringLiteral("[Info]"), QStringLiteral("[Waring]"), QStringLiteral("[Error]"),
                 QStringLiteral("[Failed]")};

    // The size is tested only here: an open log grows without limit.
    const QFileInfo info(path);
    if (info.exists() && info.size() > kMaxOpenSize)
        QFile::remove(path);

    file = new QFile(path);
    file->open(QIODevice::Append | QIODevice::Text);
    stream = new QTextStream(file);
    stream->setCodec(QTextCodec::codecForName("UTF-8"));
}

CTextLog::~CTextLog()
{
    QMutexLocker guard(&lock);
    stream->flush();
    file->close();
    delete stream;
    delete file;
}

QString CTextLog::filePath() const
{
    return file->fileName();
}

QString CTextLog::tagFor(int level) const
{
    // Levels outside 0..3 are clamped rather than indexing out of the table.
    return levelTags.at(qBound(0, level, levelTags.size() - 1));
}

void CTextLog::put(const QString& text)
{
    // Records keep CR LF line ends, as the log has always been read with them.
    QString out = text;
    out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    *stream << out;
}

void CTextLog::write(int level, const char* message, bool withTime)
{
    QString line = tagFor(level) + QString::fromUtf8(message ? message : "");
    // The time is read under the lock: Qt's first local-time lookups, raced from several
    // threads, can give an invalid date and so an empty time field.
    QMutexLocker guard(&lock);
    if (withTime)
        line += QLatin1String(" <date time=") +
                QDateTime::currentDateTime().toString(QStringLiteral("M-d-yyyy  h:m:s:z")) + QLatin1Char('>');
    line += QLatin1Char('\n');
    put(line);
    stream->flush();
}

void CTextLog::write(int level, const QString& message, bool withTime)
{
    QString line = tagFor(level) + message;
    QMutexLocker guard(&lock);
    if (withTime)
        line += QLatin1String(" <date time=") +
                QDateTime::currentDateTime().toString(QStringLiteral("M-d-yyyy  h:m:s")) + QLatin1Char('>');
    line += QLatin1Char('\n');
    put(line);
    stream->flush();
}

void CTextLog::OutputMaps(const QVector<QString>& names, const QVector<QString>& values, bool numbered)
{
    QMutexLocker guard(&lock);
    if (names.size() != values.size())
        put(QStringLiteral("[*Warning]OutputMaps() vecName.resiz() != vecValue.resize(), size will equal smaller.\n"));
    const int n = qMin(names.size(), values.size());
    for (int i = 0; i < n; ++i) {
        const QString pair = names.at(i) + QLatin1String(" = ") + values.at(i);
        put((numbered ? QStringLiteral("(%1) ").arg(i) : QString()) + pair + QLatin1Char('\n'));
    }
    stream->flush();
}

void CTextLog::writeLines(const QVector<QString>& lines, bool numbered)
{
    QMutexLocker guard(&lock);
    for (int i = 0; i < lines.size(); ++i)
        put((numbered ? QStringLiteral("(%1) ").arg(i) : QString()) + lines.at(i) + QLatin1Char('\n'));
    stream->flush();
}

void CTextLog::writeRaw(const char* text)
{
    writeRaw(QString::fromUtf8(text ? text : ""));
}

void CTextLog::writeRaw(const QString& text)
{
    QMutexLocker guard(&lock);
    put(text + QLatin1Char('\n'));
    stream->flush();
}

void CTextLog::newLine()
{
    QMutexLocker guard(&lock);
    put(QStringLiteral("\n"));
    stream->flush();
}
