#pragma once
// The hub of the photo workflow: it holds the photo list and the views, and the three flows
// that do the work (controller/flows: AddFlow, PreviewFlow, ExportFlow). The flows' slots and
// operations keep their names here, each a one-line forward (ControllerFlows.cpp).
#include <QMutex>
#include <QModelIndex>
#include <QObject>
#include <QAbstractItemView>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

#include "controller/OpenHandleMap.h"
#include "gui/frame/CCommonFrame.h"
#include "views/PhotoActions.h"

class Loading;
class MyAboutView;
class MyBugReportView;
class MyOutputSettingView;
class MyUpdateView;
class PhotoInfoWidget;
class QMenu;
class QTimer;
class Vivanto;
class CTableItem;
class QDialog;
class TableModel;
class ThreadList;
class TPartModel;
class AddFlow;
class PreviewFlow;
class ExportFlow;

class Controller : public QObject, public IPhotoActions
{
    Q_OBJECT
public:
    static Controller* instance();
    /** Ends the controller at exit, after the event loop returned: the workers first, then
     *  the views and the engine service object it made, then the engine handles. Safe to
     *  call twice; the application's teardown calls it when main did not. */
    static void destroyInstance();
    ~Controller() override;

    /** One question or report to the user: title, text, standard buttons and the captions
     *  of the Ok/Yes and Cancel/No buttons (empty keeps the standard ones); the result is
     *  the standard button clicked, Cancel when the box was closed. A window shows a
     *  message box; tests answer instead. */
    struct Message {
        QString title;
        QString text;
        int buttons = 0;
        QString acceptText;
        QString rejectText;
        QString objectName;
        /** The box answers itself with Ok once the running export has ended. */
        bool okWhenExportEnds = false;
        /** Shown above the title when not null. */
        QPixmap picture;
        /** The window the box stands over (the main widget when null): a box is kept above
         *  its owner's window, which comes to the front with it and gets the focus back. */
        QWidget* over = nullptr;
    };
    using MessageHandler = std::function<int(const Message&)>;
    void setMessageHandler(MessageHandler handler);
    MessageHandler messageHandler() const { return m_messageHandler; }
    int ask(const Message& message);

    // ---- binding ----
    /** Start-up: the main widget asks this controller from now on (a widget bound before
     *  gets the set that does nothing back, as the bound one does at the controller's end)
     *  and its grid gets the list model; the engine service object is made (which starts
     *  the engine) unless one was given. */
    void setMainWidget(PhotoInfoWidget* widget);
    /** Start-up: the main frame asks confirmExit before it closes; its settings menu goes
     *  into the main widget. The frame follows SglTitleButtonsEnabled,
     *  SglAutoCorrectDisabled and SglFeatureActionsChanged. */
    void setMainFrame(CCommonFrame* frame, QMenu* settingsMenu = nullptr);
    static bool canCloseMainFrame(void* userData);
    static bool canClosePreviewFrame(void* userData);
    QWidget* previewWidget() const;
    /** Opens the output choices; until that dialog exists, exports with the stored
     *  settings: from the enhancement view its photo, else the selection or every photo. */
    void showOutputSettingView(QWidget* caller) override;
    void raisePreviewFrame() override;
    void showMainWindow();
    void closePreviewFrame();
    /** With `hideOnly` the enhancement view's frame is hidden instead of closed. */
    void closePreviewFrame(bool hideOnly) override;
    MyOutputSettingView* outputSettingView() const { return m_outputView; }
    /** The list model; made on first use (the main widget's binding makes it). */
    TableModel* listModel();
    /** The list view the model follows (the main widget's grid). */
    void setListView(QAbstractItemView* view);
    QWidget* mainWidget() const { return m_mainWidget; }
    /** The engine service object; thumbnails go through it. Not owned: the caller keeps
     *  it alive for the controller's life. */
    void setPartModel(TPartModel* model);
    TPartModel* partModel() const { return m_partModel; }

    // ---- accessors (any thread where noted) ----
    ThreadList* threadList() const { return m_threadList; }   // any thread
    bool isOnlyThread() const;                                // any thread
    CTableItem* currentItem() const override { return m_currentItem; }
    void setCurrentItem(CTableItem* item) { m_currentItem = item; }
    QVector<CTableItem*> allItems() const override;           // any thread
    void setItems(const QVector<CTableItem*>& items);         // any thread
    QVector<CTableItem*> selectedItems() const override;
    int selectedCount() const override;
    bool isAdding() const override;
    QString outputPath() const override;
    qint64 totalSourceSize() const override;
    QStringList supportedFormats() const override;
    /** The suffixes of `supportedFormats`, without "*.", lower case, each once. */
    QStringList supportedSuffixes() const;
    quint64 probeThumbnail(const QString& path);
    QString makeThumbnail(const QString& path);
    QString resultPath() const;
    bool replaceChoice() const;
    int currentPreviewSerial() const;

