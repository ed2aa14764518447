/*
 * Runs the controls of the export settings: the constructor fills them from settings(), and from
 * then on a slot writes the choice there and refreshes the part of the view that depends on it.
 * Boxes are stored through fixed key lists by index, so the shown language does not matter.
 * exportMode, fromEditPage and exportIndex are set by the owner beforehand; they decide which
 * photo the size examples describe and what SltExportPhoto() asks of the photo actions. Changes
 * that alter the rows end in fitRows(), which sets the view's size again.
 */
#include "views/dialogs/MyOutputSettingView.h"

#include "common/FileUtils.h"
#include "common/SystemUtils.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "config/NamingCode.h"
#include "gui/skin/DesignScale.h"
#include "gui/skin/SkinManager.h"
#include "views/CTableItem.h"
#include "views/PhotoActions.h"
#include "views/dialogs/OutputNamingExample.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Settings keep these words whatever language the boxes show.
const QStringList kCompressionKeys = {QStringLiteral("None"), QStringLiteral("LZW"), QStringLiteral("PackBits")};
// In the order of the box's entries, since the position alone links an entry to its key.
const QStringList kDepthKeys = {QStringLiteral("8 bits"), QStringLiteral("16 bits")};
// The last word is stored and compared in just this spelling. With another one, indexOf() in
// retranslate() would miss the settings already saved and show the first entry.
const QStringList kResizeTypes = {QStringLiteral("Original"), QStringLiteral("Compression"),
                                  QStringLiteral("Dimentions")};
// Upper limit for both width and height; the warning in takeDimension() names the same number.
constexpr int kMaxDimension = 6000;

/** The screen-sized before image of the one photo an export concerns, or false. */
bool summaryPreviewPath(IPhotoActions& actions, int exportMode, bool fromEditPage, QString* path)
{
    // Picks a photo only when exactly one is concerned. Mode 1 from the edit page means the
    // current photo, mode 1 elsewhere a selection of one, other modes a list holding a single
    // photo. With three photos selected there is no one size to show, so the result is null.
    const CTableItem* item = [&]() -> const CTableItem* {
        if (exportMode == 1 && fromEditPage)
            return actions.currentItem();
        if (exportMode == 1)
            return actions.selectedCount() == 1 ? actions.selectedItems().value(0) : nullptr;
        const QVector<CTableItem*> all = actions.allItems();
        return all.size() == 1 ? all.value(0) : nullptr;
    }();
    // On false `path` is left untouched, so callers must look at the result first.
    if (!item)
        return false;
    *path = item->previewPath();
    return true;
}

}  // namespace

MyConfig& MyOutputSettingView::settings()
{
    // Asked anew on every call, so the view turns to g_config as soon as it exists. The fallback
    // is created on first need and shared by all views, as the function is static.
    if (g_config)
        return *g_config;
    static MyConfig fallback;
    return fallback;
}

