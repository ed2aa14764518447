#include "services/download/Download.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <functional>

#include "common/FileUtils.h"

namespace {

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QDomElement firstChildNamed(const QDomNode& parent, const QString& name)
{
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && same(n.nodeName(), name))
            return n.toElement();
    return QDomElement();
}

// The first element below `node`, depth first, whose "Name" equals `name` (any case).
QDomElement findNamed(const QDomNode& node, const QString& name)
{
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement())
            continue;
        const QDomElement e = n.toElement();
        if (!name.isEmpty() && e.hasAttribute(QStringLiteral("Name")) && same(e.attribute(QStringLiteral("Name")), name))
            return e;
        const QDomElement inner = findNamed(n, name);
        if (!inner.isNull())
            return inner;
    }
    return QDomElement();
}

// The first "Queue" element of the document, the root included.
QDomElement findQueue(const QDomDocument& doc)
{
    const QDomElement root = doc.documentElement();
    if (same(root.tagName(), QStringLiteral("Queue")))
        return root;
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && same(n.nodeName(), QStringLiteral("Queue")))
            return n.toElement();
    return QDomElement();
}

void ensureValue(QDomDocument& doc, QDomElement& task, const QString& name, const QString& value)
{
    for (QDomNode n = task.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.nodeName() == name) {
            n.toElement().setAttribute(QStringLiteral("Value"), value);
            return;
        }
    }
    QDomElement e = doc.createElement(name);
    e.setAttribute(QStringLiteral("Value"), value);
    task.appendChild(e);
}

int toInt(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

Download::Download(QObject* parent) : QObject(parent) {}

Download::Download(const QString& filePath, QObject* parent) : QObject(parent)
{
    setPath(filePath);
}

Download::~Download() = default;

void Download::setPath(const QString& filePath)
{
    filePath_ = toNativePath(filePath);
}

QString Download::rootName() const
{
    return QFileInfo(filePath_).completeBaseName();
}

bool Download::write(QDomDocument& doc) const
{
    if (filePath_.isEmpty())
        return false;
    // Parsing drops the declaration; every written queue carries it.
    if (!doc.firstChild().isProcessingInstruction())
        doc.insertBefore(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                         QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
                         doc.firstChild());
    makePath(QFileInfo(filePath_).absolutePath());
    // Written whole or not at all: a failed write leaves the old queue in place.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(doc.toByteArray(4));
    return file.commit();
}

Download::OpenResult Download::openForChange(QDomDocument& doc) const
{
    QFile file(filePath_);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const bool parsed = doc.setContent(&file);
        file.close();
        if (parsed && same(doc.documentElement().tagName(), rootName()))
            return Opened;
        // A damaged queue is kept beside the new one, not thrown away.
        const QString aside = filePath_ + QStringLiteral(".damaged");
        QFile::remove(aside);
        QFile::rename(filePath_, aside);
    }
    doc = QDomDocument();
    doc.appendChild(doc.createElement(rootName().isEmpty() ? QStringLiteral("Downloads") : rootName()));
    return write(doc) ? Created : Failed;
}

bool Download::saveTask(DownloadTask task)
{
    if (task.name.isEmpty())
        return false;
    QDomDocument doc;
    if (openForChange(doc) == Failed)
        return false;
    QDomElement root = doc.documentElement();
    QDomElement queue = firstChildNamed(root, QStringLiteral("Queue"));
    if (queue.isNull()) {
        queue = doc.createElement(QStringLiteral("Queue"));
        root.appendChild(queue);
    }
    QDomElement element = findNamed(queue, task.name);
    if (element.isNull()) {
        element = doc.createElement(QStringLiteral("Task"));
        element.setAttribute(QStringLiteral("Name"), task.name);
        queue.insertBefore(element, queue.firstChild());
    }
    ensureValue(doc, element, QStringLiteral("Description"), task.description);
    ensureValue(doc, element, QStringLiteral("ThumbnailImage"), task.thumbnailImage);
    ensureValue(doc, element, QStringLiteral("Size"), task.size);
    ensureValue(doc, element, QStringLiteral("Duration"), task.duration);
    int i = 0;
    for (auto it = task.subDownloads.cbegin(); it != task.subDownloads.cend(); ++it, ++i) {
        ensureValue(doc, element, QStringLiteral("key%1").arg(i), QString::number(it.key()));
        ensureValue(doc, element, QStringLiteral("SubDownloadUrl%1").arg(i), it.value().url);
        ensureValue(doc, element, QStringLiteral("SubPath%1").arg(i), it.value().path);
    }
    int j = 0;
    for (auto it = task.httpHeaders.cbegin(); it != task.httpHeaders.cend(); ++it, ++j) {
        ensureValue(doc, element, QStringLiteral("httphead%1").arg(j), it.key());
        ensureValue(doc, element, QStringLiteral("httpvalue%1").arg(j), it.value());
    }
    ensureValue(doc, element, QStringLiteral("CurrentIndex"), QString::number(task.currentIndex));
    ensureValue(doc, element, QStringLiteral("Url"), task.url);
    ensureValue(doc, element, QStringLiteral("VideoFormat"), task.videoFormat);
    ensureValue(doc, element, QStringLiteral("AudioFormat"), task.audioFormat);
    ensureValue(doc, element, QStringLiteral("Path"), task.path);
    ensureValue(doc, element, QStringLiteral("RealPath"), task.realPath);
    ensureValue(doc, element, QStringLiteral("ConvertPath"), task.convertPath);
    ensureValue(doc, element, QStringLiteral("Progress"), QString::number(task.progress));
    ensureValue(doc, element, QStringLiteral("State"), QString::number(task.state));
    ensureValue(doc, element, QStringLiteral("PackageType"), QString::number(task.packageType));
    ensureValue(doc, element, QStringLiteral("IsStart"), task.isStart ? QStringLiteral("1") : QStringLiteral("0"));
    ensureValue(doc, element, QStringLiteral("Downloadstep"), QString::number(task.downloadStep));
    return write(doc);
}

