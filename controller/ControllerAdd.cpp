// The add-photos flow of the controller: start the worker, take its records on the GUI
// thread and report what it refused.
#include "controller/Controller.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QScreen>

#include "common/FileUtils.h"
#include "config/AppServices.h"
#include "controller/AddThread.h"
#include "controller/OpenHandleMap.h"
#include "controller/OutputNaming.h"
#include "controller/TPartModel.h"
#include "controller/WorkFolders.h"
#include "gui/skin/SkinManager.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"

int Controller::addPhotos(const QStringList& paths)
{
    if (isExporting())
        return -1;   // the list being exported stays as it is
    if (!m_addThread) {
        m_addThread = new AddThread(this);
        m_addThread->setHost(this, this);
    }
    if (m_addThread->isRunning())
        return -1;
    AddThread* worker = m_addThread;
    connect(worker, &AddThread::SglAddFinishedOne, this, &Controller::SltAddFinishedOne, Qt::UniqueConnection);
    connect(worker, &AddThread::SglAddFinishedAll, this, &Controller::SltAddFinishedAll, Qt::UniqueConnection);
    connect(worker, &AddThread::SglAddFailed, this, &Controller::SltAddFailed, Qt::UniqueConnection);
    connect(worker, &AddThread::SglHasLowPic, this, &Controller::SltHasLowPic, Qt::UniqueConnection);
    connect(worker, &AddThread::SglHasSameFiles, this, &Controller::SltHasSameFiles, Qt::UniqueConnection);
    connect(worker, &AddThread::SglHasNoConformPic, this, &Controller::SltHasNoConformPic, Qt::UniqueConnection);
    worker->setPaths(paths);   // the worker walks the folders among them
    worker->setSupportedFormats(supportedFormats());
    worker->setPartModel(m_partModel);
    worker->setModel(listModel());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        worker->setScreenArea(screen->availableGeometry());
    worker->start();
    showLoading();
    return 0;
}

QStringList Controller::collectPhotos(const QStringList& paths) const
{
    const std::atomic<bool> run{true};
    return AddThread::collectPhotos(paths, supportedFormats(), run);
}

bool Controller::probeImage(const QString& path)
{
    m_probeResult = probeThumbnail(toNativePath(path));
    const quint32 width = quint32(m_probeResult & 0xffffffffu);
    const quint32 height = quint32(m_probeResult >> 32);
    return width != 1000000u && width != 0 && height != 0;
}

