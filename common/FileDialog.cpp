/*
 * Builds, sizes and runs Qt's own file dialog. runFileDialog sets up the mode, options and filter,
 * hands the dialog to prepareFileDialog for its look, and then blocks in exec until the user is
 * done. All widths derive from the dialog's font, so the layout grows with the text. The
 * preparation comes after the options are set, because setting them replaces the whole set of
 * flags, the one for Qt's own dialog included.
 */
#include "common/FileDialog.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

namespace {

// Used both for the total width and for the splitter, so that the name column really gets the room
// reckoned for it.
int sideBarWidth(const QFontMetrics& metrics) { return 17 * metrics.averageCharWidth(); }

}  // namespace

QSize fileDialogSize(const QFontMetrics& metrics, const QSize& room)
{
    const int em = metrics.averageCharWidth();
    const int pad = 3 * em;
    // The widest texts of the columns beside the name: a size, a type, a date and time.
    const QString date = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    // Each of the three columns gets its widest text plus 3 average characters of padding.
    const int columns = metrics.horizontalAdvance(QStringLiteral("1023.99 KiB")) +
                        metrics.horizontalAdvance(QStringLiteral("jpeg File")) + metrics.horizontalAdvance(date) +
                        3 * pad;
    const int sideBar = sideBarWidth(metrics);
    const int name = 34 * em;
    // With an average character of 8 and a line height of 16 pixels, the side bar takes 136, the
    // name 272 and the extra 64 beside the columns; the height is 544.
    QSize size(sideBar + name + columns + 8 * em, 34 * metrics.height());
    // An invalid room means no limit; bounding by its negative sides would spoil the size.
    if (room.isValid())
        size = size.boundedTo(room);
    return size;
}

void prepareFileDialog(QFileDialog& dialog)
{
    // Has to come before the child lookups below: the splitter and the tree view exist only in
    // Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QSize room;
    // Without any screen the room stays invalid and the size unbounded. A free area of 1920 x 1080
    // allows 1728 x 972.
    if (QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen())
        room = screen->availableGeometry().size() * 9 / 10;
    const QFontMetrics metrics(dialog.font());
    dialog.resize(fileDialogSize(metrics, room));
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
        splitter->setSizes({sideBarWidth(metrics), dialog.width() - sideBarWidth(metrics)});
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Comes after the call for all columns, which would otherwise set column 0 back to its
        // contents' width.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

QStringList runFileDialog(QWidget* parent, const QString& caption, const QString& startFolder, const QString& filter,
                          QString* selectedFilter, QFileDialog::Options options, QFileDialog::FileMode mode, bool save)
{
    QFileDialog dialog(parent, caption, startFolder, filter);
    dialog.setOptions(options);
    dialog.setFileMode(mode);
    if (save)
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Works both ways: it preselects a filter here and receives the chosen one after acceptance. A
    // cancelled dialog leaves it unchanged.
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    prepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}
