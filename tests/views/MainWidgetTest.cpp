// The main widget and its form: the tree, sizes and style keys at two scales, the page
// switches, the grid cell arithmetic, shortcuts and what a drag may carry.
#include "ViewsTestSupport.h"

#include "gui/frame/CCommonFrame.h"
#include "common/SystemUtils.h"
#include "config/MyConfig.h"
#include "gui/skin/SkinManager.h"
#include "views/PhotoActions.h"
#include "views/grid/GridRecord.h"
#include "views/grid/IconStyle.h"
#include "views/grid/ViewDelegate.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The main widget in the main frame, as start-up puts it there.
class MainFrame : public CCommonFrame {
public:
    explicit MainFrame(PhotoInfoWidget* w)
        : CCommonFrame(w, nullptr, CAbstractFrame::MainFrameHint | CAbstractFrame::CloseHint |
                                       CAbstractFrame::MinimizeHint | CAbstractFrame::MaximizeHint)
    {
        setProperty(STYLE_KEY, "HOME_BACK");
        setTitleObjectName(QStringLiteral("mainframe"));
    }
};

class MainWidget : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

TEST_F(MainWidget, FormKeepsGivenNameAndStartsOnEmptyPage)
{
    QMainWindow named;
    named.setObjectName(QStringLiteral("Mine"));
    Ui_PhotoInfoWidget form;
    form.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("Mine"));
    EXPECT_EQ(form.stackedWidget->currentWidget(), form.EmptyPage);
    EXPECT_EQ(form.btnStackedWidget->currentWidget(), form.page);
    EXPECT_EQ(form.AddFilesBtn->focusPolicy(), QPushButton().focusPolicy());
    for (QPushButton* b : {form.OpenButton, form.AddButton, form.OutputButton})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    EXPECT_EQ(form.DragLabel->text(), QStringLiteral("Drag photos here"));

    QMainWindow unnamed;
    Ui_PhotoInfoWidget().setupUi(&unnamed);
    EXPECT_EQ(unnamed.objectName(), QStringLiteral("PhotoInfoWidget"));
}

// Every widget the skin selects must carry its key, or it falls back to the plain look.
TEST_F(MainWidget, EveryStyledWidgetCarriesItsKey)
{
    PhotoInfoWidget w(noPhotoActions());
    const QList<QPair<QWidget*, const char*>> keys = {
        {w.PhotoIconView, "LISTVIEW"}, {w.DragLabel, "DRAGE_PHOTO"}, {w.FormatLabel, "SUPPORT_FORMAT"},
        {w.AddButton, "ADDBTN"},       {w.OpenButton, "OPEN_EXAMPLE"}, {w.AddFilesBtn, "ADDFILES"},
        {w.OutputButton, "OUTPUT"},    {w.EmptyPage, "HOME_PAGE"},     {w.InfoPage, "HOME_PAGE"}};
    for (const auto& k : keys)
        EXPECT_EQ(k.first->property(STYLE_KEY).toString(), QString::fromLatin1(k.second))
            << k.first->objectName().toStdString();
    for (QPushButton* b : w.findChildren<QPushButton*>())
        EXPECT_TRUE(b->property(STYLE_KEY).isValid()) << "unstyled button " << b->text().toStdString();
}

struct ScaleCase {
    double scale;
    int minWidth, minHeight, addButton, cell, spacing;
};

class MainWidgetScale : public MainWidget, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(MainWidgetScale, SizesFollowTheScale)
{
    const ScaleCase c = GetParam();
    viewtest::PinnedScale pin(c.scale);
    PhotoInfoWidget w(noPhotoActions());
    EXPECT_EQ(w.minimumSize(), QSize(c.minWidth, c.minHeight));
    // At least the design width; wider when its caption needs it.
    EXPECT_GE(w.AddButton->size().width(), c.addButton);
    EXPECT_GE(w.AddButton->size().width(), w.AddButton->sizeHint().width());
    EXPECT_EQ(w.itemSize(), QSize(c.cell, c.cell));
    EXPECT_EQ(w.PhotoIconView->spacing(), c.spacing);
    EXPECT_TRUE(w.AddFilesBtn->isHidden());
    EXPECT_TRUE(w.OutputButton->isHidden());

}

