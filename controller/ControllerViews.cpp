// The controller's calls into the windows. Each does nothing while its window does not
// exist, so the flows also run without any window.
#include "controller/Controller.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QMessageBox>
#include <QMenu>
#include <QStackedWidget>

#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/PreviewImageFiles.h"
#include "controller/TPartModel.h"
#include "controller/WorkFolders.h"
#include "controller/flows/ExportFlow.h"
#include "gui/frame/CCommonFrame.h"
#include "gui/skin/SkinManager.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"
#include "views/ViewCoordinator.h"
#include "views/grid/IconStyle.h"
#include "views/grid/ViewDelegate.h"
#include "views/main/PhotoInfoWidget.h"
#include "views/vivanto/Loading.h"
#include "views/vivanto/PreviewPanes.h"
#include "views/vivanto/Vivanto.h"
#include "views/dialogs/MyOutputSettingView.h"
#include "views/dialogs/UpdateServices.h"
#include "views/dialogs/UpdateView.h"
#include "views/dialogs/MyAboutView.h"

namespace {

// Gives null both for a null pointer and for a widget of another class, so one null check at the
// caller covers both.
PhotoInfoWidget* mainOf(QWidget* w) { return qobject_cast<PhotoInfoWidget*>(w); }

// The engine's own screen copy: its header says whether it can be shown, without a decode
// on the GUI thread.
bool readablePicture(const QString& path)
{
    // canRead() looks at the format and size() at the header. A format that cannot tell its size
    // from the header therefore counts as not readable here.
    QImageReader reader(path);
    return reader.canRead() && reader.size().isValid();
}

}  // namespace

// Binds the main window and wires its list, icon style and delegate to this controller. A null
// widget only unbinds: the old one gets the empty actions and nothing else is touched. Call it
// before setMainFrame, which can add the settings menu only to a widget that is already bound.
void Controller::setMainWidget(PhotoInfoWidget* widget)
{
    // The widget bound before asks nothing of this controller any more: it may outlive it.
    if (auto* before = mainOf(m_mainWidget); before && before != widget)
        before->setActions(noPhotoActions());
    m_mainWidget = widget;
    if (!widget)
        return;
    widget->setActions(*this);
    QListView* view = widget->listView();
    setListView(view);
    if (IconStyle* style = widget->iconStyle()) {
        style->setView(view);
        connect(style, &IconStyle::doubleclicked, this, [this](const QModelIndex& index) { SltShowVivanto(index); });
    }
    if (ViewDelegate* delegate = widget->viewDelegate()) {
        delegate->setView(view);
        view->setItemDelegate(delegate);
    }
    connect(widget, &PhotoInfoWidget::SglCancelExport, this, &Controller::SltAbortExport);
    // Unique, so binding the same widget again leaves a single SglOnePic connection to it.
    connect(this, &Controller::SglOnePic, widget, &PhotoInfoWidget::SltSetMask, Qt::UniqueConnection);
    // A model handed over earlier through setPartModel is kept; only without one does the
    // controller make and own its own.
    if (!m_partModel) {
        m_partModel = new TPartModel;   // ours: deleted at exit, before the services it calls
        m_ownsPartModel = true;
        m_partModel->setController(this);
        bindPartModel();
    }
}

// Takes a model that stays the caller's. The controller's own model is deleted first, unless the
// very same object is passed, in which case only the ownership ends. After a null model, the next
// setMainWidget with a widget makes a new one.
void Controller::setPartModel(TPartModel* model)
{
    if (m_ownsPartModel && m_partModel != model)
        delete m_partModel;
    m_partModel = model;
    m_ownsPartModel = false;
    bindPartModel();
}

// Binding may happen more than once for the same model, so the old connections are dropped first;
// otherwise one message would open several boxes. The null method in disconnect matches whatever
// this controller connected to the signal, which is how the lambdas below are reached.
void Controller::bindPartModel()
{
    if (!m_partModel)
        return;
    // The service object's words for the user (bug report results) come as message boxes.
    disconnect(m_partModel, SIGNAL(SglMessage(QString,QString)), this, nullptr);
    disconnect(m_partModel, SIGNAL(SglFirstUpdateQueryDone(int)), this, nullptr);
    // The start-up query answers whenever it does; an offer asked for meanwhile follows it.
    connect(m_partModel, &TPartModel::SglFirstUpdateQueryDone, this, [this] { offerNewVersion(); });
    connect(m_partModel, &TPartModel::SglMessage, this, [this](const QString& title, const QString& text) {
        Message m;
        m.title = title;
        m.text = text;
        m.buttons = QMessageBox::Ok;
        m.objectName = QStringLiteral("PartModelMessage");
        report(m);
    });
}