MyOutputSettingView::MyOutputSettingView(IPhotoActions& actions, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_actions(actions)
{
    // The order matters: the form must exist before its widgets are touched, and the signals are
    // connected last so that filling the controls is not taken for a choice of the user and stored
    // again.
    setupUi(this);
    initWidgets();
    loadSettings();
    loadNaming();
    // Keeps letters and signs out while typing. It does not check the range: 0 and 9000 both pass
    // here and are dealt with in takeDimension().
    const QRegularExpression digits(QStringLiteral("[0-9]+$"));
    WidthEdit->setValidator(new QRegularExpressionValidator(digits, WidthEdit));
    HeightEdit->setValidator(new QRegularExpressionValidator(digits, HeightEdit));
    updateSizes();
    setStyleKeys();
    adjustForLanguage();   // again, now measured with the fonts the style keys select
    connectSignals();
}

MyOutputSettingView::~MyOutputSettingView() = default;

void MyOutputSettingView::initWidgets()
{
    // The folder is chosen with the button beside it: the field only shows it.
    OutputPathEdit->setReadOnly(true);
    OutputPathEdit->setFocusPolicy(Qt::NoFocus);
    OutputPathEdit->setCursor(Qt::ArrowCursor);
    OutputPathEdit->setTextMargins(px(8), 0, 0, 0);
    showOutputPath(settings().outputPath());
    SaveButton->setFocusPolicy(Qt::NoFocus);
    // The example may use the room under the folder button too.
    gridLayout->addWidget(ExampleLabel, 7, 1, 1, 2);

    // The groups keep one button checked in each row and give connectSignals() a single signal per
    // row. The view owns them as their parent.
    formatGroup = new QButtonGroup(this);
    for (QPushButton* b : {JPEGButton, PNGButton, TIFFButton})
        formatGroup->addButton(b);
    qualityGroup = new QButtonGroup(this);
    for (QPushButton* b : {LowButton, MediumButton, HighButton})
        qualityGroup->addButton(b);
    namingGroup = new QButtonGroup(this);
    for (QPushButton* b : {PrefixButton, BaseBtn, SuffixButton, LettersButton})
        namingGroup->addButton(b);
    for (QButtonGroup* g : {formatGroup, qualityGroup, namingGroup})
        g->setExclusive(true);

    for (QComboBox* box : {CompressionBox, DepthBox, NamingBox, BaseNameBox, LettersBox, DateBox, ResizeBox})
        box->setView(new QListView(box));
    for (QLineEdit* edit : {CounterEdit, CustomEdit, WidthEdit, HeightEdit})
        edit->setTextMargins(px(8), 0, 0, 0);
    WidthLabel->setContentsMargins(px(8), 0, 0, 0);
    HeightLabel->setContentsMargins(px(8), 0, 0, 0);
}

void MyOutputSettingView::loadSettings()
{
    // A format other than these three checks no button and leaves the row below as the form made
    // it.
    const QString format = settings().format();
    if (format == QLatin1String("JPEG")) {
        JPEGButton->setChecked(true);
        showFormatRow(0);
    } else if (format == QLatin1String("PNG")) {
        PNGButton->setChecked(true);
        showFormatRow(1);
    } else if (format == QLatin1String("TIFF")) {
        TIFFButton->setChecked(true);
        showFormatRow(2);
    }
    const int q = settings().quality();
    // Three buttons stand for the whole range: up to 50 is low, 51 to 70 medium, 71 to 100 high,
    // and a value above 100 counts as low. A stored 60 shows as medium and stays 60 until a
    // quality button is clicked, which for medium stores 70.
    if (q < 20 || q > 100 || q <= 50)
        LowButton->setChecked(true);
    else if (q <= 70)
        MediumButton->setChecked(true);
    else
        HighButton->setChecked(true);
    // An unknown word gives -1, which qMax turns into the first entry; the stored word itself is
    // not changed.
    const int compression = kCompressionKeys.indexOf(settings().compression());
    CompressionBox->setCurrentIndex(qMax(0, compression));
    const int depth = kDepthKeys.indexOf(settings().depth());
    DepthBox->setCurrentIndex(qMax(0, depth));
}

void MyOutputSettingView::connectSignals()
{
    // buttonClicked comes only from a click, not from setChecked(), so code may check a button
    // without storing anything. The same holds for textEdited and setText() on the fields below.
    connect(formatGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &MyOutputSettingView::SltFormatButtons);
    connect(qualityGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &MyOutputSettingView::SltQualityButtons);
    connect(namingGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &MyOutputSettingView::SltNameButtons);
    connect(CustomEdit, &QLineEdit::editingFinished, this, &MyOutputSettingView::SltCustomTextEdit);
    connect(CustomEdit, &QLineEdit::textEdited, this, &MyOutputSettingView::SltCustomTextChanged);
    connect(CounterEdit, &QLineEdit::editingFinished, this, &MyOutputSettingView::SltCounterEdit);
    connect(CounterEdit, &QLineEdit::textEdited, this, &MyOutputSettingView::SltCounterChanged);
    connect(WidthEdit, &QLineEdit::editingFinished, this, &MyOutputSettingView::SltWidthEdit);
    connect(HeightEdit, &QLineEdit::editingFinished, this, &MyOutputSettingView::SltHeightEdit);
    connect(SaveButton, &QPushButton::clicked, this, &MyOutputSettingView::SltSaveButton);
    // Unlike the buttons, a box also reports index changes made by code, which is why
    // retranslate() has to silence the boxes. The text handed over here is not used by the slot.
    connect(CompressionBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { SltCompressionBox(CompressionBox->itemText(i)); });
    connect(DepthBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { SltDepthBox(DepthBox->itemText(i)); });
    for (QComboBox* box : {NamingBox, BaseNameBox, LettersBox})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MyOutputSettingView::SltNamingBox);
    connect(DateBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MyOutputSettingView::SltDateNaming);
    connect(ResizeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MyOutputSettingView::SltResize);
    connect(AdvancedBtn, &QPushButton::clicked, this, &MyOutputSettingView::SltAdvancedBtn);
    connect(ExportBtn, &QPushButton::clicked, this, &MyOutputSettingView::SltExportPhoto);
}