// The empty page as a person sees it, inside the main frame the program puts around it.
TEST_P(MainWidgetScale, EmptyPageScreenshot)
{
    const ScaleCase c = GetParam();
    viewtest::PinnedScale pin(c.scale);
    auto* w = new PhotoInfoWidget(noPhotoActions());
    MainFrame frame(w);
    frame.show();
    QApplication::processEvents();
    EXPECT_GE(w->DragLabel->width(), w->DragLabel->fontMetrics().horizontalAdvance(w->DragLabel->text()));
    EXPECT_GE(w->FormatLabel->width(), w->FormatLabel->fontMetrics().horizontalAdvance(w->FormatLabel->text()));
    const QImage shot = frame.grab().toImage();
    EXPECT_GE(shot.width(), c.minWidth);
    // The page is the frame's dark colour, and the hint is light on it.
    const QPoint hint = w->DragLabel->mapTo(&frame, w->DragLabel->rect().center());
    const QColor back = shot.pixelColor(w->mapTo(&frame, QPoint(10, w->height() / 2)));
    EXPECT_LT(back.lightness(), 80);
    int brightest = 0;
    for (int x = hint.x() - w->DragLabel->width() / 2; x < hint.x() + w->DragLabel->width() / 2; ++x)
        brightest = qMax(brightest, shot.pixelColor(x, hint.y()).lightness());
    EXPECT_GT(brightest, 180);
    shot.save(guitest::screenshotDir() + QStringLiteral("main_empty_") + viewtest::scaleName(c.scale) +
              QStringLiteral(".png"));
}

INSTANTIATE_TEST_SUITE_P(Scales, MainWidgetScale,
                         ::testing::Values(ScaleCase{1.0, 960, 670, 132, 185, 32},
                                           ScaleCase{1.5, 1440, 1005, 198, 277, 48}));

// "Add Files" in each language: its icon and caption keep room at both ends of the button
// (in Japanese they ran from edge to edge of the design width).
TEST_F(MainWidget, AddFilesKeepsRoomAroundItsCaptionInEveryLanguage)
{
    viewtest::OwnSettings settings;
    MyConfig& config = settings.config();
    const QString languages = QStringLiteral(LUMARIS_PROGRAM_DIR "/Language");
    for (const char* language : {"en", "zh", "fr", "jp", "de"}) {
        for (const double scale : {1.0, 1.5}) {
            viewtest::PinnedScale pin(scale);
            config.setLanguage(QString::fromLatin1(language));
            ASSERT_TRUE(loadTranslators(config.language(), languages, QStringLiteral("vivanto")) ||
                        config.language() == QLatin1String("en"));
            PhotoInfoWidget w(noPhotoActions());
            // The interface font of the language, as start-up sets it.
            applyUiFont(SkinManager::instance()->styleSheet(), config.language());
            w.retranslate();
            w.adjustAddButton();
            const QImage face = w.AddFilesBtn->grab().toImage();
            // The white icon and caption on the accent face.
            const QRect ink = [&] {
                QRect box;
                for (int y = 0; y < face.height(); ++y)
                    for (int x = 0; x < face.width(); ++x)
                        if (qGray(face.pixel(x, y)) > 215)
                            box |= QRect(x, y, 1, 1);
                return box;
            }();
            const std::string at = std::string(language) + " at " + std::to_string(scale) + ": " +
                                   w.AddFilesBtn->text().toStdString();
            ASSERT_FALSE(ink.isEmpty()) << at;
            EXPECT_GE(ink.left(), int(6 * scale)) << at;
            EXPECT_GE(face.width() - 1 - ink.right(), int(6 * scale)) << at;
            EXPECT_GE(w.AddFilesBtn->width(), int(118 * scale)) << at;
        }
    }
    applyUiFont(SkinManager::instance()->styleSheet(), QStringLiteral("en"));
    loadTranslators(QStringLiteral("en"), languages, QStringLiteral("vivanto"));
}

TEST_F(MainWidget, ActionsVisibilityDependsOnThePage)
{
    PhotoInfoWidget w(noPhotoActions());
    w.setActionsVisible(false);
    EXPECT_TRUE(w.DragLabel->isHidden());
    EXPECT_TRUE(w.OpenButton->isHidden());
    EXPECT_EQ(w.btnStackedWidget->currentIndex(), 1);
    w.stackedWidget->setCurrentIndex(1);
    w.setActionsVisible(true);
    EXPECT_FALSE(w.AddFilesBtn->isHidden());
    EXPECT_FALSE(w.OutputButton->isHidden());
    EXPECT_EQ(w.btnStackedWidget->currentIndex(), 0);
}

