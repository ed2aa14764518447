/*
 * Builds the main photo window and turns its clicks, menu entries, keys and drops into calls on
 * the bound IPhotoActions object. The constructor creates the widgets, settles the display scale,
 * then sizes, styles and measures them, in that order because the later steps use the earlier
 * ones. Photos arrive through the add dialog or a drop, after which the window shows the grid
 * instead of the empty page. The current index of stackedWidget decides which buttons
 * setActionsVisible touches, and resizeEvent turns the view's width into a column count and a cell
 * size.
 */
#include "views/main/PhotoInfoWidget.h"

#include "common/FileUtils.h"
#include "common/SystemUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "gui/skin/DesignScale.h"
#include "gui/skin/SkinManager.h"
#include "services/update/CPatchUpdate.h"
#include "views/PhotoActions.h"
#include "views/grid/GridThumbnail.h"
#include "views/grid/IconStyle.h"
#include "views/grid/ViewDelegate.h"
#include "views/main/CachedShadowEffect.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Zero means not pinned; the constructor uses a positive value in place of measuring the screen.
double g_pinnedScale = 0.0;

QString currentLanguage()
{
    return g_config ? g_config->language() : QString();
}

}  // namespace

// Has to run before a widget is constructed: the constructor reads the value once, and a widget
// that already exists keeps its sizes.
void PhotoInfoWidget::pinScale(double scale)
{
    g_pinnedScale = scale;
}

// The sizes start at -1 by -1, which no real window size equals, so resizeEvent cannot match
// fullWidthSize before one has been recorded.
PhotoInfoWidget::PhotoInfoWidget(IPhotoActions& actions, QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), m_actions(&actions), cellSize(-1, -1), currentSize(-1, -1),
      fullWidthSize(-1, -1), fitSize(-1, -1)
{
    setupUi(this);
    openRunLog();

    PhotoIconView->setViewMode(QListView::IconMode);
    PhotoIconView->setResizeMode(QListView::Adjust);
    PhotoIconView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PhotoIconView->setSelectionBehavior(QAbstractItemView::SelectRows);
    PhotoIconView->setMouseTracking(true);
    PhotoIconView->setContextMenuPolicy(Qt::CustomContextMenu);
    PhotoIconView->setDropIndicatorShown(false);
    setAcceptDrops(true);

    auto* shadow = new CachedShadowEffect(this);
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(26);
    stackedWidget->setGraphicsEffect(shadow);
    stackedWidget->setCurrentIndex(0);

    gridStyle = new IconStyle(actions);
    gridDelegate = new ViewDelegate(gridStyle, this);
    previewView = nullptr;
    columnCount = 4;

    DragLabel->setAlignment(Qt::AlignCenter);
    FormatLabel->setAlignment(Qt::AlignCenter);
    setExportButtonsVisible(false);

    // Both captions are provisional: SltListViewRightButton writes the real ones, with their
    // count, before it opens the menu.
    contextMenu = new QMenu(PhotoIconView);
    deleteAction = contextMenu->addAction(tr("Delete 0 sheet"));
    exportAction = contextMenu->addAction(QString());

    // The connections and applySizes below use the export page's buttons, so the page has to be
    // built first.
    buildExportPage();
    // A zero timer fires once the event loop runs, so the patch check starts after construction is
    // over.
    QTimer::singleShot(0, this, &PhotoInfoWidget::CheckPatchUpdate);

    connect(PhotoIconView, &QWidget::customContextMenuRequested, this, &PhotoInfoWidget::SltListViewRightButton);
    connect(exportAction, &QAction::triggered, this, &PhotoInfoWidget::SltExportSelected);
    connect(AddButton, &QPushButton::clicked, this, &PhotoInfoWidget::SltAddButton);
    connect(AddFilesBtn, &QPushButton::clicked, this, &PhotoInfoWidget::SltAddButton);
    connect(deleteAction, &QAction::triggered, this, &PhotoInfoWidget::SltDeleteSelect);
    connect(OpenButton, &QPushButton::clicked, this, &PhotoInfoWidget::SltOpenExample);
    connect(OutputButton, &QPushButton::clicked, this, &PhotoInfoWidget::SltOutputAll);
    connect(openFolderButton, &QPushButton::clicked, this, &PhotoInfoWidget::SltOpenFolder);
    connect(completeButton, &QPushButton::clicked, this, &PhotoInfoWidget::SltCompleteBtn);
    connect(cancelButton, &QPushButton::clicked, this, &PhotoInfoWidget::SltCancelExport);

    retranslate();

    SkinManager* skin = SkinManager::instance();
    // A pinned scale sets g_scaleFactor alone and leaves g_pointScale as it was.
    if (g_pinnedScale > 0.0) {
        g_scaleFactor = g_pinnedScale;
    } else {
        skin->initScale(&g_scaleFactor, &g_pointScale);
    }
    skin->loadStyleSheet();
    applyUiFont(skin->styleSheet(), g_appData ? g_appData->language : QStringLiteral("en"));
    applySizes();
    // With the built size recorded here, a resize event of that same size keeps the columns that
    // fit instead of trying to add one.
    fitSize = size();

    // Style sheet selectors on a property are matched when a widget is polished, so the keys are
    // set before adjustAddButton polishes and measures AddFilesBtn.
    applyStyleKeys();
    applyIcons();
    adjustAddButton();
}

