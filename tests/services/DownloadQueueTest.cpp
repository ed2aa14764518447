// The download task queue file: order, matching, sub-downloads and damaged files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "services/download/Download.h"

namespace {

DownloadTask task(const QString& name, int progress = 0)
{
    DownloadTask t;
    t.name = name;
    t.description = QStringLiteral("clip of %1").arg(name);
    t.progress = progress;
    t.isStart = true;
    return t;
}

QList<std::shared_ptr<DownloadTask>> load(const Download& q)
{
    QList<std::shared_ptr<DownloadTask>> out;
    for (DownloadTask* t : q.loadTasks()) out.append(std::shared_ptr<DownloadTask>(t));
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(DownloadQueue, NewestFirstAndMatchedWithoutCase)
{
    QTemporaryDir dir;
    Download q(dir.filePath("queue/Downloads.xml"));
    for (const char* n : {"A", "B", "Video"}) EXPECT_TRUE(q.saveTask(task(n)));
    EXPECT_TRUE(q.saveTask(task("video", 40)));   // updates "Video" in place
    EXPECT_TRUE(q.saveTask(task("A", 7)));
    EXPECT_EQ(q.taskNames(), QStringList({"Video", "B", "A"}));
    const auto tasks = load(q);
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0]->progress, 40);
    EXPECT_EQ(tasks[2]->progress, 7);
    EXPECT_TRUE(tasks[2]->isStart);
    EXPECT_EQ(tasks[1]->description, QStringLiteral("clip of B"));
    EXPECT_TRUE(readAll(q.path()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(readAll(q.path()).contains("\n    <Queue>"));

    EXPECT_TRUE(q.setTaskValue("b", "Progress", "55"));
    EXPECT_TRUE(q.setTaskValue("b", "progress", "99"));   // no such element: nothing changes
    EXPECT_FALSE(q.setTaskValue("nobody", "Progress", "1"));
    EXPECT_EQ(load(q)[1]->progress, 55);

    EXPECT_TRUE(q.removeTask("a"));
    EXPECT_TRUE(q.removeTask("B"));
    EXPECT_TRUE(q.removeTask("VIDEO"));   // the last one takes "Queue" along
    EXPECT_FALSE(readAll(q.path()).contains("Queue"));
    EXPECT_FALSE(q.clearTasks());
    EXPECT_TRUE(q.saveTask(task("C")));
    EXPECT_TRUE(q.clearTasks());
    EXPECT_TRUE(q.taskNames().isEmpty());
}

TEST(DownloadQueue, SubDownloadsAndHeadersByPosition)
{
    QTemporaryDir dir;
    Download q(dir.filePath("Downloads.xml"));
    DownloadTask t = task("T");
    t.subDownloads.insert(7, {"/d/seven", "http://x/7"});
    t.subDownloads.insert(3, {"/d/three", "http://x/3"});
    t.httpHeaders.insert("Referer", "http://x/");
    ASSERT_TRUE(q.saveTask(t));
    const QByteArray text = readAll(q.path());
    EXPECT_TRUE(text.contains("<key0 Value=\"3\"/>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<key1 Value=\"7\"/>"));
    auto back = load(q);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->subDownloads.keys(), QList<int>({3, 7}));
    EXPECT_EQ(back[0]->subDownloads[7].url, QStringLiteral("http://x/7"));
    EXPECT_EQ(back[0]->httpHeaders.value("Referer"), QStringLiteral("http://x/"));

    // A later save with fewer entries leaves the old higher indices in the file.
    t.subDownloads.remove(7);
    ASSERT_TRUE(q.saveTask(t));
    EXPECT_EQ(load(q)[0]->subDownloads.keys(), QList<int>({3, 7}));
}

TEST(DownloadQueue, DamagedFilesAreKeptAndNamelessTasksRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Downloads.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Downloads><Queue><Task Name=\"old\"><Progress Value=\"x\"/><IsStart Value=\"2\"/></Task>");
    f.close();
    Download q(path);
    EXPECT_EQ(q.taskNames(), QStringList{"old"});   // what comes before the damage
    EXPECT_FALSE(q.setTaskValue("old", "Progress", "1"));
    const QStringList aside = QDir(dir.path()).entryList({"Downloads.xml.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(dir.filePath(aside.first())).left(11), QByteArray("<Downloads>"));
    EXPECT_TRUE(q.taskNames().isEmpty()) << "a fresh file";

    EXPECT_FALSE(q.saveTask(task(QString())));
    EXPECT_TRUE(q.taskNames().isEmpty());

    Download queueNamed(dir.filePath("queue.xml"));
    ASSERT_TRUE(queueNamed.saveTask(task("A")));
    EXPECT_TRUE(queueNamed.taskNames().isEmpty());   // its root is taken for the queue

    QFile g(dir.filePath("Loose.xml"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("<Loose><Queue><Task Name=\"t\"><Progress Value=\"abc\"/><IsStart Value=\"2\"/><SubInfo><SubPath Value=\"/p\"/></SubInfo></Task></Queue></Loose>");
    g.close();
    auto loose = load(Download(dir.filePath("Loose.xml")));
    ASSERT_EQ(loose.size(), 1);
    EXPECT_EQ(loose[0]->progress, 0);
    EXPECT_TRUE(loose[0]->isStart);
    EXPECT_EQ(loose[0]->subDownloads.value(-1).path, QStringLiteral("/p"));
}

// A queue written by hand, cut short at its end: the names are those of the first child's kind
// at any depth, repeated ones too, up to the damage; each loads from the first task of its
// name, its fields matched without case at any depth.
TEST(DownloadQueue, LoadsWhatTheFileSaysInItsOwnSpelling)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Downloads.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Downloads><queue><Task Name=\"a\"/><Task Name=\"B\"><progress Value=\"12\"/><Other><URL Value=\"u\"/></Other>"
            "<key Value=\"3\"/><SubPath Value=\"/p3\"/><httpvalue Value=\"v\"/></Task><Job Name=\"job\"/>"
            "<Group><Task Name=\"deep\"/></Group><Task Name=\"A\"><Progress Value=\"9\"/></Task></que");
    f.close();
    const Download q(path);
    EXPECT_EQ(q.taskNames(), QStringList({"a", "B", "deep", "A"}));
    const auto tasks = load(q);
    ASSERT_EQ(tasks.size(), 4);
    EXPECT_EQ(tasks[0]->progress, 0) << "a task without children holds only its name";
    EXPECT_EQ(tasks[1]->progress, 12);
    EXPECT_EQ(tasks[1]->url, QStringLiteral("u"));
    EXPECT_EQ(tasks[1]->subDownloads.value(3).path, QStringLiteral("/p3"));
    EXPECT_EQ(tasks[1]->httpHeaders.value(QString()), QStringLiteral("v"));
    EXPECT_EQ(tasks[3]->name, QStringLiteral("A"));
    EXPECT_EQ(tasks[3]->progress, 0) << "found as the first task named a";
}
