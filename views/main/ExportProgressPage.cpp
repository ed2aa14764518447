// PhotoInfoWidget, continued: the export progress page of the main widget, an opaque page
// over the grid with the bar, the status line, the folder button and "Cancel", then
// "Export Complete" and "Complete".
#include "views/main/PhotoInfoWidget.h"

#include "common/SystemUtils.h"
#include "gui/frame/CMessageBox.h"
#include "gui/views/KQMessageBox.h"
#include "views/PhotoActions.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// A new spacer for each call: the layout it is added to owns it and frees it when deleted, so one
// cannot be kept and shared between layouts.
QSpacerItem* wide() { return new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }
QSpacerItem* tall() { return new QSpacerItem(20, 238, QSizePolicy::Minimum, QSizePolicy::Expanding); }
}  // namespace

void PhotoInfoWidget::buildExportPage()
{
    // Only makes the widgets; showExportPage lays them out. The page starts hidden.
    exportPage = new QWidget(this);
    exportPage->hide();
    exportProgress = new QProgressBar(exportPage);
    exportProgress->setTextVisible(true);
    exportProgress->setAlignment(Qt::AlignCenter);
    doneIcon = new QLabel(exportPage);
    exportStatus = new QLabel(exportPage);
    resultStack = new QStackedWidget(exportPage);
    cancelPage = new QWidget();
    completePage = new QWidget();
    openFolderButton = new QPushButton(exportPage);
    cancelButton = new QPushButton(cancelPage);
    completeButton = new QPushButton(completePage);
    // The order fixes the indexes setExportResultPage takes: 0 for cancelPage, 1 for completePage.
    // Adding them also hands their ownership to the stack, as they were made without a parent.
    resultStack->addWidget(cancelPage);
    resultStack->addWidget(completePage);
    // The questions asked over the page (existing names, exit) leave the bar whole.
    CMessageBox::keepClearOf(this, exportProgress);
}

