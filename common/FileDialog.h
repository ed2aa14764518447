#pragma once

// The program's file dialogs: Qt's own dialog rather than the desktop's, so the skin's style
// sheet reaches every part of it, sized so the columns of its detail view show whole.

#include <QFileDialog>
#include <QSize>
#include <QStringList>

/** Runs a file dialog of `mode` (a save dialog when `save`); the chosen paths, or none when
 *  it was cancelled. */
QStringList runFileDialog(QWidget* parent, const QString& caption, const QString& startFolder, const QString& filter,
                          QString* selectedFilter, QFileDialog::Options options, QFileDialog::FileMode mode,
                          bool save = false);

/** Size of a file dialog in the font `metrics` measure, at most `room`: the side bar, the
 *  name column and the size, type and date columns beside it, and some 16 rows. */
QSize fileDialogSize(const QFontMetrics& metrics, const QSize& room);

/** Gives the dialog its size and lets the name column take what the others leave. */
void prepareFileDialog(QFileDialog& dialog);