TEST_F(MainWidget, CellsFitTheGridWidth)
{
    viewtest::PinnedScale pin(1.0);
    PhotoInfoWidget w(noPhotoActions());
    w.stackedWidget->setCurrentIndex(1);
    w.resize(960, 670);
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.PhotoIconView->width(), 920);
    EXPECT_EQ(w.itemSize(), QSize(183, 185));

    // W = 1124 leaves room for a fifth column: the count goes up first ...
    w.resize(960 + 1124 - 903, 670);
    QApplication::processEvents();
    EXPECT_EQ(w.itemSize(), QSize(183, 185));
    // ... and the cells are narrowed to five at the next resize.
    w.resize(960 + 1125 - 903, 670);
    QApplication::processEvents();
    const int spare = int(1125 - 32 * 6 - 6);
    EXPECT_EQ(w.itemSize(), QSize(spare / 5 - 1, 185));
}

TEST_F(MainWidget, NarrowViewNeverDividesByZeroColumns)
{
    PhotoInfoWidget w(noPhotoActions());
    w.setMinimumSize(0, 0);
    w.PhotoIconView->setMinimumSize(0, 0);
    w.stackedWidget->setMinimumSize(0, 0);
    w.btnStackedWidget->setMinimumWidth(0);
    w.show();
    for (int width : {400, 200, 60, 1, 700}) {
        w.resize(width, 300);
        QApplication::processEvents();
        EXPECT_GE(w.itemSize().width(), 1) << width;
        EXPECT_EQ(w.itemSize().height(), 185);
    }
}

TEST_F(MainWidget, CtrlAOnlyWithControlAlone)
{
    PhotoInfoWidget w(noPhotoActions());
    QStandardItemModel model(3, 1);
    w.PhotoIconView->setModel(&model);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&w, &shifted);
    EXPECT_EQ(w.PhotoIconView->selectionModel()->selectedIndexes().size(), 0);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&w, &plain);
    EXPECT_EQ(w.PhotoIconView->selectionModel()->selectedIndexes().size(), 3);
}

bool dragAccepted(PhotoInfoWidget& w, QMimeData* mime)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&w, &enter);
    return enter.isAccepted();
}

TEST_F(MainWidget, DragsWithoutSupportedDirectFilesAreRefused)
{
    PhotoInfoWidget w(noPhotoActions());
    QMimeData text;
    text.setText(QStringLiteral("/tmp/a.jpg"));
    EXPECT_FALSE(dragAccepted(w, &text));

    // Pictures only in a subfolder do not count.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("inner"));
    viewtest::writePicture(dir, QStringLiteral("inner/a.jpg"), 8, 8, Qt::red);
    QFile note(dir.filePath(QStringLiteral("note.txt")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(note.fileName())});
    EXPECT_FALSE(dragAccepted(w, &folder));
}

}  // namespace

