/*
 * Holds the part of the controller that owns its lifetime, the message boxes, the photo list and
 * the decision to exit. The record list is guarded by a mutex and mirrored in the list model, so
 * each change is made to both. Records taken off the list are parked in m_retired and freed later
 * by freeRetired, because other code may still point at them. Deleting is refused while an export
 * runs, and the exit path stops the export before it empties the temporary folders.
 */
#include "controller/Controller.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QThread>

#include "common/FileUtils.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/AddThread.h"
#include "controller/ExportPhotoThread.h"
#include "controller/OpenHandleMap.h"
#include "controller/OpenHandleThread.h"
#include "controller/TPartModel.h"
#include "controller/ThreadList.h"
#include "controller/WorkFolders.h"
#include "controller/engine/EngineSession.h"
#include "gui/views/KQMessageBox.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"
#include "views/vivanto/Vivanto.h"

namespace {

// Made on first use, ended by destroyInstance: never by a static destructor, which would
// run after the application object, the engine's and the services' statics are gone.
Controller* g_controller = nullptr;

const char* const kRawSuffixes[] = {"3fr", "fff", "arw", "srf", "sr2", "crw", "cr2", "dcr",
                                    "kdc", "dng", "erf", "mrw", "nef", "nrw", "orf", "pef",
                                    "raf", "raw", "rw2", "x3f", "mef", "iiq", "exr"};

}  // namespace

Controller* Controller::instance()
{
    if (!g_controller) {
        g_controller = new Controller;
        // A program (or a test) that does not end the controller itself ends it while the
        // application object still exists.
        if (QCoreApplication::instance())
            qAddPostRoutine(&Controller::destroyInstance);
    }
    return g_controller;
}

// The global pointer is cleared only after shutdown has finished. Code reached from shutdown that
// calls instance() therefore still gets this object; with the pointer cleared earlier it would
// create a second controller.
void Controller::destroyInstance()
{
    Controller* controller = g_controller;
    if (!controller)
        return;
    controller->shutdown();
    g_controller = nullptr;
    delete controller;
}

void Controller::shutdown()
{
    if (m_shutDown)
        return;
    // Set before the work starts, so a nested or later call returns at once. Workers stop before
    // the views and the model they may use are deleted.
    m_shutDown = true;
    stopWorkers();
    deleteViews();
    if (m_ownsPartModel)
        delete m_partModel;   // releases the update client while its services still exist
    // The accessors test this pointer, so a late supportedFormats or makeThumbnail returns an
    // empty result instead of reaching a deleted model. A model supplied by the caller is only
    // forgotten here, not deleted.
    m_partModel = nullptr;
    m_ownsPartModel = false;
    // The engine handles close while the engine is certainly alive.
    OpenHandleMap::instance().clear();
}

void Controller::setMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }

// Blocks until the question is answered and returns the standard button chosen. An installed
// handler replaces the box entirely, so none of the options below apply to it.
int Controller::ask(const Message& message)
{
    if (m_messageHandler)
        return m_messageHandler(message);
    QWidget* owner = message.over ? message.over : m_mainWidget.data();
    KQMessageBox box(message.title, message.text, QMessageBox::StandardButtons(message.buttons), owner, false,
                     Qt::FramelessWindowHint);
    if (!message.objectName.isEmpty())
        box.setObjectName(message.objectName);
    if (!message.picture.isNull()) {
        // The box's column holds its title first: the picture goes above it.
        if (auto* column = qobject_cast<QBoxLayout*>(box.titleLabel()->parentWidget()->layout())) {
            auto* picture = new QLabel(box.titleLabel()->parentWidget());
            picture->setObjectName(QStringLiteral("picture"));
            picture->setPixmap(message.picture);
            column->insertWidget(0, picture, 0, Qt::AlignHCenter);
        }
    }
    // The captions go to the Yes/No pair when Yes is among the buttons, otherwise to Ok/Cancel.
    const bool yesNo = message.buttons & QMessageBox::Yes;
    if (!message.acceptText.isEmpty())
        box.setButtonText(yesNo ? QMessageBox::Yes : QMessageBox::Ok, message.acceptText);
    if (!message.rejectText.isEmpty())
        box.setButtonText(yesNo ? QMessageBox::No : QMessageBox::Cancel, message.rejectText);
    if (message.okWhenExportEnds) {
        // The box is the connection's context object, so the connection ends with the box and the
        // captured reference cannot outlive it. Clicking the button, rather than closing the box,
        // gives the same answer as a user's click.
        connect(this, &Controller::SglExportDone, &box, [&box] {
            for (QPushButton* b : {box.firstButton(), box.secondButton(), box.thirdButton()})
                if (b && b->property("value").toInt() == QMessageBox::Ok) {
                    b->click();
                    return;
                }
        });
    }
    return box.exec();
}

