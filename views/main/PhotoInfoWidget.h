#pragma once
// The main frame's content: the empty page that invites photos, the photo grid with its
// context menu, shortcuts and drop target, and the export progress page laid over it.
// It keeps no photo data: every action goes to the actions it is bound to (the controller).
#include "views/main/PhotoInfoWidgetForm.h"

#include <QMainWindow>
#include <QSize>

class CPatchUpdate;
class IPhotoActions;
class IconStyle;
class QLabel;
class QMenu;
class QMimeData;
class QAction;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class ViewDelegate;

class PhotoInfoWidget : public QMainWindow, public Ui_PhotoInfoWidget
{
    Q_OBJECT
public:
    /** `actions` are what the widget and its grid ask of the workflow. Start-up makes the
     *  widget before the controller, which binds itself later (setActions) and hands the
     *  set that does nothing back at its end: the widget outlives it. */
    explicit PhotoInfoWidget(IPhotoActions& actions, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~PhotoInfoWidget() override;

    /** What the widget and its grid ask from now on; not owned, kept alive by the caller
     *  for as long as it is set. */
    void setActions(IPhotoActions& actions);
    IPhotoActions& actions() const { return *m_actions; }

    void retranslate();
    void checkNewVersion();
    void adjustAddButton();
    void setActionsVisible(bool on);
    void setExportButtonsVisible(bool on);
    void setPreviewWidget(QWidget* view) { previewView = view; }
    void addMenu(QMenu* menu);
    QSize itemSize() const { return cellSize; }
    QListView* listView() const { return PhotoIconView; }
    IconStyle* iconStyle() const { return gridStyle; }
    ViewDelegate* viewDelegate() const { return gridDelegate; }

    // Export progress page.
    void showExportPage(const int& count);
    void closeExportPage();
    bool isExportPageVisible() const;
    void setExportResultPage(int index);
    /** The end of an export that did not write every photo: the bar and the line show how
     *  many were written. */
    void showExportResult(int written, int total);

    /** Fixes the display scale the widget is built for instead of measuring the screen. */
    static void pinScale(double scale);
    /** The add dialog's file filters: every supported pattern first, then one per kind. */
    static QString addPhotoFilter(const QStringList& patterns);
    /** What the folder button tells when the save folder could not be shown: that it no
     *  longer exists, or else that no program opened it; the path on its own line. */
    static QString openFolderFailureText(const QString& folder);

signals:
    void SglCancelExport();

public slots:
    void SltListViewRightButton(const QPoint& pos);
    void SltAddButton();
    void SltExportSelected();
    void SltOutputAll();
    void SltDeleteSelect();
    void SltOpenExample();
    void SltOpenFolder();
    void SltCancelExport();
    void SltCompleteBtn();
    void SltSetMask(int num);
    void SltTextChange(int num);
    void CheckPatchUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void openRunLog();
    void applySizes();
    void applyStyleKeys();
    void applyIcons();
    void buildExportPage();
    void showExportComplete();
    void setCellSize(const QSize& size);
    QStringList collectDropped(const QMimeData* mime, bool firstOnly) const;

    IPhotoActions* m_actions;
    QMenu* contextMenu = nullptr;
    QAction* deleteAction = nullptr;
    QAction* exportAction = nullptr;
    QWidget* previewView = nullptr;
    ViewDelegate* gridDelegate = nullptr;
    IconStyle* gridStyle = nullptr;
    QSize cellSize;
    QSize currentSize;
    QSize fullWidthSize;
    QSize fitSize;
    int columnCount = 4;

    QWidget* exportPage = nullptr;
    QLabel* doneIcon = nullptr;
    QLabel* exportStatus = nullptr;
    QPushButton* openFolderButton = nullptr;
    QStackedWidget* resultStack = nullptr;
    QWidget* cancelPage = nullptr;
    QWidget* completePage = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* completeButton = nullptr;
    QProgressBar* exportProgress = nullptr;
    int exportTotal = 0;   // photos of the running export; kept apart from the translated text
    int exportShown = 0;   // the number the status line shows
    enum class ExportLine { Running, Complete, Result };
    ExportLine exportLine = ExportLine::Running;
    void updateExportTexts();

    CPatchUpdate* patchUpdater = nullptr;
};