// Registers the close question with this controller as its user data, a raw pointer that
// deleteViews takes back. With a null frame the menu is ignored as well.
void Controller::setMainFrame(CCommonFrame* frame, QMenu* settingsMenu)
{
    m_mainFrame = frame;
    if (!frame)
        return;
    frame->setCloseCallback(&Controller::canCloseMainFrame, this);
    if (auto* widget = mainOf(m_mainWidget); widget && settingsMenu)
        widget->addMenu(settingsMenu);
}

// A plain function pointer carries no object, so the controller travels in userData. Without one,
// the frame may close.
bool Controller::canCloseMainFrame(void* userData)
{
    return !userData || static_cast<Controller*>(userData)->confirmExit();
}

// Closing the preview frame is decided by stopPreview, so the answer to the question also runs the
// stop.
bool Controller::canClosePreviewFrame(void* userData)
{
    return !userData || static_cast<Controller*>(userData)->stopPreview();
}

// Fills the output settings for one of three cases and runs the dialog. With 5 photos in the grid
// and none selected, the view gets count 5 and mode 0; with 2 selected, count 2 and mode 1; from
// the enhancement view, count 1 and mode 1 regardless of the selection. The view is made once,
// with the first caller, and reused while it exists.
void Controller::showOutputSettingView(QWidget* caller)
{
    if (g_runLog)
        g_runLog->write(CTextLog::Info, QStringLiteral("Show output setting window"));
    if (!m_outputView) {
        m_outputView = new MyOutputSettingView(*this, caller, Qt::FramelessWindowHint);
        forgetWhenDeleted(m_outputView);
    }
    MyOutputSettingView* view = m_outputView;
    // From the enhancement view the output is the photo on show, whatever the grid selects.
    const bool fromPreview = caller && caller == m_vivanto;
    // The export flow keeps this flag until the dialog call below has returned. A null caller
    // never counts as the preview, even while m_vivanto is null too.
    m_export->setFromPreview(fromPreview);
    if (fromPreview) {
        view->setFromEditPage(true);
        view->setPhotoCount(1);
        view->setExportMode(1);
    } else if (selectedCount() == 0) {
        view->setFromEditPage(false);
        view->setPhotoCount(allItems().size());
        view->setExportMode(0);
    } else {
        view->setFromEditPage(false);
        view->setPhotoCount(selectedCount());
        view->setExportMode(1);
    }
    const bool advanced = g_config && g_config->openAdvance();
    view->setResizeType(g_config ? g_config->resizeType() : QString());
    view->adjustForLanguage();
    // setChecked emits no clicked(), and no toggled() when the state stays as it was, so the slot
    // is called directly afterwards to bring the view in line with the setting.
    if (view->AdvancedBtn)
        view->AdvancedBtn->setChecked(advanced);
    view->SltAdvancedBtn(advanced);
    view->adjustNamingWidgets();

    ViewCoordinator::runSettingsDialog(view, caller, mainOf(m_mainWidget));
    m_export->setFromPreview(false);
}

void Controller::raisePreviewFrame()
{
    if (m_previewFrame)
        m_previewFrame->raise();
}