bool Controller::preparePhotoFiles(CTableItem* item, const QString& nativePath, const QString& workingImage,
                                   const QRect& screen)
{
    QImage working;
    if (workingImage.isEmpty() || !working.load(workingImage) || working.isNull())
        return false;
    // Names carry a tag of the full path: two photos of one file name from two folders
    // (or IMG_1.jpg beside IMG_1.cr2) keep their own pictures.
    // A source name near the file-name limit loses the end of its stem here, never the tag;
    // the thumbnail is later rewritten through a temporary name beside it.
    const QString tail = "_" + photoTag(nativePath) + ".bmp";
    const QString stem = fitUtf8(QFileInfo(nativePath).completeBaseName(),
                                 qMin(fileNameMaxBytes(prefixFolder()), fileNameMaxBytes(picFolder()))
                                     - saveFileReserve - tail.toUtf8().size())
                         + "_" + photoTag(nativePath);
    const double scale = g_scaleFactor;

    const int w = working.width();
    const int h = working.height();
    const QRect square = w > h ? QRect((w - h) / 2, 0, h, h) : QRect(0, (h - w) / 2, w, w);
    const int side = int(185 * scale);
    const QString thumbnail = toNativePath(prefixFolder() + stem + ".bmp");
    if (!working.copy(square)
             .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .save(thumbnail, "BMP", 100))
        return false;

    const QSize copySize = AddThread::screenCopySize(w, h, screen, scale);
    const QString screenCopy = toNativePath(picFolder() + stem + ".bmp");
    if (copySize.isEmpty()
        || !working.scaled(copySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(screenCopy, "BMP", 100))
        return false;

    item->setFileName(QFileInfo(nativePath).fileName());
    item->setThumbnailPath(thumbnail);
    // The screen copy is the picture the enhancement view and the preview work from.
    item->setImagePath(screenCopy);
    item->setFilePath(nativePath);
    item->setPreviewPath(screenCopy);
    return true;
}

void Controller::appendRecord(CTableItem* item)
{
    {
        QMutexLocker locker(&m_itemsLock);
        m_items.append(item);
    }
    listModel()->appendItem(item);
    emit SglRecordAdded(item);
}

void Controller::SltAddFinishedOne()
{
    if (m_listView) {
        m_listView->viewport()->update();
        m_listView->scrollToBottom();
    }
}

void Controller::SltAddFinishedAll()
{
    if (m_reporting > 0) {
        m_addEndPending = true;   // a report box is open; end the add after it
        return;
    }
    m_addEndPending = false;
    updateLensCorrectAction();
    if (m_addThread) {
        disconnect(m_addThread, nullptr, this, nullptr);
        m_addThread->wait();
        delete m_addThread;
        m_addThread = nullptr;
    }
    freeRetired();
    hideLoading();
    emit SglAddDone();
}

void Controller::SltAddFailed(QStringList list)
{
    // One name a line; a long list names the first ones and counts the rest, so the box
    // stays on the screen.
    constexpr int kShownNames = 10;
    QStringList names = list.mid(0, list.size() > kShownNames ? kShownNames - 1 : kShownNames);
    if (names.size() < list.size())
        names.append(tr("and %1 more").arg(list.size() - names.size()));
    Message m;
    m.title = tr("Error");
    m.text = QString("%1\n\n%2")
                 .arg(list.size() == 1 ? tr("Failed to load, please make sure the photo is not damaged.")
                                       : tr("Failed to load, please make sure the photos are not damaged."),
                      names.join("\n"));
    m.buttons = QMessageBox::Ok;
    report(m);
}

void Controller::SltHasLowPic(int num)
{
    Message m;
    m.title = tr("Information");
    // One sentence with the number in it: each language words its own plural.
    m.text = QObject::tr("Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos "
                         "that do not match", nullptr, num);
    m.buttons = QMessageBox::Ok;
    report(m);
}

void Controller::SltHasSameFiles(QStringList sameList)
{
    changeSkinPart("Message");
    Message m;
    m.picture = SkinManager::instance()->getPixmap(QStringLiteral("MsgCleanUp"));
    m.title = tr("Duplicate file");
    m.text = QObject::tr("There are %n repeated pictures", nullptr, sameList.size());
    m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    m.acceptText = tr("Replace");
    m.rejectText = tr("Skip");
    report(m, [this, sameList](int answer) {
        if (answer != QMessageBox::Ok)
            return;
        for (const QString& path : sameList)
            replaceDuplicate(path);
        listModel()->setItems(allItems());
        freeRetired();
        if (m_listView)
            m_listView->viewport()->update();
    });
}

void Controller::replaceDuplicate(const QString& path)
{
    const QString key = photoKey(path);
    QVector<CTableItem*> items = allItems();
    QRect screen;
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    for (int i = 0; i < items.size(); ++i) {
        if (photoKey(items[i]->filePath()) != key)
            continue;
        auto* fresh = new CTableItem;
        if (!preparePhotoFiles(fresh, toNativePath(path), makeThumbnail(toNativePath(path)), screen)) {
            delete fresh;   // keep the old record rather than one without pictures
            continue;
        }
        if (items[i] == m_currentItem)
            m_currentItem = fresh;
        m_retired.append(items[i]);   // the old record stays alive: a worker may still hold it
        items[i] = fresh;
        OpenHandleMap::instance().remove(key);
    }
    setItems(items);
}

void Controller::SltHasNoConformPic()
{
    if (allItems().isEmpty())
        showEmptyList();
}

void Controller::report(const Message& message, std::function<void(int)> answered)
{
    // A box opened inside another's event loop would lie on top of it with the first one
    // peeking out: the outermost call shows them in turn.
    m_waitingReports.append({message, std::move(answered)});
    if (m_reporting > 0)
        return;
    while (!m_waitingReports.isEmpty()) {
        const auto next = m_waitingReports.takeFirst();
        ++m_reporting;
        const int answer = ask(next.first);
        if (next.second)
            next.second(answer);
        --m_reporting;
    }
    if (m_addEndPending)
        QMetaObject::invokeMethod(this, [this] { SltAddFinishedAll(); }, Qt::QueuedConnection);
}
