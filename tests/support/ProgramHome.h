#pragma once
// A test program's own user folders and settings. APPDATA, HOME and the XDG folders point
// into one scratch folder, so a test never reads or writes the real user's settings, caches
// or application data, and two test programs running at once never share them.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/WorkFolders.h"
#include "support/TestData.h"

namespace testsupport {

/** The private folders, set in the environment for the rest of the test program. */
class UserFolders
{
public:
    UserFolders()
    {
        for (const char* v : {"APPDATA", "ALLUSERSPROFILE", "HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                              "XDG_CONFIG_HOME"}) {
            const QString dir = m_root.filePath(QLatin1String(v));
            QDir().mkpath(dir);
            qputenv(v, dir.toUtf8());
        }
    }
    QString path() const { return m_root.path(); }
    QString filePath(const QString& name) const { return m_root.filePath(name); }

private:
    QTemporaryDir m_root;
};

/** The edition data, the settings (the program's one MyConfig) and the program folder, as the
 *  program's start sets them up; call with the user folders in place. */
inline void startProgramSettings()
{
    createApplicationData();
    g_config = new MyConfig;
    setProgramFolder(QStringLiteral(LUMARIS_PROGRAM_DIR));
}

/** Both: a home for a test program that runs the controller without the program's start. */
class ProgramHome : public UserFolders
{
public:
    ProgramHome() { startProgramSettings(); }
};

/** The one home of a test program, made on first use and kept for the program's life. */
inline ProgramHome& programHome()
{
    static ProgramHome home;
    return home;
}

/** A file of the outside test data. */
inline QString dataFile(const char* relative) { return QString::fromStdString(testDataPath(relative)); }

}  // namespace testsupport
