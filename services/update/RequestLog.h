#pragma once
// The request library's own log: "%s INFO\t[%s:%s][%s@%d] %s\n" lines in dated files
// "<folder>/YYYY_MM_DD_<name>.log". Closed unless initRequestLog ran; then every call
// only formats its message. Messages and lines are bounded: a long text is cut.
#include <cstdio>
#include <string>

void logTrack(const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void logDebug(const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void logInfo(const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void logWarning(const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void logError(const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/** "in" and "out" TRACK lines around a scope. */
class LogScope
{
public:
    explicit LogScope(const char* name);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    std::string name_;
};

/** Opens the log (reference counted); mode 1 debugger/console, 2 file. Removes this
 *  log's own dated files older than keepDays (15 when 0) from the folder. */
bool openRequestLog(const char* name, const char* folder, int keepDays, int mode, int level);
void releaseRequestLog();
/** Opens "RegApi" under `dataFolder` + "/log/" (or "log/" beside the program). */
bool initRequestLog(const char* dataFolder = nullptr);
void setThreadLogName(const char* name);
std::string datedLogFileName(const char* folder, const char* name);
/** The last formatted message (for tests). */
std::string lastRequestLogMessage();