void Controller::showMainWindow()
{
    if (!m_mainFrame)
        return;
    if (!m_mainFrame->isVisible())
        m_mainFrame->show();
    // Only the minimized bit is cleared, so a maximized window comes back maximized: minimized and
    // maximized (1 + 2) becomes maximized and active (2 + 8).
    m_mainFrame->setWindowState((m_mainFrame->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_mainFrame->activateWindow();
}

// Opens the item's picture in the enhancement view and tells whether it can be shown. False comes
// for a null item or an unreadable picture.
bool Controller::openPreviewView(CTableItem* item)
{
    if (!item)
        return false;
    auto* widget = mainOf(m_mainWidget);
    if (!widget)
        return readablePicture(item->imagePath());   // no window: the job still runs

    // The view and its frame are made on the first opening and reused while they exist. The main
    // widget must be bound by then, since it is given the view.
    if (!m_vivanto) {
        // The panes' scaled copies go with the other temporary pictures.
        setPreviewCacheFolder(picFolder());
        m_vivanto = new Vivanto(*this, nullptr, Qt::WindowFlags());
        m_previewFrame = ViewCoordinator::makePreviewFrame(m_vivanto);
        forgetWhenDeleted(m_vivanto);
        forgetWhenDeleted(m_previewFrame);
        m_previewFrame->setCloseCallback(&Controller::canClosePreviewFrame, this);
        m_vivanto->setupFrameButtons(m_previewFrame);
        widget->setPreviewWidget(m_vivanto);
    }
    Vivanto* view = m_vivanto;
    view->loadImage(item->imagePath());
    if (item->filePath() == item->imagePath())   // the example photo
        view->setBeforeImage(item->imagePath());
    // Leaves before the buttons and the frame are touched. The view has already been given the
    // path by then, but a hidden frame stays hidden.
    if (!readablePicture(item->imagePath()))
        return false;

    // Lens correction is offered for RAW photos only; for others the button is hidden and cannot
    // be checked.
    const bool raw = isRawSuffix(item->fileName());
    if (QAbstractButton* lens = view->form().LensCorrectBtn) {
        lens->setVisible(raw);
        lens->setCheckable(raw);
        if (raw)
            lens->setChecked(g_config && g_config->autoCorrection());
    }
    // The signal carries "disabled", hence the negation: a RAW photo sends false.
    emit SglAutoCorrectDisabled(!raw);
    if (view->form().FaceEnhanceBtn)
        view->form().FaceEnhanceBtn->setChecked(g_config && g_config->faceEnhance());
    if (view->form().EyesEnlargeBtn)
        view->form().EyesEnlargeBtn->setChecked(g_config && g_config->eyesEnlarge());
    updateFrameActions();
    view->updateButtonStates();
    view->setSlider(item->sliderPos(), item->aiValue());

    // Placed before it is shown, so the frame does not appear in one spot and then jump to
    // another.
    ViewCoordinator::placePreviewFrame(m_previewFrame, view, widget, m_mainFrame);
    view->showMaskView();
    m_previewFrame->show();
    m_previewFrame->activateWindow();
    return true;
}

bool Controller::isPreviewShownAndIdle() const
{
    return m_vivanto && m_previewFrame && m_previewFrame->isVisible() && !m_vivanto->isBusy();
}

// The same preview file goes to both loadImage and setBeforeImage, so the two sides start from one
// picture.
void Controller::showPreviewLoading(int viewState)
{
    if (!m_vivanto || !m_currentItem)
        return;
    m_vivanto->loadImage(m_currentItem->previewPath());
    m_vivanto->setBeforeImage(m_currentItem->previewPath());
    m_vivanto->setViewState(viewState);
    m_vivanto->updateButtonStates();
}

// Hands the finished picture to the view and calls `shown` once it is in place. Without a view,
// `shown` runs before this method returns; with one, it may run later, from SglMaskClosed. A newer
// call drops the callback of an older one that is still waiting.
void Controller::closeMask(const QString& right, std::function<void()> shown, const QByteArray& content)
{
    if (!m_vivanto) {
        // No view writes it (a run without windows, where nothing is shown): the file still
        // holds the strength chosen.
        if (!content.isEmpty())
            writeBmpBlock(reinterpret_cast<const unsigned char*>(content.constData()), right.toUtf8().constData());
        if (shown)
            shown();
        return;
    }
    // The panes make their pictures off the GUI thread: the mask goes when they are in place.
    // The view tells that once for the pictures it caught up with, however many were asked.
    disconnect(m_maskShown);
    if (shown)
        m_maskShown = connect(m_vivanto, &Vivanto::SglMaskClosed, this, [this, shown] {
            // Disconnected before the callback runs: `shown` may lead to another closeMask, whose
            // new connection would otherwise be cut here.
            disconnect(m_maskShown);
            shown();
        });
    // Called after the connect, so a signal sent during this call is not missed.
    m_vivanto->SltCloseMaskView(right, content);
}

// The waiting callback of closeMask is dropped first, so a picture that still arrives after the
// failure does not trigger it.
void Controller::showPreviewFailed()
{
    disconnect(m_maskShown);
    if (m_vivanto)
        m_vivanto->showPictureAlone();
}

void Controller::setBeforeImage(const QString& path)
{
    if (m_vivanto)
        m_vivanto->setBeforeImage(path);
}

void Controller::updateFrameActions() { emit SglFeatureActionsChanged(); }

void Controller::changeSkinPart(const QString& part) { SkinManager::instance()->ChangePart(part); }

void Controller::showLoading()
{
    auto* widget = mainOf(m_mainWidget);
    if (!widget)
        return;
    if (!m_loadingOverlay) {
        m_loadingOverlay = ViewCoordinator::makeLoadingBadge(widget, &m_loadingSpinner);
        forgetWhenDeleted(m_loadingOverlay);
    }
    // Placed on each call, not just when made, because the window may have changed its size or
    // position since.
    ViewCoordinator::placeLoadingBadge(m_loadingOverlay, widget, m_listView.data());
    m_loadingOverlay->show();
}

// The overlay is deleted, not kept hidden, so the next showLoading builds a new one. Repeated
// calls do nothing.
void Controller::hideLoading()
{
    if (!m_loadingOverlay)
        return;
    m_loadingOverlay->close();
    delete m_loadingOverlay;   // the spinner is its child
    m_loadingOverlay = nullptr;
    m_loadingSpinner = nullptr;
}

void Controller::showEmptyList()
{
    if (auto* widget = mainOf(m_mainWidget)) {
        widget->stackedWidget->setCurrentIndex(0);
        widget->setExportButtonsVisible(false);
    }
    // Takes back the true that openPreviewView sends for a photo that is not RAW, so it does not
    // outlast the emptied list.
    emit SglAutoCorrectDisabled(false);
}

void Controller::closePreviewFrame()
{
    closePreviewFrame(false);
}

// close() sends the frame a close event and hide() does not, so hideOnly skips whatever hangs on
// that event. A frame already hidden is left alone.
void Controller::closePreviewFrame(bool hideOnly)
{
    if (!m_previewFrame || !m_previewFrame->isVisible())
        return;
    if (hideOnly)
        m_previewFrame->hide();
    else
        m_previewFrame->close();
}

void Controller::setLensCorrectionAvailable(bool available)
{
    emit SglAutoCorrectDisabled(!available);
    updateFrameActions();
}

bool Controller::isExportPageShown() const
{
    auto* widget = mainOf(m_mainWidget);
    return widget && widget->isExportPageVisible();
}

// Locks the title buttons even without a main window; endExportPage unlocks them in the same way,
// so the two calls must stay paired.
void Controller::beginExportPage()
{
    setTitleButtonsEnabled(false);
    if (auto* widget = mainOf(m_mainWidget)) {
        widget->setActionsVisible(false);
        widget->showExportPage(m_export->count());
        showMainWindow();
    }
}

// With 10 photos, finished 3 marks three. When finished reaches 10 with a failure among them, the
// mark is skipped and only the percentage moves on.
void Controller::showExportProgress(int finished, int percent, bool allWritten)
{
    auto* widget = mainOf(m_mainWidget);
    if (!widget)
        return;
    // "Export Complete" only when every photo was written.
    if (finished > 0 && (allWritten || finished < m_export->count()))
        widget->SltSetMask(finished);
    widget->SltTextChange(percent);
}

// Photos that failed are subtracted from the total: 10 photos with 2 failures report 8 of 10. When
// all were written, the page keeps the text it already has.
void Controller::endExportPage(bool allWritten)
{
    if (auto* widget = mainOf(m_mainWidget)) {
        if (!allWritten)
            widget->showExportResult(m_export->count() - m_export->failedPhotos().size(), m_export->count());
        widget->setExportResultPage(1);
    }
    showMainWindow();
    setTitleButtonsEnabled(true);
}

void Controller::closeExportPage()
{
    if (auto* widget = mainOf(m_mainWidget))
        widget->closeExportPage();
}

void Controller::setTitleButtonsEnabled(bool enabled) { emit SglTitleButtonsEnabled(enabled); }

QWidget* Controller::previewWidget() const { return m_vivanto; }

// Takes the views down in an order where nobody keeps a pointer to a deleted one: callbacks and
// references are cleared first, then the objects go.
void Controller::deleteViews()
{
    hideLoading();
    // The main frame is not deleted here, so it must forget the callback that points to this
    // controller.
    if (m_mainFrame)
        m_mainFrame->setCloseCallback(nullptr, nullptr);
    if (m_partModel)
        m_partModel->setUpdateView(nullptr);
    if (m_updateView)
        attachUpdateView(nullptr);
    // The output view may live in the enhancement view: it goes first.
    delete m_outputView;
    m_outputView = nullptr;
    delete m_updateView;
    m_updateView = nullptr;
    delete m_aboutView;
    m_aboutView = nullptr;
    if (auto* widget = mainOf(m_mainWidget))
        widget->setPreviewWidget(nullptr);
    // Deleting the frame may delete the view inside it. The QPointer turns null in that case, so
    // the delete below does nothing; otherwise it removes the view itself.
    QPointer<Vivanto> vivanto(m_vivanto);
    delete m_previewFrame;
    m_previewFrame = nullptr;
    delete vivanto.data();
    m_vivanto = nullptr;
    // Only this controller's model is taken off; a list view that shows another model keeps it.
    if (m_listView && m_listModel && m_listView->model() == m_listModel)
        m_listView->setModel(nullptr);
}