void MyOutputSettingView::setPhotoCount(const int& count)
{
    // One photo takes the singular, every other count, 0 included, the plural. The button is then
    // measured again, because "100" needs more room than "1"; adjustForLanguage() uses the same
    // widths.
    ExportBtn->setText(QStringLiteral("%1 %2 %3").arg(tr("Output")).arg(count).arg(count == 1 ? tr("photo")
                                                                                               : tr("photos")));
    ExportBtn->ensurePolished();
    ExportBtn->setFixedSize(qMax(px(118), ExportBtn->fontMetrics().horizontalAdvance(ExportBtn->text()) + px(20)),
                            px(32));
}

void MyOutputSettingView::setResizeType(QString type)
{
    // Goes through the slot, so the type is stored as well as shown. Any word other than the first
    // two is treated as the box of width and height.
    if (type == QLatin1String("Original"))
        SltResize(0);
    else if (type == QLatin1String("Compression"))
        SltResize(1);
    else
        SltResize(2);
}

void MyOutputSettingView::retranslate()
{
    // Refilling the boxes must not overwrite the stored choices: the boxes stay quiet while
    // they are refilled and then show the stored choices again.
    const QList<QComboBox*> boxes = {CompressionBox, DepthBox, NamingBox, BaseNameBox, LettersBox, DateBox, ResizeBox};
    {
        // A QSignalBlocker cannot be copied into a list, hence the shared pointers. They are
        // released at the end of the inner braces, so the boxes report again before
        // applyNamingType() runs.
        QList<QSharedPointer<QSignalBlocker>> quiet;
        for (QComboBox* box : boxes)
            quiet.append(QSharedPointer<QSignalBlocker>::create(box));
        retranslateUi(this);
        CompressionBox->setCurrentIndex(qMax(0, kCompressionKeys.indexOf(settings().compression())));
        DepthBox->setCurrentIndex(qMax(0, kDepthKeys.indexOf(settings().depth())));
        loadNamingDetails();
        ResizeBox->setCurrentIndex(qMax(0, kResizeTypes.indexOf(settings().resizeType())));
    }
    applyNamingType(settings().namingType());
    adjustForLanguage();
}

// ---- slots ----

void MyOutputSettingView::SltFormatButtons(QAbstractButton* button)
{
    if (button == JPEGButton) {
        settings().setFormat(QStringLiteral("JPEG"), true);
        showFormatRow(0);
    } else if (button == PNGButton) {
        settings().setFormat(QStringLiteral("PNG"), true);
        showFormatRow(1);
    } else if (button == TIFFButton) {
        settings().setFormat(QStringLiteral("TIFF"), true);
        showFormatRow(2);
    } else {
        // A button from elsewhere changes neither the settings nor the layout.
        return;
    }
    fitRows(AdvancedBtn->isChecked());
}

void MyOutputSettingView::showFormatRow(int page)
{
    // Pages are 0 for JPEG, 1 for PNG and 2 for TIFF. fitRows() reads the visibility set here, so
    // it has to run after this when the format changes.
    QualityLabel->setVisible(page == 0);
    stackedWidget->setCurrentIndex(page);
    // PNG has no options: an empty row would leave a gap where the quality was.
    stackedWidget->setVisible(page != 1);
}

void MyOutputSettingView::SltQualityButtons(QAbstractButton* button)
{
    // Each value is the top of the range that loadSettings() shows with the same button, so a
    // choice comes back on the button that made it.
    if (button == LowButton)
        settings().setQuality(50, true);
    else if (button == MediumButton)
        settings().setQuality(70, true);
    else if (button == HighButton)
        settings().setQuality(100, true);
}

void MyOutputSettingView::SltColorButtons(QAbstractButton*) {}
void MyOutputSettingView::SltQualityEdit() {}

void MyOutputSettingView::takeDimension(QLineEdit* edit, bool width)
{
    edit->clearFocus();
    bool ok = false;
    // Read as 64 bits so that 5000000000 is still a number and gets capped below instead of
    // refused. Text that is no number, is too long even for that, or is less than 1 brings back
    // the stored size with a warning.
    const qlonglong value = edit->text().toLongLong(&ok, 10);
    const int stored = width ? settings().dimensionsWidth() : settings().dimensionsHeight();
    if (!ok || value < 1) {
        WarningLabel->setText(tr("Width and height must be between 1 and 6000 pixels."));
        edit->setText(QString::number(stored));
        return;
    }
    WarningLabel->clear();
    // Too large a value is cut without a warning: 9000 is shown and stored as 6000.
    const int size = int(qMin<qlonglong>(value, kMaxDimension));
    edit->setText(QString::number(size));
    if (width)
        settings().setDimensionsWidth(size, true);
    else
        settings().setDimensionsHeight(size, true);
    updateFitExample();
}