// The delegate is also a Qt child of this window. Deleting it by hand takes it off the child list,
// so the base destructor does not delete it again.
PhotoInfoWidget::~PhotoInfoWidget()
{
    delete gridDelegate;
    gridDelegate = nullptr;
    delete gridStyle;   // after its delegate, the one user of it
    gridStyle = nullptr;
    delete patchUpdater;
}

// The style holds its own reference to the actions, so both have to change together or the grid
// would go on asking the previous object.
void PhotoInfoWidget::setActions(IPhotoActions& actions)
{
    m_actions = &actions;
    if (gridStyle)
        gridStyle->setActions(actions);
}

void PhotoInfoWidget::openRunLog()
{
    if (!g_config)
        return;
    // The folder name is appended without a separator, so userDataDir() has to end with one.
    const QString folder = g_config->userDataDir() + QStringLiteral("Log");
    if (!QDir(folder).exists())
        makePath(folder);
    if (!g_runLog)
        g_runLog = new CTextLog(folder + QDir::separator() + QStringLiteral("run.log"));
    // The log writes every line break as CR LF.
    g_runLog->write(CTextLog::Info, QStringLiteral("\nStartup begin!!! QS:") + systemName() +
                                        QStringLiteral(" Edition:") + editionVersion());
}

// Run this once per widget: the fixed sizes could be set again, but each insertSpacing call adds
// another spacer to the layout.
void PhotoInfoWidget::applySizes()
{
    setMinimumSize(px(960), px(670));
    stackedWidget->setMinimumSize(px(920), px(530));
    PhotoIconView->setMinimumSize(px(920), px(530));
    PhotoIconView->setSpacing(px(32));
    btnStackedWidget->setMinimumWidth(px(920));
    btnStackedWidget->setFixedHeight(px(32));
    DragLabel->setFixedHeight(px(20));
    FormatLabel->setFixedHeight(px(20));
    AddButton->setFixedSize(px(132), px(32));
    OpenButton->setFixedSize(px(132), px(32));
    AddFilesBtn->setFixedSize(px(118), px(32));
    OutputButton->setFixedSize(px(118), px(32));

    // The layout holds three rows: drag text, format text, buttons. Each insertion shifts what
    // follows, so indexes 0, 2, 4 and 6 give 126, drag, 8, formats, 36, buttons, 135. Changing the
    // order or the number of rows breaks these indexes.
    verticalLayout->insertSpacing(0, px(126));
    verticalLayout->insertSpacing(2, px(8));
    verticalLayout->insertSpacing(4, px(36));
    verticalLayout->insertSpacing(6, px(135));
    verticalLayout_2->setContentsMargins(0, px(30), 0, px(18));
    verticalLayout_3->setContentsMargins(px(20), 0, px(20), 0);

    const int cw = thumbnailSide();
    setCellSize(QSize(cw, cw));

    doneIcon->setFixedSize(px(20), px(20));
    cancelButton->setFixedSize(px(118), px(32));
    completeButton->setFixedSize(px(118), px(32));
    resultStack->setFixedSize(px(138), px(50));
    exportProgress->setFixedSize(px(270), px(20));
}