    // ---- photo list ----
    /** Accepts `path` into `accepted` when its suffix is one of `supported` (patterns
     *  such as "*.jpg" or plain suffixes), compared without regard to case. */
    static bool acceptSupportedFile(const QString& path, QStringList& accepted,
                                    const QStringList& supported);
    /** Records taken off the list that a worker or the view on show still holds. */
    int retiredCount() const { return m_retired.size(); }
    void deleteSelected() override;
    void deleteAll() override;
    void updateLensCorrectAction() override;
    static bool isRawSuffix(const QString& fileName);

    // ---- add flow (AddFlow) ----
    /** 0 when the add worker started, -1 while one still runs. A folder among the paths
     *  adds the supported files below it. */
    int addPhotos(const QStringList& paths) override;
    /** As addPhotos, but a folder adds only its own supported files. */
    int addDroppedPhotos(const QStringList& paths) override;
    /** The files of `paths` with folders replaced by the supported files below them. */
    QStringList collectPhotos(const QStringList& paths) const;
    /** Whether the engine makes a thumbnail of the file (its probe's size is returned to
     *  the add worker, AddFlow::probeImage, and kept nowhere). */
    bool probeImage(const QString& path);
    /** A record ready on the worker's side: joins the list on the GUI thread. */
    void appendRecord(CTableItem* item);
    /** The files of one accepted photo: list thumbnail and screen copy beside the
     *  working image; false when any of them could not be written. */
    bool preparePhotoFiles(CTableItem* item, const QString& nativePath, const QString& workingImage,
                           const QRect& screen);
    /** The engine thumbnail file that probeThumbnail wrote for the photo. */
    QString engineThumbnailPath(const QString& nativePath) const;

    // ---- preview flow (PreviewFlow) ----
    void startPreview(int mode);
    bool stopPreview();
    void setSliderValue(int position, int value) override;
    void setBeforeImage(const QString& path);

    // ---- export flow (ExportFlow) ----
    void exportAll() override;
    void exportSelected(int unused = 0) override;
    /** Exports exactly these records; false when the export did not start. */
    bool exportItems(const QVector<CTableItem*>& items);
    bool isExporting() const;
    /** Stops a running export and waits for its worker; used at exit. */
    void stopExportAndWait();

    // ---- dialogs (ControllerDialogs.cpp); each runs modally and returns when closed ----
    /** Mode 0 starts a new update query; any other mode shows the start-up query's answer. */
    void showUpdateView(int mode);
    void showBugReportView();
    void showAboutView();
    /** Offers the update view once at start-up when a newer, not skipped version exists;
     *  while the start-up query has not answered, the offer waits for its answer. */
    void checkNewVersionAtStart() override;
    MyUpdateView* updateView() const { return m_updateView; }
    MyBugReportView* bugReportView() const { return m_bugReportView; }
    MyAboutView* aboutView() const { return m_aboutView; }
    /** Places a dialog frame over the middle of the main widget's pages. */
    void centreOnMain(QWidget* frame);
    /** The attachment filter of the bug-report view: "Supported Files (*.png *.jpg ...);;". */
    QString fileDialogFilter() const;
    /** Loads the language's translations and font, then retranslates every view. */
    void changeLanguage(const QString& code);
    void retranslateAll();
    /** The grid cell size of the main widget (invalid without one). */
    QSize itemSize() override;

    // ---- exit ----
    bool confirmExit();

signals:
    void SglTitleButtonsEnabled(bool enabled);
    void SglAutoCorrectDisabled(bool disabled);
    void SglFeatureActionsChanged();
    void SglKeepGoing();
    void SglOnePic(int num);
    void SglSliderChanged(int num);
    /** A photo joined the list (after the model row exists). */
    void SglRecordAdded(CTableItem* item);
    /** The add worker has finished and every report has been given. */
    void SglAddDone();
    /** A preview has shown its after picture, or failed (empty path). */
    void SglPreviewDone(QString right);
    /** An export has ended: the written targets and the photos that failed. */
    void SglExportDone(QStringList written, QStringList failed);
    /** Export progress in percent of the whole batch. */
    void SglExportProgress(int percent);

public slots:
    void SltShowVivanto(const QModelIndex& index = QModelIndex()) override;
    void SltLensCorrectBtn(bool b) override;
    void SltFaceEnhanceBtn(bool b) override;
    void SltEyesEnhanceBtn(bool b) override;
    void SltExportStart();
    void SltOpenHandle(QString path);
    void SltOpenFinish(SharedHandle hd, QString str, int num);
    void SltFinishedExport(QString src);
    void SltFinishedExport();
    void SltFinishedEdit(QString str, int serial);
    void SltAbortExport();
    void SltAddFinishedOne();
    void SltAddFinishedAll();
    void SltAddFailed(QStringList list);
    void SltHasLowPic(int num);
    void SltHasSameFiles(QStringList sameList);
    void SltHasNoConformPic();
    void SltExportIsExists(QStringList nameList);
    void SltChangeProgressBar(int num);

private slots:
    void SltExportPhotoDone(int num);
    void SltExportPhotoFailed(QString source);

private:
    friend class AddFlow;
    friend class PreviewFlow;
    friend class ExportFlow;

