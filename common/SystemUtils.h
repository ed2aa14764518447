#pragma once
// Helpers that tie the program to its surroundings: instance lock, proxy, versions,
// outside programs, fonts, translators, languages, dialogs, filters, e-mail test.
#include <QFileDialog>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTime>

class QAbstractButton;
class QLabel;
class QWidget;

void createNamedMutex(const QString& name);
void closeNamedMutex(const QString& name);

/** "HostName", "Port" and "ProxyEnable" ("1" when a proxy is in force) of the
 *  system proxy (http_proxy / https_proxy). Credentials are never part of it. */
QMap<QString, QString> systemProxySettings();

/** "a.b.c.d" from the version note in the file at `path` (every program and library the
 *  build makes carries one); empty for a missing file or one without a version. */
QString fileVersion(const QString& path);
/** The version this program was built as, in four parts ("1.0.0" gives "1.0.0.0"). */
QString buildVersion();
/** True for one to four parts of one to nine decimal digits joined by dots ("2", "1.0.0.3"):
 *  the only form a version from outside is taken in. */
bool isDottedVersion(const QString& text);

void applyUiFont(const QString& styleSheetTemplate, const QString& language);
QString firstInstalledFont(const QStringList& candidates);
bool loadTranslators(const QString& language, const QString& folder, const QString& prefix);

/** (display name, code) per code, in order; an unknown code gets an empty name. */
QList<QPair<QString, QString>> languageMenuEntries(const QStringList& codes);
QString localeLanguageCode();
/** The program's code for a locale language ("jp" for Japanese, "ptBR" for Portuguese). */
QString languageCodeFor(QLocale::Language language);

QString imageFileFilter(bool strip);
QString allImageFileFilter(bool strip);
QString moreImageFileFilter(bool strip);
QString extraImageFileFilter(bool strip);
bool isValidEmail(const QString& address);
bool isDigitsOnly(const QString& text);

/** True when this user may not write to `folder`: what changes it runs as the administrator. */
bool needsElevation(const QString& folder);
/** The system's pkexec, "/usr/bin/pkexec": never looked up on the session's PATH. */
QString elevationProgram();
/** Tests only: the program elevationProgram names from now on (empty: the system's again). */
void setElevationProgram(const QString& program);

struct ElevatedStart
{
    QString program;   // empty when the start needs pkexec and there is none
    QStringList arguments;
};
/** How runElevated starts `program`: directly when this user may write to `folder` (empty:
 *  this program's own folder), else through elevationProgram with the program's absolute
 *  path first; the arguments end with "/adminoption" "1". */
ElevatedStart elevatedStart(const QString& program, const QStringList& arguments, const QString& folder = QString());
/** Starts `program` detached as elevatedStart says; never through a shell. False when it
 *  could not be started (no pkexec, no program). */
bool runElevated(const QString& program, const QStringList& arguments, const QString& folder = QString());
/** The argument list runElevated hands to the program itself. */
QStringList elevatedArguments(const QStringList& arguments);
/** Opens a folder, or the folder of a file, in the desktop's file manager; false when it
 *  does not exist or no program took it. */
bool showInExplorer(const QString& path);
/** The largest size of `picture`'s proportions inside `box` (at least 1 x 1); `box` itself
 *  when either is empty. */
QSize fitInside(const QSize& picture, const QSize& box);
bool openHidden(const QString& path);

QString askDirectory(QWidget* parent, const QString& caption, const QString& startFolder,
                     QFileDialog::Options options = QFileDialog::ShowDirsOnly);
QString askOpenFile(QWidget* parent, const QString& caption, const QString& startFolder, const QString& filter,
                    QString* selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
QStringList askOpenFiles(QWidget* parent, const QString& caption, const QString& startFolder, const QString& filter,
                         QString* selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
QString askSaveFile(QWidget* parent, const QString& caption, const QString& startFolder, const QString& filter,
                    QString* selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());

bool is64BitSystem();
QImage loadImageAnyFormat(const QString& path);

quint64 timeTextToMsecs(const QString& text);
QString msecsToTimeText(qint32 msecs, bool withMsecs);
QTime msecsToTime(quint32 msecs, bool withMsecs);
qint32 timeToMsecs(const QTime& time);

void elideLabelText(QLabel* label);
void elideButtonText(QAbstractButton* button);
QString elideForWidget(QWidget* widget, const QString& text, int width);
QString wrapInHtml(const QString& text);
double absoluteValue(double value);
quint32 swapByteOrder32(quint32 value);