namespace {

class MainWidgetGrid : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

// The grid page with six photos, one selected, as the controller wires it.
TEST_P(MainWidgetGrid, GridPageScreenshot)
{
    const double scale = GetParam();
    viewtest::PinnedScale pin(scale);
    QTemporaryDir dir;
    QStandardItemModel model;
    const QColor colours[] = {QColor(200, 60, 60), QColor(60, 160, 90), QColor(70, 90, 200),
                              QColor(210, 170, 40), QColor(140, 70, 170), QColor(40, 170, 180)};
    const int side = int(185 * scale);   // the thumbnails the add flow writes at this scale
    for (int i = 0; i < 6; ++i) {
        auto* item = new QStandardItem;
        item->setData(viewtest::writePicture(dir, QStringLiteral("t%1.bmp").arg(i), side, side, colours[i]),
                      gridrecord::kThumbnailPathRole);
        model.appendRow(item);
    }
    auto* w = new PhotoInfoWidget(noPhotoActions());
    MainFrame frame(w);
    w->listView()->setModel(&model);
    w->iconStyle()->setView(w->listView());
    w->viewDelegate()->setView(w->listView());
    w->listView()->setItemDelegate(w->viewDelegate());
    w->stackedWidget->setCurrentIndex(1);
    w->setActionsVisible(true);
    frame.show();
    QApplication::processEvents();
    QCursor::setPos(5000, 5000);
    w->listView()->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    QApplication::processEvents();

    const QRect first = w->listView()->visualRect(model.index(0, 0));
    const QRect second = w->listView()->visualRect(model.index(1, 0));
    EXPECT_EQ(first.size(), w->itemSize());
    EXPECT_EQ(first.top(), second.top());   // side by side
    const QImage shot = frame.grab().toImage();
    shot.save(guitest::screenshotDir() + QStringLiteral("main_grid_") + viewtest::scaleName(scale) +
              QStringLiteral(".png"));
    const QPoint viewport = w->listView()->viewport()->mapTo(&frame, QPoint(0, 0));
    // The selected cell has its white outline on top, the other none; thumbnails show.
    EXPECT_EQ(shot.pixelColor(viewport + QPoint(second.center().x(), second.top() + 1)), QColor(Qt::white));
    EXPECT_NE(shot.pixelColor(viewport + QPoint(first.center().x(), first.top() + 1)), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(viewport + first.center()), colours[0]);
    // The picture a double click opens is exactly what shows, inside the cell's outline.
    const QMap<QString, QRect> cell = w->iconStyle()->itemGeometry(model.index(0, 0));
    const QRect image = cell.value(QStringLiteral("Image"));
    EXPECT_TRUE(cell.value(QStringLiteral("ItemRect")).contains(image)) << image.width();
    int shown = 0;
    for (int x = first.left(); x <= first.right(); ++x)
        shown += shot.pixelColor(viewport + QPoint(x, first.center().y())) == colours[0];
    EXPECT_EQ(shown, image.width());
    EXPECT_FALSE(w->AddFilesBtn->isHidden());
    EXPECT_FALSE(w->OutputButton->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Scales, MainWidgetGrid, ::testing::Values(1.0, 1.5));

// Construction writes the start-up record to the user's run log.
TEST(MainWidgetLog, StartupRecordOnItsOwnLine)
{
    ASSERT_TRUE(guitest::loadSkin());
    viewtest::OwnSettings settings;
    {
        PhotoInfoWidget w(noPhotoActions());
    }
    QFile log(settings.config().userDataDir() + QStringLiteral("Log/run.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[Info]\r\nStartup begin!!! QS:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" Edition:")));
    qunsetenv("APPDATA");
}

}  // namespace

namespace {

// The context menu names its count without making the word singular, and both entries stay on.
TEST(MainWidgetMenu, EntriesNameTheCount)
{
    ASSERT_TRUE(guitest::loadSkin());
    PhotoInfoWidget w(noPhotoActions());
    w.show();
    QStringList texts;
    bool enabled = true;
    QTimer::singleShot(0, [&] {
        for (QMenu* menu : w.listView()->findChildren<QMenu*>()) {
            for (QAction* a : menu->actions()) {
                texts << a->text();
                enabled = enabled && a->isEnabled();
            }
            menu->close();
        }
    });
    w.SltListViewRightButton(QPoint());
    const QString n = QString::number(w.actions().allItems().size());
    EXPECT_EQ(texts, QStringList({QStringLiteral("Delete %1 pictures").arg(n), QStringLiteral("Export %1 pictures").arg(n)}));
    EXPECT_TRUE(enabled);
}

}  // namespace

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The add dialog, given the filter the main widget builds, lists the photos of a folder in
// either letter case and nothing else.
TEST_F(MainWidget, AddDialogFilterListsThePhotosOfAFolder)
{
    QTemporaryDir dir;
    for (const char* name : {"a.jpg", "B.JPG", "c.crw", "d.heic", "e.png", "notes.txt", "f.jpg.bak"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList patterns = {"*.jpg", "*.png", "*.crw", "*.heic"};
    const QStringList filters = PhotoInfoWidget::addPhotoFilter(patterns).split(QStringLiteral(";;"));
    ASSERT_GE(filters.size(), 2);

    auto listed = [&](const QString& filter, int expected) {
        QFileDialog dialog(nullptr, QString(), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filter);
        auto* model = dialog.findChild<QFileSystemModel*>();
        EXPECT_NE(model, nullptr);
        if (!model)
            return QStringList();
        dialog.setDirectory(dir.path());
        // The model fills in batches from its own thread: wait until the count is reached
        // (a wrong filter never gets there), then a moment more for any extra row.
        QStringList names;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            names.clear();
            const QModelIndex root = model->index(dir.path());
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QModelIndex i = model->index(row, 0, root);
                // The dialog hides what its filter refuses (or keeps it, disabled).
                if (model->flags(i) & Qt::ItemIsEnabled)
                    names.append(i.data().toString());
            }
            if (names.size() >= expected && clock.elapsed() > 300)
                break;
        }
        names.sort(Qt::CaseInsensitive);
        return names;
    };
    EXPECT_EQ(listed(filters.first(), 5).join(' ').toStdString(), "a.jpg B.JPG c.crw d.heic e.png");
    EXPECT_EQ(listed(filters.filter(QStringLiteral("RAW(")).value(0), 2).join(' ').toStdString(), "c.crw d.heic");
}

}  // namespace
