#pragma once

// Pieces of the start-up sequence that main() runs in order.

#include <QStringList>

class QWidget;

/** True for exactly "--count--url--" (any letter case) followed by "install" or
 *  "uninstall" (as written): the command line of the installer's counting run. */
bool isCounterCommand(const QStringList& arguments);
/** Runs the counting command when the command line is one (statistics visit, no
 *  window); false with nothing done otherwise. */
bool handleCounterCommand(int argc, char** argv);

/** Centres a window on the primary screen (integer halves of the free room). */
void centreOnScreen(QWidget* window);
/** Turns the event loop until at least one whole wall-clock second has passed. */
void waitOneWholeSecond();
/** Turns the event loop for `ms` milliseconds. */
void processEventsFor(int ms);
/** Fades a window in from opacity 0 to 1 over `ms` (the animation deletes itself). */
void fadeIn(QWidget* window, int ms);
/** When loading the settings found their file damaged (and set it aside), tells the user
 *  so over `parent`, with where the old file lies. The fresh file is sound, so the next
 *  start says nothing. A file that could not be read at all is told about instead. */
void tellAboutDamagedSettings(QWidget* parent);
/** The text of that message for the file kept at `keptAs`. */
QString damagedSettingsText(const QString& keptAs);
/** The reason a start cannot go on when the single-instance lock file cannot be made. */
QString instanceLockProblemText(const QString& lockPath, const QString& reason);
/** Tells that reason in the run log and in a message box (before the settings exist). */
void tellInstanceLockProblem(const QString& lockPath, const QString& reason);
/** The notice for a settings file that exists but cannot be read. */
QString unreadableSettingsText(const QString& path);
/** The message a second start hands to the first: its arguments, one a line. */
QString handOverMessage(const QStringList& arguments);