    Controller();
    /** The ordered teardown of destroyInstance. */
    void shutdown();
    void stopWorkers();
    void deleteViews();
    /** The photo list gets `item` at its end (the list model follows on its own). */
    void appendItem(CTableItem* item);
    /** Keeps a record taken off the list until nothing can read it (freeRetired). */
    void retire(CTableItem* item) { m_retired.append(item); }
    /** Frees the records taken off the list that nothing can read any more. */
    void freeRetired();
    bool isRecordHeld(const CTableItem* item) const;
    void wakeWorkers();
    /** Shows one message box at a time: a report that comes while another box is open
     *  waits for it to close; `answered` then gets its answer. */
    void report(const Message& message, std::function<void(int)> answered = {});
    bool isReporting() const { return m_reporting > 0; }
    // Views: each does nothing while its view does not exist (ControllerViews.cpp).
    bool openPreviewView(CTableItem* item);
    bool isPreviewShownAndIdle() const;
    void showPreviewLoading(int viewState);
    /** `shown` runs once the view shows `right` (at once without a view). A later call
     *  replaces a `shown` that has not run: only the picture the view catches up with
     *  answers. `content`, when given, is the file still to be written at `right`: the
     *  view writes it off the GUI thread (Vivanto::setAfterImage). */
    void closeMask(const QString& right, std::function<void()> shown = {}, const QByteArray& content = QByteArray());
    /** The preview of the photo on show failed: the view shows that photo's own picture. */
    void showPreviewFailed();
    void updateFrameActions();
    void beginExportPage();
    void showExportProgress(int finished, int percent, bool allWritten);
    void endExportPage(bool complete);
    void closeExportPage();
    void setTitleButtonsEnabled(bool enabled);
    void changeSkinPart(const QString& part);
    void showLoading();
    void hideLoading();
    void showEmptyList();
    void setLensCorrectionAvailable(bool available);
    bool isExportPageShown() const;
    void bindPartModel();
    void offerNewVersion();
    /** Clears `member` when its object goes with its parent (a view of the main widget). */
    template <typename T> void forgetWhenDeleted(T*& member)
    {
        connect(member, &QObject::destroyed, this, [&member] { member = nullptr; });
    }
    /** Shows a kept or per-opening view in a close-only frame over the main widget. */
    void runDialog(QWidget* view, const char* styleKey, const char* titleName);

    QPointer<QWidget> m_mainWidget;   // parent of the message boxes, unless one names its own
    QPointer<CCommonFrame> m_mainFrame;
    Vivanto* m_vivanto = nullptr;
    MyOutputSettingView* m_outputView = nullptr;
    MyUpdateView* m_updateView = nullptr;
    MyBugReportView* m_bugReportView = nullptr;
    MyAboutView* m_aboutView = nullptr;
    QSize m_itemSize;
    CCommonFrame* m_previewFrame = nullptr;
    QMetaObject::Connection m_maskShown;   // the one `shown` of closeMask waiting for the view
    QDialog* m_loadingOverlay = nullptr;
    Loading* m_loadingSpinner = nullptr;
    QPointer<QAbstractItemView> m_listView;
    TableModel* m_listModel = nullptr;
    TPartModel* m_partModel = nullptr;
    bool m_ownsPartModel = false;
    bool m_shutDown = false;
    bool m_versionOfferPending = false;
    QTimer* m_offerRetry = nullptr;   // the offer waits while an export or a dialog is open
    /** True while an export runs or a dialog, message box or menu is open. */
    bool isBusyForOffer() const;
    ThreadList* m_threadList = nullptr;

    mutable QMutex m_itemsLock;   // the record list is read by the add worker
    QVector<CTableItem*> m_items;
    CTableItem* m_currentItem = nullptr;
    // Records taken off the list stay alive while a worker or the view may still read them
    // (freeRetired).
    QVector<CTableItem*> m_retired;

    std::unique_ptr<AddFlow> m_add;
    std::unique_ptr<PreviewFlow> m_preview;
    std::unique_ptr<ExportFlow> m_export;

    MessageHandler m_messageHandler;
    int m_reporting = 0;
    QList<QPair<Message, std::function<void(int)>>> m_waitingReports;
};