void PhotoInfoWidget::applyStyleKeys()
{
    PhotoIconView->setProperty(STYLE_KEY, "LISTVIEW");
    DragLabel->setProperty(STYLE_KEY, "DRAGE_PHOTO");
    FormatLabel->setProperty(STYLE_KEY, "SUPPORT_FORMAT");
    AddButton->setProperty(STYLE_KEY, "ADDBTN");
    OpenButton->setProperty(STYLE_KEY, "OPEN_EXAMPLE");
    AddFilesBtn->setProperty(STYLE_KEY, "ADDFILES");
    OutputButton->setProperty(STYLE_KEY, "OUTPUT");
    EmptyPage->setProperty(STYLE_KEY, "HOME_PAGE");
    InfoPage->setProperty(STYLE_KEY, "HOME_PAGE");
    exportStatus->setProperty(STYLE_KEY, "PHOTOINFO_NUM");
    openFolderButton->setProperty(STYLE_KEY, "PHOTOINFO_OPEN");
    cancelButton->setProperty(STYLE_KEY, "PHOTOINFO_MASKBTN");
    completeButton->setProperty(STYLE_KEY, "PHOTOINFO_MASKBTN");
}

// Keep each getPixmap call below the ChangePart call that names its part; the tick comes from
// Popup and the button icons from Toolbar.
void PhotoInfoWidget::applyIcons()
{
    SkinManager* skin = SkinManager::instance();
    skin->ChangePart(QStringLiteral("Toolbar"));
    AddFilesBtn->setIcon(QIcon(skin->getPixmap(QStringLiteral("Addfiles"))));
    OutputButton->setIcon(QIcon(skin->getPixmap(QStringLiteral("Output"))));
    OpenButton->setIcon(QIcon(skin->getPixmap(QStringLiteral("Example-p"))));
    AddButton->setIcon(QIcon(skin->getPixmap(QStringLiteral("Add-p"))));
    skin->ChangePart(QStringLiteral("Popup"));
    const QPixmap yes = skin->getPixmap(QStringLiteral("Yes"));
    if (!yes.isNull())
        doneIcon->setPixmap(yes.scaled(px(20), px(20), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Keeps the size that itemSize() returns in step with the one reported through noteGridItemSize.
void PhotoInfoWidget::setCellSize(const QSize& size)
{
    cellSize = size;
    noteGridItemSize(size);
}

// New captions may be wider, but the button widths follow only when adjustAddButton runs
// afterwards.
void PhotoInfoWidget::retranslate()
{
    retranslateUi(this);
    updateExportTexts();   // the export page, open or finished, in the new language too
}

void PhotoInfoWidget::checkNewVersion()
{
    m_actions->checkNewVersionAtStart();
}

void PhotoInfoWidget::adjustAddButton()
{
    const QString language = currentLanguage();
    // The design width, or the caption's own with its icon and room at both ends wherever it
    // needs more (German, French, Japanese): measured in the style sheet's font.
    AddFilesBtn->ensurePolished();
    // With px(118) = 118 and scale 1, a 90 pixel caption and a 16 pixel icon need 90 + 16 + 20 =
    // 126, so the button grows to 126; a 60 pixel caption needs 96 and stays at 118.
    const int text = AddFilesBtn->fontMetrics().horizontalAdvance(AddFilesBtn->text());
    const int icon = AddFilesBtn->iconSize().width();
    AddFilesBtn->setFixedSize(qMax(px(118), int(text + icon + 20 * g_scaleFactor)), px(32));
    // The empty page's pair grows together with the longer caption, never clipping it.
    const int pair = qMax(px(132), qMax(OpenButton->sizeHint().width(), AddButton->sizeHint().width()));
    OpenButton->setFixedSize(pair, px(32));
    AddButton->setFixedSize(pair, px(32));
    if (openFolderButton) {
        if (language == QLatin1String("fr"))
            openFolderButton->setFixedSize(px(220), px(38));
        else
            openFolderButton->setFixedSize(px(186), px(38));
    }
}

// Works on the page that is current at the time of the call, so switch stackedWidget first. The
// two stacks run opposite ways: page 0 goes with button strip 1, page 1 with strip 0, and the
// strip changes even when `on` is false.
void PhotoInfoWidget::setActionsVisible(bool on)
{
    switch (stackedWidget->currentIndex()) {
    case 0:
        DragLabel->setVisible(on);
        FormatLabel->setVisible(on);
        AddButton->setVisible(on);
        OpenButton->setVisible(on);
        btnStackedWidget->setCurrentIndex(1);
        break;
    case 1:
        OutputButton->setVisible(on);
        AddFilesBtn->setVisible(on);
        btnStackedWidget->setCurrentIndex(0);
        break;
    default:
        break;
    }
}

void PhotoInfoWidget::setExportButtonsVisible(bool on)
{
    AddFilesBtn->setVisible(on);
    OutputButton->setVisible(on);
}

void PhotoInfoWidget::addMenu(QMenu* menu)
{
    menuBar()->addMenu(menu);
    menuBar()->setNativeMenuBar(true);
    // The menu opens from the title bar's settings button; shown in the window, the bar
    // would be an empty light strip under the title bar.
    menuBar()->setVisible(false);
}

// ---- grid page: context menu, adding, deleting ----

void PhotoInfoWidget::SltListViewRightButton(const QPoint&)
{
    // With nothing selected the count covers the whole list, matching SltDeleteSelect, which then
    // deletes everything.
    int n = m_actions->selectedCount();
    if (n == 0)
        n = m_actions->allItems().size();
    exportAction->setText(QStringLiteral("%1 %2 %3").arg(tr("Export")).arg(n).arg(tr("pictures")));
    deleteAction->setText(QStringLiteral("%1 %2 %3").arg(tr("Delete")).arg(n).arg(tr("pictures")));
    contextMenu->exec(QCursor::pos());
}

// Filters are separated by ";;". The patterns "*.jpg" and "*.png" give "Images (*.jpg *.png)" as
// the first filter, with the fixed kinds after it.
QString PhotoInfoWidget::addPhotoFilter(const QStringList& patterns)
{
    // Qt separates the patterns of one filter by spaces: a ';' joined list is one pattern
    // that matches no file, and the dialog then showed an empty folder.
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))) +
           QStringLiteral(";;BMP(*.bmp *.dib);;JPEG(*.jpg *.jpeg *.jpe *.jif *.jfif *.jfi);;JPEG2000(*.jp2 *.j2k *.jpf "
                          "*.jpx *.jpm);;PNG(*.png);;PSD(*.psd);;TIFF(*.tiff *.tif);;RAW(*.3fr *.arw *.srf *.sr2 *.crw "
                          "*.cr2 *.dcr *.kdc *.dng *.erf *.fff *.mos *.mrw *.nef *.nrw *.orf *.pef *.ptx *.raf *.raw "
                          "*.rw2 *.rwl *.srw *.x3f *.exr *.heic *.mef *.iiq *.dxo)");
}