void MyOutputSettingView::updateFitExample()
{
    // The photo keeps its proportions inside the box, as the export fits it.
    QString preview;
    QString text;
    // Without a single photo the text stays empty, which also removes the tip of an earlier photo.
    if (summaryPreviewPath(m_actions, exportMode, fromEditPage, &preview)) {
        const QSize fitted = fitInside(QImageReader(preview).size(),
                                       QSize(settings().dimensionsWidth(), settings().dimensionsHeight()));
        text = QStringLiteral("%1: %2 %3 %4 %5")
                   .arg(example())
                   .arg(fitted.width())
                   .arg(XLabel->text())
                   .arg(fitted.height())
                   .arg(PXLabel->text());
    }
    DimensionsPage->setToolTip(text);
}

void MyOutputSettingView::SltWidthEdit()
{
    takeDimension(WidthEdit, true);
}

void MyOutputSettingView::SltHeightEdit()
{
    takeDimension(HeightEdit, false);
}

void MyOutputSettingView::SltCompressionBox(const QString&)
{
    // The index is used because the text is translated. A box without a current entry gives -1,
    // and then nothing is stored.
    const int i = CompressionBox->currentIndex();
    if (i >= 0 && i < kCompressionKeys.size())
        settings().setCompression(kCompressionKeys[i], true);
}

void MyOutputSettingView::SltDepthBox(const QString&)
{
    const int i = DepthBox->currentIndex();
    if (i >= 0 && i < kDepthKeys.size())
        settings().setDepth(kDepthKeys[i], true);
}

void MyOutputSettingView::SltResize(int index)
{
    // Setting the box's index calls this slot a second time when the index really changes, as
    // after setResizeType(). That inner call finds the index already set and goes no further. Mind
    // that pages and choices are numbered differently: choice 0 shows page 1, choice 2 shows page
    // 0, and choice 1 shows page 2, or page 1 when no single photo is concerned.
    switch (index) {
    case 0:
        settings().setResizeType(kResizeTypes[0], true);
        ResizeWidget->show();
        ResizeWidget->setCurrentIndex(1);
        ResizeBox->setCurrentIndex(0);
        break;
    case 2:
        settings().setResizeType(kResizeTypes[2], true);
        ResizeWidget->show();
        ResizeWidget->setCurrentIndex(0);
        ResizeBox->setCurrentIndex(2);
        WidthEdit->setText(QString::number(settings().dimensionsWidth()));
        HeightEdit->setText(QString::number(settings().dimensionsHeight()));
        updateFitExample();
        break;
    case 1: {
        settings().setResizeType(kResizeTypes[1], true);
        ResizeWidget->show();
        ResizeBox->setCurrentIndex(1);
        QString preview;
        if (summaryPreviewPath(m_actions, exportMode, fromEditPage, &preview)) {
            ResizeWidget->setCurrentIndex(2);
            // The size of an image that cannot be read is -1 by -1; qMax shows it as 0.
            const QSize size = QImageReader(preview).size();
            WidthLabel->setText(QStringLiteral("%1").arg(qMax(0, size.width())));
            HeightLabel->setText(QStringLiteral("%1").arg(qMax(0, size.height())));
        } else {
            ResizeWidget->setCurrentIndex(1);
        }
        break;
    }
    default:
        break;
    }
}

bool MyOutputSettingView::chooseOutputFolder(const QString& chosen)
{
    // Nothing is shown or stored until all the checks have passed, so a refusal at any point
    // leaves the old folder in force. An empty path is refused without a warning.
    const QString folder = QDir::toNativeSeparators(chosen);
    if (folder.isEmpty())
        return false;
    // The folder itself must take files: asked of the folder, never of a drive letter.
    if (!canCreateFileIn(folder)) {
        WarningLabel->setText(tr("The folder cannot be written. Please select another one."));
        return false;
    }
    const QStorageInfo storage(folder);
    // A volume that gives no information counts as having no free space. The need is taken to be
    // the summed size of the sources: with 300 MB free, 500 MB of photos are refused, while
    // exactly 300 MB would pass.
    const qint64 free = storage.isValid() ? storage.bytesAvailable() : 0;
    if (free < m_actions.totalSourceSize()) {
        WarningLabel->setText(
            tr("There is not enough disk space. Please clean up the destination disk or select another one."));
        return false;
    }
    WarningLabel->clear();
    showOutputPath(folder);
    settings().setOutputPath(folder, true);
    return true;
}

