/*
 * Stores download tasks as XML, one element per field. The changing methods open a CXmlDocument on
 * the stored path and edit it, so only that path lives between calls. loadTasks collects the names
 * first, then goes through the file again for each one and lets readFields fill the record.
 * saveTask and readFields have to agree on element names and on the order inside a group: key,
 * URL, path, and header name before header value.
 */
#include "services/download/Download.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include "common/FileUtils.h"
#include "common/XmlDocument.h"
#include "common/XmlReader.h"

namespace {

const QString kQueue = QStringLiteral("Queue");
const QString kTask = QStringLiteral("Task");
const QString kName = QStringLiteral("Name");
const QString kValue = QStringLiteral("Value");

// Ignores case, unlike the contains() tests further down in readFields, which match the exact
// case.
bool same(const QStringRef& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

int toInt(const QString& s)
{
    // Text that is not a whole number, or does not fit an int, counts as 0: "12" gives 12, "12px"
    // gives 0.
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

// The fields of the task whose start element `xml` stands on, up to its end element.
void readFields(QXmlStreamReader& xml, DownloadTask& task)
{
    // Copied, because the reader's name reference does not outlast the next readNext().
    const QString element = xml.name().toString();
    int key = -1;
    // An entry is spread over sibling elements, so the key, URL and header name are remembered
    // until the element that completes it. With key0=5, SubDownloadUrl0=u and SubPath0=p, it is
    // SubPath0 that inserts entry 5 with p and u; a path met before any key would land under -1.
    QString subUrl, header;
    // atEnd() is also true after a parse error, so a broken file ends the loop and the task keeps
    // the fields read so far.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == element)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef tag = xml.name();
        // An element without the attribute yields empty text, which still overwrites the field; a
        // number then becomes 0.
        const QString value = xml.attributes().value(kValue).toString();
        QString* text = nullptr;
        int* number = nullptr;
        if (same(tag, "Description")) text = &task.description;
        else if (same(tag, "ThumbnailImage")) text = &task.thumbnailImage;
        else if (same(tag, "Size")) text = &task.size;
        else if (same(tag, "Duration")) text = &task.duration;
        else if (same(tag, "Url")) text = &task.url;
        else if (same(tag, "Path")) text = &task.path;
        else if (same(tag, "RealPath")) text = &task.realPath;
        else if (same(tag, "ConvertPath")) text = &task.convertPath;
        else if (same(tag, "VideoFormat")) text = &task.videoFormat;
        else if (same(tag, "AudioFormat")) text = &task.audioFormat;
        else if (same(tag, "Progress")) number = &task.progress;
        else if (same(tag, "State")) number = &task.state;
        else if (same(tag, "CurrentIndex")) number = &task.currentIndex;
        else if (same(tag, "PackageType")) number = &task.packageType;
        else if (same(tag, "Downloadstep")) number = &task.downloadStep;
        if (text) *text = value;
        else if (number) *number = toInt(value);
        else if (same(tag, "IsStart")) task.isStart = toInt(value) != 0;
        else if (same(tag, "SubInfo")) {}
        // The exact names came first: no field element counts as one of these.
        else if (tag.contains(QLatin1String("key"))) key = toInt(value);
        else if (tag.contains(QLatin1String("SubDownloadUrl"))) subUrl = value;
        else if (tag.contains(QLatin1String("SubPath"))) task.subDownloads.insert(key, SubDownload{value, subUrl});
        else if (tag.contains(QLatin1String("httphead"))) header = value;
        else if (tag.contains(QLatin1String("httpvalue"))) task.httpHeaders.insert(header, value);
    }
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

bool Download::saveTask(DownloadTask task)
{
    if (task.name.isEmpty())
        return false;
    // Written back whole when the document goes; a damaged file is kept aside first.
    CXmlDocument doc(filePath_);
    QDomElement element = doc.ensureAttributedElement(kQueue, kTask, kName, task.name, true);
    if (element.isNull())
        return false;
    const auto put = [&](const QString& name, const QString& value) { doc.ensureElement(element, name, kValue, value, true); };
    put(QStringLiteral("Description"), task.description);
    put(QStringLiteral("ThumbnailImage"), task.thumbnailImage);
    put(QStringLiteral("Size"), task.size);
    put(QStringLiteral("Duration"), task.duration);
    int i = 0;
    // The index only makes the element names distinct; the map key is stored as a value. Keys 5
    // and 9 are written as key0=5 and key1=9. The path must come last in its group, since
    // readFields inserts the entry when it meets it.
    for (auto it = task.subDownloads.cbegin(); it != task.subDownloads.cend(); ++it, ++i) {
        put(QStringLiteral("key%1").arg(i), QString::number(it.key()));
        put(QStringLiteral("SubDownloadUrl%1").arg(i), it.value().url);
        put(QStringLiteral("SubPath%1").arg(i), it.value().path);
    }
    int j = 0;
    // Same scheme for headers: the name has to precede its value, because readFields files the
    // value under the last name seen.
    for (auto it = task.httpHeaders.cbegin(); it != task.httpHeaders.cend(); ++it, ++j) {
        put(QStringLiteral("httphead%1").arg(j), it.key());
        put(QStringLiteral("httpvalue%1").arg(j), it.value());
    }
    put(QStringLiteral("CurrentIndex"), QString::number(task.currentIndex));
    put(QStringLiteral("Url"), task.url);
    put(QStringLiteral("VideoFormat"), task.videoFormat);
    put(QStringLiteral("AudioFormat"), task.audioFormat);
    put(QStringLiteral("Path"), task.path);
    put(QStringLiteral("RealPath"), task.realPath);
    put(QStringLiteral("ConvertPath"), task.convertPath);
    put(QStringLiteral("Progress"), QString::number(task.progress));
    put(QStringLiteral("State"), QString::number(task.state));
    put(QStringLiteral("PackageType"), QString::number(task.packageType));
    put(QStringLiteral("IsStart"), task.isStart ? QStringLiteral("1") : QStringLiteral("0"));
    put(QStringLiteral("Downloadstep"), QString::number(task.downloadStep));
    return true;
}

QStringList Download::taskNames() const
{
    CXmlReader reader;
    return reader.readValueList(filePath_, kQueue, kName);
}

QList<DownloadTask*> Download::loadTasks() const
{
    QList<DownloadTask*> tasks;
    CXmlReader reader;
    for (const QString& name : taskNames()) {
        reader.setElementPath(kQueue);
        // Opened anew for each name, so every search starts at the top of the file.
        QFile file(filePath_);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // All or nothing: one failed open frees the records made so far, and the caller gets
            // the same empty list as for an empty queue.
            qDeleteAll(tasks);
            return {};
        }
        auto* task = new DownloadTask;
        task->name = name;
        reader.setDevice(&file);
        // When the search finds nothing, the record is still returned, with its name and default
        // values.
        if (reader.descendPath(QString())) {
            const QString queue = reader.stream().name().toString();   // as the file spells it
            if (reader.findElementWithAttribute(queue, name, kName))
                readFields(reader.stream(), *task);
        }
        // The file is destroyed at the end of this pass while the reader lives on, so it must be
        // detached first.
        reader.setDevice(nullptr);
        tasks.append(task);
    }
    return tasks;
}

bool Download::setTaskValue(const QString& name, const QString& field, const QString& value)
{
    CXmlDocument doc(filePath_);
    return doc.setAttributedChildText(kQueue, kTask, kName, name, field, kValue, value);
}

bool Download::removeTask(const QString& name)
{
    CXmlDocument doc(filePath_);
    return doc.removeAttributedElement(kQueue, kName, name);
}

bool Download::clearTasks()
{
    CXmlDocument doc(filePath_);
    // Takes the queue element out with all its tasks; the root element stays.
    return doc.removeElement(doc.documentElement(), kQueue);
}