TableModel* Controller::listModel()
{
    if (!m_listModel)
        m_listModel = new TableModel;
    return m_listModel;
}

void Controller::setListView(QAbstractItemView* view)
{
    m_listView = view;
    if (view) {
        view->setModel(listModel());
        listModel()->setView(view);
    }
}

bool Controller::isOnlyThread() const { return m_threadList->count() == 1; }

// Returns a copy made under the lock, so callers can loop over it while the list changes. The copy
// holds the same record pointers; the lock does not protect the records themselves.
QVector<CTableItem*> Controller::allItems() const
{
    QMutexLocker locker(&m_itemsLock);
    return m_items;
}

void Controller::setItems(const QVector<CTableItem*>& items)
{
    QMutexLocker locker(&m_itemsLock);
    m_items = items;
}

// The view's indexes are mapped through the list model before their record pointer is read.
// Indexes without a record are skipped, so the result can be shorter than selectedCount.
QVector<CTableItem*> Controller::selectedItems() const
{
    QVector<CTableItem*> result;
    if (!m_listView || !m_listView->selectionModel())
        return result;
    for (const QModelIndex& idx : m_listView->selectionModel()->selectedIndexes()) {
        const QModelIndex source = m_listModel ? m_listModel->sourceIndex(idx) : idx;
        if (auto* item = static_cast<CTableItem*>(source.internalPointer()))
            result.append(item);
    }
    return result;
}

int Controller::selectedCount() const
{
    if (!m_listView || !m_listView->selectionModel())
        return 0;
    return m_listView->selectionModel()->selectedIndexes().size();
}

QString Controller::outputPath() const { return g_config ? g_config->outputPath() : QString(); }

// Files that no longer exist count as zero.
qint64 Controller::totalSourceSize() const
{
    qint64 total = 0;
    for (CTableItem* item : allItems()) {
        const QFileInfo info(item->filePath());
        if (info.exists())
            total += info.size();
    }
    return total;
}

QStringList Controller::supportedFormats() const
{
    return m_partModel ? m_partModel->supportedFormats() : QStringList();
}

// For example, "*.JPG", "jpg" and "*.png" give "jpg" and "png", in the order first met.
QStringList Controller::supportedSuffixes() const
{
    QStringList result;
    for (QString pattern : supportedFormats()) {
        if (pattern.startsWith("*."))
            pattern.remove(0, 2);
        pattern = pattern.toLower();
        if (!pattern.isEmpty() && !result.contains(pattern))
            result.append(pattern);
    }
    return result;
}

// Without a model the answer is 1000000, which probeImage splits into width 1000000 and height 0
// and so rejects.
quint64 Controller::probeThumbnail(const QString& path)
{
    return m_partModel ? m_partModel->probeThumbnail(path) : 1000000u;
}

QString Controller::makeThumbnail(const QString& path)
{
    return m_partModel ? m_partModel->makeThumbnail(path) : QString();
}

