#include "controller/flows/AddFlow.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QScreen>

#include "common/FileUtils.h"
#include "config/AppServices.h"
#include "controller/Controller.h"
#include "controller/OpenHandleMap.h"
#include "controller/OutputNaming.h"
#include "controller/TPartModel.h"
#include "controller/WorkFolders.h"
#include "gui/skin/SkinManager.h"
#include "views/CTableItem.h"
#include "views/grid/GridThumbnail.h"
#include "views/TableModel.h"

AddFlow::AddFlow(Controller& controller) : m_controller(controller) {}

AddFlow::~AddFlow() = default;

int AddFlow::addPhotos(const QStringList& paths, FolderDepth depth)
{
    Controller& c = m_controller;
    if (c.isExporting())
        return -1;   // the list being exported stays as it is
    if (!m_thread) {
        // The controller is the worker's parent and the context of what it sends: the
        // controller's end drops what is still queued.
        m_thread = new AddThread(&c);
        m_thread->setHost(this, &c);
    }
    if (m_thread->isRunning())
        return -1;
    AddThread* worker = m_thread;
    QObject::connect(worker, &AddThread::SglAddFinishedOne, &c, &Controller::SltAddFinishedOne, Qt::UniqueConnection);
    QObject::connect(worker, &AddThread::SglAddFinishedAll, &c, &Controller::SltAddFinishedAll, Qt::UniqueConnection);
    QObject::connect(worker, &AddThread::SglAddFailed, &c, &Controller::SltAddFailed, Qt::UniqueConnection);
    QObject::connect(worker, &AddThread::SglHasLowPic, &c, &Controller::SltHasLowPic, Qt::UniqueConnection);
    QObject::connect(worker, &AddThread::SglHasSameFiles, &c, &Controller::SltHasSameFiles, Qt::UniqueConnection);
    QObject::connect(worker, &AddThread::SglHasNoConformPic, &c, &Controller::SltHasNoConformPic,
                     Qt::UniqueConnection);
    worker->setPaths(paths);   // the worker walks the folders among them
    worker->setFolderDepth(depth);
    worker->setSupportedFormats(c.supportedFormats());
    worker->setPartModel(c.partModel());
    worker->setModel(c.listModel());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        worker->setScreenArea(screen->availableGeometry());
    worker->start();
    c.showLoading();
    return 0;
}

bool AddFlow::isAdding() const { return m_thread && m_thread->isRunning(); }

void AddFlow::stop()
{
    if (m_thread)
        m_thread->stop();
}

void AddFlow::wait()
{
    if (m_thread)
        m_thread->wait();
}

QVector<CTableItem*> AddFlow::allItems() const { return m_controller.allItems(); }

quint64 AddFlow::probeImage(const QString& path) { return m_controller.probeThumbnail(toNativePath(path)); }

QString AddFlow::makeThumbnail(const QString& path) { return m_controller.makeThumbnail(path); }

QString AddFlow::engineThumbnailPath(const QString& nativePath) const
{
    return TPartModel::thumbnailPath(nativePath);
}

bool AddFlow::preparePhotoFiles(CTableItem* item, const QString& nativePath, const QString& workingImage,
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
    const QString thumbnail = toNativePath(prefixFolder() + stem + ".bmp");
    if (!squareThumbnail(working, thumbnailSide()).save(thumbnail, "BMP", 100))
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
    item->setPreviewSize(copySize);
    return true;
}

void AddFlow::appendRecord(CTableItem* item)
{
    m_controller.appendItem(item);
    m_controller.listModel()->appendItem(item);
    emit m_controller.SglRecordAdded(item);
}

void AddFlow::finishedOne()
{
    if (QAbstractItemView* view = m_controller.m_listView) {
        view->viewport()->update();
        view->scrollToBottom();
    }
}

void AddFlow::finishedAll()
{
    if (m_controller.isReporting()) {
        m_endPending = true;   // a report box is open; end the add after it
        return;
    }
    m_endPending = false;
    m_controller.updateLensCorrectAction();
    if (m_thread) {
        QObject::disconnect(m_thread, nullptr, &m_controller, nullptr);
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_controller.freeRetired();
    m_controller.hideLoading();
    emit m_controller.SglAddDone();
}

void AddFlow::failed(const QStringList& list)
{
    // One name a line; a long list names the first ones and counts the rest, so the box
    // stays on the screen.
    constexpr int kShownNames = 10;
    QStringList names = list.mid(0, list.size() > kShownNames ? kShownNames - 1 : kShownNames);
    if (names.size() < list.size())
        names.append(Controller::tr("and %1 more").arg(list.size() - names.size()));
    Controller::Message m;
    m.title = Controller::tr("Error");
    m.text = QString("%1\n\n%2")
                 .arg(list.size() == 1 ? Controller::tr("Failed to load, please make sure the photo is not damaged.")
                                       : Controller::tr("Failed to load, please make sure the photos are not damaged."),
                      names.join("\n"));
    m.buttons = QMessageBox::Ok;
    m_controller.report(m);
}

void AddFlow::tooSmall(int num)
{
    Controller::Message m;
    m.title = Controller::tr("Information");
    // One sentence with the number in it: each language words its own plural.
    m.text = QObject::tr("Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos "
                         "that do not match", nullptr, num);
    m.buttons = QMessageBox::Ok;
    m_controller.report(m);
}

void AddFlow::sameFiles(const QStringList& sameList)
{
    m_controller.changeSkinPart("Message");
    Controller::Message m;
    m.picture = SkinManager::instance()->getPixmap(QStringLiteral("MsgCleanUp"));
    m.title = Controller::tr("Duplicate file");
    m.text = QObject::tr("There are %n repeated pictures", nullptr, sameList.size());
    m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    m.acceptText = Controller::tr("Replace");
    m.rejectText = Controller::tr("Skip");
    m_controller.report(m, [this, sameList](int answer) {
        if (answer != QMessageBox::Ok)
            return;
        for (const QString& path : sameList)
            replaceDuplicate(path);
        m_controller.listModel()->setItems(m_controller.allItems());
        m_controller.freeRetired();
        if (QAbstractItemView* view = m_controller.m_listView)
            view->viewport()->update();
    });
}

void AddFlow::replaceDuplicate(const QString& path)
{
    const QString key = photoKey(path);
    QVector<CTableItem*> items = m_controller.allItems();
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
        if (items[i] == m_controller.currentItem())
            m_controller.setCurrentItem(fresh);
        m_controller.retire(items[i]);   // the old record stays alive: a worker may still hold it
        items[i] = fresh;
        OpenHandleMap::instance().remove(key);
    }
    m_controller.setItems(items);
}

void AddFlow::nothingAdded()
{
    if (m_controller.allItems().isEmpty())
        m_controller.showEmptyList();
}