void MyOutputSettingView::SltSaveButton()
{
    // The dialog starts in the stored folder when there is one. An empty answer leaves everything
    // as it was.
    const QString stored = settings().outputPath();
    const QString folder =
        stored.isEmpty()
            ? askDirectory(this, tr("Open directory"), QStringLiteral("//home"),
                           QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks)
            : askDirectory(this, tr("Open directory"), stored, QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        chooseOutputFolder(folder);
}

void MyOutputSettingView::SltExportPhoto()
{
    // There is nothing to collect here, as the choices are already in the settings. Mode 0 exports
    // all photos, mode 1 the selected ones with exportIndex handed on; another mode only closes
    // the view.
    close();
    m_actions.closePreviewFrame(false);
    if (exportMode == 0)
        m_actions.exportAll();
    else if (exportMode == 1)
        m_actions.exportSelected(exportIndex);
}

void MyOutputSettingView::setAdvancedRowsVisible(bool visible)
{
    // Rows 5 and up are the advanced ones. A widget spanning two columns, like the example in row
    // 7, is met twice with the same result. An item that is a nested layout has no widget and is
    // passed over, so its contents are not hidden here.
    for (int r = 5; r < gridLayout->rowCount(); ++r)
        for (int c = 0; c < gridLayout->columnCount(); ++c)
            if (QLayoutItem* item = gridLayout->itemAtPosition(r, c))
                if (QWidget* w = item->widget())
                    w->setVisible(visible);
}

void MyOutputSettingView::SltAdvancedBtn(bool checked)
{
    // Rows are shown or hidden before fitRows(), which activates the layout and measures the room
    // left in it.
    setAdvancedRowsVisible(checked);
    settings().setOpenAdvance(checked, true);
    AdvancedBtn->setIcon(QIcon(checked ? QStringLiteral(":/Norvale/Resources/img/combox_white_down.png")
                                       : QStringLiteral(":/Norvale/Resources/img/combox_white_right.png")));
    fitRows(checked);
}

void MyOutputSettingView::fitRows(bool advancedOpen)
{
    // Heights by row, with row r at index r - 1. Row 2 is skipped in the loop and keeps its own
    // height; row 3 holds the options of the format.
    static const int open[] = {24, 0, 63, 53, 57, 31, 22, 47, 43};
    // The format's row takes no room when it shows nothing (PNG): the view is as much shorter.
    const bool formatRow = !stackedWidget->isHidden();
    // Hidden here means hidden by showFormatRow(), which can be told even before the view is on
    // screen; isVisible() would still be false then.
    const int formatRowHeight = formatRow ? px(open[2]) : 0;
    // Never narrower than the rows need, or a long translation runs off the edge.
    const int width = fittingWidth();
    // At a scale of one, the closed view is 306 high with a format row and 306 - 63 = 243 without;
    // open, it is 476 or 413.
    setFixedSize(width, px(advancedOpen ? 476 : 306) - px(open[2]) + formatRowHeight);
    for (int r = 1; r <= 9; ++r) {
        if (r == 2)
            continue;
        // While closed, row 4 keeps its 53 and row 5 drops from 57 to 0, because a minimum height
        // would hold space even for hidden widgets.
        const int h = (advancedOpen || r <= 4) ? px(open[r - 1]) : 0;
        gridLayout->setRowMinimumHeight(r, r == 3 ? formatRowHeight : h);
    }
    verticalLayout->setContentsMargins(0, px(35), 0, px(18));
    // The new widths must be in place now, since the two texts below are cut to them.
    if (QLayout* own = layout())
        own->activate();
    // When the line is cut, its full text is only in the tool tip. Starting from the label would
    // shorten a text already shortened, and it could never grow back.
    showExample(ExampleLabel->toolTip().isEmpty() ? ExampleLabel->text() : ExampleLabel->toolTip());
    showOutputPath(settings().outputPath());
}

// The empty handler leaves the press accepted, so a press on the background does not travel on to
// the parent widget.
void MyOutputSettingView::mousePressEvent(QMouseEvent*) {}
void MyOutputSettingView::paintEvent(QPaintEvent*) {}