// The leading "::" is required: without it the name would resolve to this member, which would call
// itself endlessly.
bool Controller::acceptSupportedFile(const QString& path, QStringList& accepted, const QStringList& supported)
{
    return ::acceptSupportedFile(path, accepted, supported);   // the rule the drop check uses too
}

// Only the text after the last dot counts, in any case: "IMG_1.CR2" matches "cr2". A name without
// a dot is compared whole, so a bare suffix such as "nef" works too.
bool Controller::isRawSuffix(const QString& fileName)
{
    const int dot = fileName.lastIndexOf('.');
    const QString suffix = dot < 0 ? fileName : fileName.mid(dot + 1);
    for (const char* raw : kRawSuffixes)
        if (suffix.compare(QLatin1String(raw), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Controller::deleteSelected()
{
    // The list being exported stays as it is until the export has ended.
    if (isExporting())
        return;
    // Exactly the selected photos go, from the controller's list and the model alike.
    const QVector<CTableItem*> chosen = selectedItems();
    if (chosen.isEmpty())
        return;
    // The preview is closed and stopped before its record leaves the list, and the photo's open
    // engine handle is dropped by the same path key used to store it.
    for (CTableItem* item : chosen) {
        if (item == m_currentItem) {
            closePreviewFrame();
            stopPreview();
        }
        OpenHandleMap::instance().remove(photoKey(item->filePath()));
    }
    {
        // The lock covers only the removal. It must be released before allItems() is called below,
        // which takes the same non-recursive mutex and would otherwise deadlock.
        QMutexLocker locker(&m_itemsLock);
        for (CTableItem* item : chosen)
            m_items.removeOne(item);
    }
    // The records are parked before the model drops its rows; freeRetired then decides which can
    // be freed now.
    m_retired += chosen;
    listModel()->removeItems(chosen);
    freeRetired();
    updateLensCorrectAction();
    if (allItems().isEmpty())
        showEmptyList();
}

void Controller::deleteAll()
{
    if (isExporting())
        return;
    for (CTableItem* item : allItems()) {
        if (item == m_currentItem) {
            closePreviewFrame();
            stopPreview();
        }
        OpenHandleMap::instance().remove(photoKey(item->filePath()));
    }
    // Must come before the list is emptied, or allItems() would return nothing and the records
    // would never be freed.
    m_retired += allItems();
    setItems({});
    listModel()->setItems({});
    freeRetired();
    showEmptyList();
}

// One raw photo is enough: a list of "a.jpg" and "b.nef" turns the correction on, one of "a.jpg"
// alone turns it off. An empty list leaves the setting unchanged.
void Controller::updateLensCorrectAction()
{
    const QVector<CTableItem*> items = listModel()->items();
    if (items.isEmpty())
        return;
    bool raw = false;
    for (CTableItem* item : items)
        raw = raw || isRawSuffix(item->fileName());
    setLensCorrectionAvailable(raw);
}

// Returns true when the close may go ahead. The question is asked only if an export is running and
// its page is shown; a running export without its page is stopped without asking. Closing the box
// counts as Cancel.
bool Controller::confirmExit()
{
    bool decision = true;
    if (isExporting() && isExportPageShown()) {
        Message m;
        m.title = tr("Information");
        m.text = tr("There are on-going taks. Closing would result in on-going task failure. Still want to exit?");
        m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        m.acceptText = tr("Exit");
        // Once the export has ended nothing is lost any more: the close goes ahead.
        m.okWhenExportEnds = true;
        decision = ask(m) == QMessageBox::Ok;
    }
    // Happens for either answer, so the preview frame closes even when the user chooses to stay.
    closePreviewFrame();
    if (decision) {
        // A running export is stopped and waited for: its worker thread must not be
        // destroyed while it runs, and its half-written target is removed by the worker.
        stopExportAndWait();
        stopPreview();
        // A pane's picture being made would write its copy into the emptied folder.
        if (m_vivanto)
            m_vivanto->stopPictures();
        emptyTemporaryFolders();
    }
    return decision;
}