void PhotoInfoWidget::SltAddButton()
{
    const QString filter = addPhotoFilter(m_actions->supportedFormats());
    const QString start = g_config ? g_config->addPath() : QString();
    const QStringList files = askOpenFiles(this, tr("Open files"), start, filter);
    // An empty list means nothing was chosen; the page and the remembered folder stay as they are.
    if (files.isEmpty())
        return;
    if (g_config)
        g_config->setAddPath(QFileInfo(files.first()).path(), false);
    // The page has to change before setActionsVisible, which would otherwise show the empty page's
    // buttons.
    stackedWidget->setCurrentIndex(1);
    setActionsVisible(true);
    m_actions->addPhotos(files);
}

// No selection is passed on: this makes the same call as SltOutputAll, so any difference has to
// come from the actions object.
void PhotoInfoWidget::SltExportSelected()
{
    m_actions->showOutputSettingView(this);
}

void PhotoInfoWidget::SltOutputAll()
{
    m_actions->showOutputSettingView(this);
}

// Falls back to the whole list when nothing is selected, unlike the Delete key, which calls
// deleteSelected in either case.
void PhotoInfoWidget::SltDeleteSelect()
{
    if (m_actions->selectedCount() > 0)
        m_actions->deleteSelected();
    else
        m_actions->deleteAll();
}

void PhotoInfoWidget::SltOpenExample()
{
    m_actions->SltShowVivanto(QModelIndex());
}

void PhotoInfoWidget::CheckPatchUpdate()
{
    const QStringList arguments = QCoreApplication::arguments();
    if (patchUpdater || patchcheck::startedByLauncher(arguments))
        return;
    // Without the outside launcher a patch could not be installed: no check at all.
    if (!QFileInfo::exists(patchcheck::launcherPath()))
        return;
    // The result is kept and deleted in the destructor; while it is set, further calls return
    // early.
    patchUpdater = patchcheck::runCheck(arguments, patchcheck::currentParameters());
}

// ---- keys, resizing, drag and drop ----

void PhotoInfoWidget::keyPressEvent(QKeyEvent* event)
{
    // The modifiers are compared for equality, so Ctrl+Shift+A does not select all.
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier)
        PhotoIconView->selectAll();
    else if (event->key() == Qt::Key_Delete && !isExportPageVisible())
        m_actions->deleteSelected();
    event->accept();
}