QStringList Download::taskNames() const
{
    QStringList names;
    QFile file(filePath_);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return names;
    const QDomElement queue = findQueue(doc);
    const QDomElement first = queue.firstChildElement();
    if (first.isNull())
        return names;
    for (QDomElement e = first; !e.isNull(); e = e.nextSiblingElement(first.tagName())) {
        const QString name = e.attribute(QStringLiteral("Name"));
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QList<DownloadTask*> Download::loadTasks() const
{
    QList<DownloadTask*> tasks;
    const QStringList names = taskNames();
    QFile file(filePath_);
    QDomDocument doc;
    if (names.isEmpty() || !file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return tasks;
    const QDomElement queue = findQueue(doc);
    for (const QString& name : names) {
        auto* task = new DownloadTask;
        task->name = name;
        const QDomElement element = findNamed(queue, name);
        int key = -1;
        QString subUrl, header;
        // Every element inside the task, depth first.
        std::function<void(const QDomNode&)> visit = [&](const QDomNode& parent) {
            for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                const QString tag = e.tagName();
                const QString value = e.attribute(QStringLiteral("Value"));
                QString* text = nullptr;
                int* number = nullptr;
                if (same(tag, QStringLiteral("Description"))) text = &task->description;
                else if (same(tag, QStringLiteral("ThumbnailImage"))) text = &task->thumbnailImage;
                else if (same(tag, QStringLiteral("Size"))) text = &task->size;
                else if (same(tag, QStringLiteral("Duration"))) text = &task->duration;
                else if (same(tag, QStringLiteral("Url"))) text = &task->url;
                else if (same(tag, QStringLiteral("Path"))) text = &task->path;
                else if (same(tag, QStringLiteral("RealPath"))) text = &task->realPath;
                else if (same(tag, QStringLiteral("ConvertPath"))) text = &task->convertPath;
                else if (same(tag, QStringLiteral("VideoFormat"))) text = &task->videoFormat;
                else if (same(tag, QStringLiteral("AudioFormat"))) text = &task->audioFormat;
                else if (same(tag, QStringLiteral("Progress"))) number = &task->progress;
                else if (same(tag, QStringLiteral("State"))) number = &task->state;
                else if (same(tag, QStringLiteral("CurrentIndex"))) number = &task->currentIndex;
                else if (same(tag, QStringLiteral("PackageType"))) number = &task->packageType;
                else if (same(tag, QStringLiteral("Downloadstep"))) number = &task->downloadStep;
                if (text) *text = value;
                else if (number) *number = toInt(value);
                else if (same(tag, QStringLiteral("IsStart"))) task->isStart = toInt(value) != 0;
                else if (same(tag, QStringLiteral("SubInfo"))) {}
                else if (tag.contains(QLatin1String("key"))) key = toInt(value);
                else if (tag.contains(QLatin1String("SubDownloadUrl"))) subUrl = value;
                else if (tag.contains(QLatin1String("SubPath"))) task->subDownloads.insert(key, SubDownload{value, subUrl});
                else if (tag.contains(QLatin1String("httphead"))) header = value;
                else if (tag.contains(QLatin1String("httpvalue"))) task->httpHeaders.insert(header, value);
                visit(e);
            }
        };
        if (!element.isNull())
            visit(element);
        tasks.append(task);
    }
    return tasks;
}

bool Download::setTaskValue(const QString& name, const QString& field, const QString& value)
{
    QDomDocument doc;
    if (openForChange(doc) != Opened)
        return false;
    const QDomElement queue = firstChildNamed(doc.documentElement(), QStringLiteral("Queue"));
    if (queue.isNull() || queue.firstChildElement(QStringLiteral("Task")).isNull())
        return false;
    QDomElement task = findNamed(queue, name);
    if (task.isNull())
        return false;
    for (QDomElement e = task.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == field) {
            e.setAttribute(QStringLiteral("Value"), value);
            break;
        }
    }
    return write(doc);
}

bool Download::removeTask(const QString& name)
{
    QDomDocument doc;
    if (openForChange(doc) != Opened)
        return false;
    QDomElement root = doc.documentElement();
    QDomElement queue = firstChildNamed(root, QStringLiteral("Queue"));
    const QDomElement task = findNamed(queue, name);
    if (queue.isNull() || task.isNull())
        return false;
    task.parentNode().removeChild(task);
    if (queue.firstChild().isNull())
        root.removeChild(queue);
    return write(doc);
}

bool Download::clearTasks()
{
    QDomDocument doc;
    if (openForChange(doc) != Opened)
        return false;
    QDomElement root = doc.documentElement();
    const QDomElement queue = firstChildNamed(root, QStringLiteral("Queue"));
    if (queue.isNull())
        return false;
    root.removeChild(queue);
    return write(doc);
}