void PhotoInfoWidget::showExportPage(const int& count)
{
    // A second call while the page is up changes nothing, so the running count and total survive.
    if (!exportPage || exportPage->isVisible())
        return;
    // A widget holds one layout, so the one from the last export has to go before a new one can be
    // set. Deleting it frees the nested layouts and spacers but leaves the widgets, which belong
    // to the page.
    delete exportPage->layout();
    AddFilesBtn->hide();

    exportPage->setGeometry(0, 0, width(), height());
    // Changing the window flags can hide a widget, so this has to come before show() below.
    exportPage->setWindowFlags(Qt::FramelessWindowHint);
    exportPage->setAttribute(Qt::WA_TranslucentBackground);
    exportPage->installEventFilter(this);

    exportProgress->show();
    doneIcon->hide();
    exportProgress->reset();
    exportProgress->setTextVisible(true);
    exportProgress->setValue(0);

    // updateExportTexts builds the status line from these three, so they are set before it is
    // called.
    exportTotal = count;
    exportShown = 0;
    exportLine = ExportLine::Running;
    openFolderButton->setFocusPolicy(Qt::NoFocus);
    updateExportTexts();
    resultStack->setCurrentIndex(0);

    for (QWidget* pageWidget : {cancelPage, completePage}) {
        // Unlike the page's own layout, these two never change, so they are made once and kept.
        if (!pageWidget->layout()) {
            auto* grid = new QGridLayout(pageWidget);
            grid->setSpacing(0);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->addWidget(pageWidget == cancelPage ? cancelButton : completeButton, 0, 0);
        }
    }

    // Three columns: expanding spacers in the outer ones and above and below keep the contents in
    // the middle cell, and row 3 spans all columns to push resultStack to the right.
    auto* grid = new QGridLayout(exportPage);
    grid->addItem(tall(), 0, 1);
    grid->addItem(new QSpacerItem(275, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    grid->addItem(new QSpacerItem(275, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    auto* column = new QVBoxLayout();
    auto* barRow = new QHBoxLayout();
    barRow->addItem(wide());
    barRow->addWidget(exportProgress);
    barRow->addItem(wide());
    column->addLayout(barRow);
    column->addSpacing(15);
    auto* statusRow = new QHBoxLayout();
    statusRow->addItem(wide());
    statusRow->addSpacing(10);
    statusRow->addWidget(exportStatus);
    statusRow->addItem(wide());
    column->addLayout(statusRow);
    column->addSpacing(40);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addItem(wide());
    buttonRow->addWidget(openFolderButton);
    buttonRow->addItem(wide());
    column->addLayout(buttonRow);
    grid->addLayout(column, 1, 1);
    grid->addItem(tall(), 2, 1);
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addItem(wide());
    bottom->addWidget(resultStack);
    grid->addLayout(bottom, 3, 0, 1, 3);

    // The grid goes while the page is up: its shadow effect repaints it over any sibling
    // above, and the thumbnails showed through the page once the export ended.
    QSizePolicy keep = stackedWidget->sizePolicy();
    // The hidden widget keeps its room, so the layout around it does not shift while the page is
    // up.
    keep.setRetainSizeWhenHidden(true);
    stackedWidget->setSizePolicy(keep);
    stackedWidget->hide();
    exportPage->show();
    exportPage->raise();
}

void PhotoInfoWidget::showExportComplete()
{
    // The same widgets are arranged anew, with doneIcon in the bar's place. resultStack keeps its
    // current page; setExportResultPage changes it.
    delete exportPage->layout();
    exportProgress->hide();
    doneIcon->show();

    auto* grid = new QGridLayout(exportPage);
    grid->addItem(tall(), 0, 1);
    grid->addItem(tall(), 2, 1);
    grid->addItem(wide(), 1, 0);
    grid->addItem(wide(), 1, 2);
    auto* column = new QVBoxLayout();
    auto centred = [](QWidget* w) {
        auto* row = new QHBoxLayout();
        row->addStretch();
        row->addWidget(w);
        row->addStretch();
        return row;
    };
    column->addLayout(centred(doneIcon));
    column->addSpacing(15);
    column->addLayout(centred(exportStatus));
    column->addSpacing(40);
    column->addLayout(centred(openFolderButton));
    grid->addLayout(column, 1, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addItem(wide());
    bottom->addWidget(resultStack);
    grid->addLayout(bottom, 3, 0, 1, 3);
}

void PhotoInfoWidget::closeExportPage()
{
    if (!exportPage)
        return;
    // close() only hides the page here, so its widgets are reused for the next export.
    exportPage->close();
    stackedWidget->show();
    // Page 1 when there are photos, page 0 for an empty list.
    stackedWidget->setCurrentIndex(m_actions->allItems().size() > 0 ? 1 : 0);
    setActionsVisible(true);
}

bool PhotoInfoWidget::isExportPageVisible() const
{
    return exportPage && exportPage->isVisible();
}

void PhotoInfoWidget::setExportResultPage(int index)
{
    if (!resultStack)
        return;
    resultStack->show();
    resultStack->setCurrentIndex(index);
}

void PhotoInfoWidget::updateExportTexts()
{
    if (!exportPage)
        return;
    // The texts come from stored state rather than arguments, so they can be rebuilt at any time,
    // for instance after a change of language. With a total of 12 the line reads "Exporting 0/12",
    // then "Exporting 3/12".
    switch (exportLine) {
    case ExportLine::Running:
        if (exportShown == 0)
            exportStatus->setText(QStringLiteral("%1%2").arg(tr("Exporting 0/")).arg(exportTotal));
        else
            exportStatus->setText(QStringLiteral("%1 %2/%3").arg(tr("Exporting")).arg(exportShown).arg(exportTotal));
        break;
    case ExportLine::Complete:
        exportStatus->setText(tr("Export Complete"));
        break;
    case ExportLine::Result:
        exportStatus->setText(tr("%1 of %2 photos exported").arg(exportShown).arg(exportTotal));
        break;
    }
    exportStatus->adjustSize();
    openFolderButton->setText(tr("Open the save folder"));
    cancelButton->setText(tr("Cancel"));
    completeButton->setText(tr("Complete"));
}

void PhotoInfoWidget::showExportResult(int written, int total)
{
    if (!exportPage)
        return;
    exportTotal = total;
    // Kept between 0 and total, so the bar stays within 0 to 100: 7 of 9 gives 77, as the division
    // drops the rest.
    exportShown = qBound(0, written, total);
    exportLine = ExportLine::Result;
    updateExportTexts();
    exportProgress->setTextVisible(true);
    exportProgress->setValue(total > 0 ? int(qint64(exportShown) * 100 / total) : 0);
}

void PhotoInfoWidget::SltSetMask(int num)
{
    // The total comes from the export itself, not from the (translated) status text.
    const int total = exportTotal;
    exportShown = num;
    exportLine = ExportLine::Running;
    updateExportTexts();
    exportProgress->setTextVisible(true);
    // No total means nothing to divide by, and without this 0 of 0 would count as complete.
    if (total <= 0) {
        exportProgress->setValue(0);
        return;
    }
    // qint64, since a count times 100 could overflow an int.
    exportProgress->setValue(int(qint64(qBound(0, num, total)) * 100 / total));
    if (num == total) {
        exportLine = ExportLine::Complete;
        updateExportTexts();
        showExportComplete();
        QWidget* top = window();
        // Brings a minimised window back up so the user sees that the export has ended; the other
        // state flags, such as maximised, are kept.
        top->setWindowState((top->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        top->activateWindow();
    }
}

void PhotoInfoWidget::SltTextChange(int num)
{
    // The end of a failed export has its own figures; a late poll does not change them.
    if (exportProgress && exportLine != ExportLine::Result)
        exportProgress->setValue(num);
}

void PhotoInfoWidget::SltOpenFolder()
{
    const QString folder = m_actions->outputPath();
    if (showInExplorer(folder))
        return;
    KQMessageBox box(tr("Information"), openFolderFailureText(folder), QMessageBox::Ok, this, false,
                     Qt::FramelessWindowHint);
    box.exec();
}

QString PhotoInfoWidget::openFolderFailureText(const QString& folder)
{
    // A folder removed since the export is no fault of the programs: say which it is. Otherwise
    // nothing here opens folders: the path, so the user can find the photos.
    const QString why = QFileInfo(folder).isDir() ? tr("No program could open the save folder:")
                                                  : tr("The save folder no longer exists:");
    return why + QLatin1Char('\n') + QDir::toNativeSeparators(folder);
}

void PhotoInfoWidget::SltCancelExport()
{
    // Closed before the signal, so a directly connected slot already finds isExportPageVisible()
    // false.
    closeExportPage();
    emit SglCancelExport();
    setActionsVisible(true);
}

void PhotoInfoWidget::SltCompleteBtn()
{
    closeExportPage();
    setActionsVisible(true);
}

bool PhotoInfoWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Painting on a widget is allowed only during its paint event, which is why the fill is done
    // here, ahead of the page's own handler; returning false lets that handler run as usual.
    if (event->type() == QEvent::Paint && watched == exportPage) {
        // Opaque, in the window's own colour: the grid must not show through the texts.
        QColor page = window()->palette().color(QPalette::Window);
        page.setAlpha(255);
        QPainter painter(exportPage);
        painter.fillRect(exportPage->rect(), page);
    }
    return false;
}