// Picks the column count and cell width for the new size. In the figures below the scale is 1, the
// thumbnail side cw is 200 and W is the usable view width.
void PhotoInfoWidget::resizeEvent(QResizeEvent*)
{
    const double S = g_scaleFactor;
    const int cw = thumbnailSide();
    const int W = PhotoIconView->width() - 17;
    // Room for k thumbnails with a gap of 32 on both sides of each: need(4) = 800 + 160 = 960.
    auto need = [&](int k) { return int(cw * k + 32 * S * (k + 1)); };
    // Shares what the gaps leave among k cells. For W = 1000 and k = 4, spare is 1000 - 160 - 5 =
    // 835, and 835 / 4 - 1 gives 207. Raising k to 1 prevents a division by zero when the caller
    // passes N - 1 = 0.
    auto cellWidth = [&](int k) {
        k = qMax(1, k);
        const int spare = int(W - 32 * S * (k + 1) - S * (k + 1));
        return qMax(1, spare / k - 1);
    };
    // At least one column, however narrow the view.
    auto shrink = [&](int n) {
        while (n > 1 && need(n) > W)
            --n;
        return qMax(1, n);
    };

    // The export page lies over the window, so its size is set here; the pointer is still null in
    // events that come before it is built.
    if (exportPage)
        exportPage->resize(size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        if (screen->availableGeometry().width() == width())
            fullWidthSize = size();
    currentSize = size();

    int N = qMax(1, columnCount);
    if (currentSize == fullWidthSize) {
        // Stops at a count whose need reaches W, which is why the cells are sized for N - 1. From
        // 4 columns and W = 1500, need(6) = 1424 still passes and need(7) = 1656 does not: N is 7
        // and the cells are sized for 6.
        while (need(N) < W)
            ++N;
        setCellSize(QSize(cellWidth(N - 1), cw));
    } else if (currentSize == fitSize) {
        N = shrink(N);
        setCellSize(QSize(cellWidth(N), cw));
    } else {
        const int N0 = N;
        // One event adds at most one column: going from 4 to 5 takes 1000 + 192 + 6 = 1198, which
        // has to be below W.
        if (int(cw * (N0 + 1) + 32 * S * (N0 + 2) + S * (N0 + 2)) < W) {
            N = N0 + 1;
        } else {
            fitSize = currentSize;
            setCellSize(QSize(cellWidth(N0), cw));
        }
        // Losing columns can take several steps at once. For W = 900, need(4) = 960 is too wide
        // and need(3) = 728 fits, so N becomes 3 and the cell width 255, replacing the one set
        // just above.
        if (need(N0) >= W) {
            N = shrink(N0 - 1);
            setCellSize(QSize(cellWidth(N), cw));
        }
    }
    columnCount = N;
}

// Serves both the drag, where one usable entry is enough (firstOnly), and the drop, which needs
// the whole list. A dropped folder is listed unscanned, as the folder itself.
QStringList PhotoInfoWidget::collectDropped(const QMimeData* mime, bool firstOnly) const
{
    QStringList list;
    for (const QUrl& url : mime->urls()) {
        const QString path = url.toLocalFile();
        // toLocalFile() is empty for URLs that are not local files, such as a picture dragged from
        // a web page.
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isDir()) {
            // The add worker lists a dropped folder's own photos; the drag only looks for one.
            const std::atomic<bool> run{true};
            if (!firstOnly || !supportedFilesIn(path, m_actions->supportedFormats(), FolderDepth::DirectFiles,
                                                run, 1)
                                   .isEmpty())
                list.append(path);
        } else {
            acceptSupportedFile(path, list, m_actions->supportedFormats());
        }
        if (firstOnly && !list.isEmpty())
            break;
    }
    return list;
}

// Without acceptProposedAction Qt delivers no drop, so a drag with nothing usable is refused here.
void PhotoInfoWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // No drops on the export page: that list is being exported.
    if (isExportPageVisible())
        return;
    if (!event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        return;
    if (!collectDropped(event->mimeData(), true).isEmpty())
        event->acceptProposedAction();
}

void PhotoInfoWidget::dropEvent(QDropEvent* event)
{
    if (isExportPageVisible())
        return;
    const QStringList list = collectDropped(event->mimeData(), false);
    if (list.isEmpty())
        return;
    // A result of -1 leaves the current page as it was; otherwise the grid is shown and scrolled
    // to its end.
    if (m_actions->addDroppedPhotos(list) != -1) {
        stackedWidget->setCurrentIndex(1);
        PhotoIconView->scrollToBottom();
        setActionsVisible(true);
    }
}
