// Start-up steps: counting command, splash placement and waits, fade-in.
#include "app/StartUp.h"

#include "common/FileUtils.h"
#include "common/SystemUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "gui/views/KQMessageBox.h"
#include "services/stats/QMyWeb.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QEventLoop>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <memory>

bool isCounterCommand(const QStringList& arguments)
{
    // Exactly three entries: program name, flag, mode. The flag matches in any case, but the mode
    // must be lower case, so "INSTALL" is refused.
    if (arguments.size() != 3)
        return false;
    if (arguments.at(1).compare(QLatin1String("--count--url--"), Qt::CaseInsensitive) != 0)
        return false;
    return arguments.at(2) == QLatin1String("install") || arguments.at(2) == QLatin1String("uninstall");
}

// Returns true when the command line was a counting command, even if no link is configured and
// nothing was visited; false means nothing was created and a normal start can follow.
bool handleCounterCommand(int argc, char** argv)
{
    // Built from argv by hand because QCoreApplication::arguments() needs an application object,
    // and one is made here only once the command is recognised.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!isCounterCommand(arguments))
        return false;
    QApplication app(argc, argv);
    // The counting run leaves the first-run mark to the first real start.
    g_config = new MyConfig(nullptr, MyConfig::FirstRunMark::Keep);
    const QString link = g_appData ? g_appData->statLink : QString();
    if (link.isEmpty())
        return true;
    const int mode = arguments.at(2) == QLatin1String("install") ? QMyWeb::Install : QMyWeb::Uninstall;
    auto visit = std::make_unique<QMyWeb>(link, mode, nullptr);
    QEventLoop loop;
    // The local loop delivers the visit's events and keeps `visit` alive until it emits
    // sglFreeWebView.
    QObject::connect(visit.get(), &QMyWeb::sglFreeWebView, &loop, &QEventLoop::quit);
    visit->Start();
    loop.exec();
    return true;
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!window || !screen)
        return;
    // A 600 by 400 window on a 1920 by 1080 screen goes to (660, 340).
    const QRect g = screen->geometry();
    window->move((g.width() - window->width()) / 2, (g.height() - window->height()) / 2);
}

void waitOneWholeSecond()
{
    const QDateTime start = QDateTime::currentDateTime();
    // secsTo counts whole seconds, so 999 ms still reads as 0 and the loop goes round again. If
    // 300 ms have passed, the next wait is 700 ms; at 995 ms it is the 10 ms minimum, which avoids
    // a run of tiny waits.
    while (start.secsTo(QDateTime::currentDateTime()) <= 0)
        processEventsFor(int(qMax<qint64>(10, 1000 - start.msecsTo(QDateTime::currentDateTime()))));
}

void processEventsFor(int ms)
{
    // A local loop rather than a spin: timers, paints and queued signals still arrive.
    QEventLoop loop;
    // A negative time counts as 0. The loop is the timer's context object, so the timer cannot
    // fire into a loop that is gone.
    QTimer::singleShot(qMax(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns at once; the fade advances only while an event loop runs. The window owns the animation,
// so closing down early destroys both, and otherwise it deletes itself when it stops.
void fadeIn(QWidget* window, int ms)
{
    auto* animation = new QPropertyAnimation(window, "windowOpacity", window);
    animation->setDuration(ms);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QString handOverMessage(const QStringList& arguments)
{
    // Drops the program name and puts one argument on each line: "prog", "a.jpg", "b.jpg" becomes
    // "a.jpg" and "b.jpg" on two lines. Without arguments the message is empty.
    return arguments.mid(1).join(QLatin1Char('\n'));
}

QString damagedSettingsText(const QString& keptAs)
{
    return QCoreApplication::translate("MyApplication",
                                       "The settings file was damaged. The settings that could still be read "
                                       "were kept; the others are back to their defaults. The damaged file was "
                                       "set aside as:")
           + QLatin1Char('\n') + QDir::toNativeSeparators(keptAs);
}

QString unreadableSettingsText(const QString& path)
{
    return QCoreApplication::translate("MyApplication",
                                       "The settings file cannot be read (check its permissions). The program "
                                       "uses the default settings and leaves the file as it is:")
           + QLatin1Char('\n') + QDir::toNativeSeparators(path);
}

QString instanceLockProblemText(const QString& lockPath, const QString& reason)
{
    return QCoreApplication::translate("MyApplication",
                                       "The program cannot start: the lock that keeps it to one running copy "
                                       "cannot be made:")
           + QLatin1Char('\n') + QDir::toNativeSeparators(lockPath) + QLatin1Char('\n') + reason;
}

void tellInstanceLockProblem(const QString& lockPath, const QString& reason)
{
    // Before the settings are read: the edition's language, and the run log where the
    // settings would put it.
    if (g_appData)
        loadTranslators(g_appData->language, QCoreApplication::applicationDirPath() + QStringLiteral("/Language"),
                        QStringLiteral("vivanto"));
    const QString text = instanceLockProblemText(lockPath, reason);
    const Config folders;
    const QString logFolder = folders.userDataDir() + (g_appData ? g_appData->dataSubdir : QString()) + QStringLiteral("Log");
    // The folder may not exist yet this early, and the log file needs it.
    makePath(logFolder);
    CTextLog log(logFolder + QDir::separator() + QStringLiteral("run.log"));
    // Written before the box opens, because exec blocks until the user closes it and the reason
    // should be on disk by then.
    log.write(CTextLog::Error, text);
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("MyApplication", "Error"), text,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("Instance lock"));
    box.exec();
}

void tellAboutDamagedSettings(QWidget* parent)
{
    // Checked first and left with a return, so the user sees at most one of the two boxes.
    if (g_config && g_config->settingsUnreadable()) {
        KQMessageBox box(QCoreApplication::translate("MyApplication", "Information"),
                         unreadableSettingsText(g_config->filePath()), QMessageBox::Ok, parent);
        box.setObjectName(QStringLiteral("Unreadable settings"));
        box.exec();
        return;
    }
    // An empty name means no damaged file was set aside, so there is nothing to tell.
    if (!g_config || g_config->damagedFileKeptAs().isEmpty())
        return;
    KQMessageBox box(QCoreApplication::translate("MyApplication", "Information"),
                     damagedSettingsText(g_config->damagedFileKeptAs()), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("Damaged settings"));
    box.exec();
}
