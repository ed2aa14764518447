/*
 * Plain records that Download fills from the file and writes back; the numbers start at 0 and
 * isStart at false.
 */
#pragma once
// One download task as the queue file keeps it.
#include <QMap>
#include <QString>

struct SubDownload
{
    QString path;
    QString url;
};

struct DownloadTask
{
    QString name;
    QString description;
    QString thumbnailImage;
    QString size;
    QString duration;
    QString transientText;   // memory only
    QString url;
    QString path;
    QString realPath;
    QString convertPath;
    QString videoFormat;
    QString audioFormat;
    QMap<QString, QString> httpHeaders;
    int progress = 0;
    int state = 0;
    bool isStart = false;
    int currentIndex = 0;
    // Keyed by the number stored in the file's key elements; iteration, and so writing, runs in
    // ascending order.
    QMap<int, SubDownload> subDownloads;
    int packageType = 0;
    int downloadStep = 0;
};
