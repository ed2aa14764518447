/*
 * Formats the request library's messages and writes them as lines to a dated file or to stdout.
 * The log functions all end in emitLine, which formats outside the lock and then works on the one
 * shared LogState under its mutex, so lines from several threads do not mix. openRequestLog
 * prepares the folder, clears out old files and counts its users; releaseRequestLog closes the
 * file when the last user lets go, so opens and releases have to be paired.
 */
#include "services/update/RequestLog.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const size_t kMessageSize = 10240;

// The values serve twice: they are compared with the minimum level, and emitLine uses value + 1 as
// the index into its tags. Order and the start at -1 must therefore match that table.
enum Level { Track = -1, Debug = 0, Info = 1, Warning = 2, Error = 3 };

struct LogState
{
    std::mutex lock;                         // guards everything below
    FILE* file = nullptr;
    int mode = 0;
    int level = 0;
    int refs = 0;
    std::string lastMessage;
    std::map<std::thread::id, std::string> threadNames;
};

LogState& state()
{
    static LogState s;
    return s;
}

// The caller must hold s.lock; the mutex is not recursive, so taking it here would deadlock
// emitLine. A thread without a stored name is shown by its kernel thread id.
std::string threadName(LogState& s)
{
    const auto it = s.threadNames.find(std::this_thread::get_id());
    if (it != s.threadNames.end())
        return it->second;
    char buf[32];
    snprintf(buf, sizeof buf, "%ld", static_cast<long>(gettid()));
    return buf;
}

void emitLine(int level, const char* file, const char* function, int line, const char* format, va_list args)
{
    // Each call formats into its own bounded buffer: no shared buffer, no overrun.
    char message[kMessageSize];
    vsnprintf(message, sizeof message, format, args);
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Kept before the checks below, so lastRequestLogMessage also returns messages that a closed
    // log or the level filter drops.
    s.lastMessage = message;
    if (s.refs <= 0 || (s.mode != 1 && !s.file))
        return;
    // Track lines pass whatever the minimum is: with level 2, Debug and Info are dropped while
    // Track, Warning and Error are written.
    if (level != Track && level < s.level)
        return;
    static const char* const tags[] = {"%s TRACK\t[%s:%s][%s@%d] %s\n", "%s DEBUG\t[%s:%s][%s@%d] %s\n",
                                       "%s INFO\t[%s:%s][%s@%d] %s\n", "%s Warning[%s:%s][%s@%d] %s\n",
                                       "%s ERROR\t[%s:%s][%s@%d] %s\n"};
    char timeText[80];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(timeText, sizeof timeText, "%X", &local);
    // Larger than the message buffer, to leave room for the time, thread and function in front of
    // a message of full length.
    char text[kMessageSize + 512];
    snprintf(text, sizeof text, tags[level + 1], timeText, file ? file : "", threadName(s).c_str(),
             function ? function : "", line, message);
    if (s.mode == 1) {
        fputs(text, stdout);
    } else {
        fputs(text, s.file);
        // Flushed line by line, so a later crash does not lose lines still waiting in the stdio
        // buffer.
        fflush(s.file);
    }
}

// Creates the missing levels from the top down. "/a/b" is first extended to "/a/b/", then the
// slashes at positions 2 and 4 give the prefixes "/a" and "/a/b"; starting at 1 skips the root.
bool makeLogFolder(const std::string& folder)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        const std::string prefix = path.substr(0, i);
        if (access(prefix.c_str(), F_OK) != 0 && mkdir(prefix.c_str(), 0755) != 0)
            return false;
    }
    return true;
}

// Only this log's own dated files ("YYYY_MM_DD_<name>.log") are removed: a folder shared
// with other files keeps them.
void removeOldLogs(const std::string& folder, const std::string& name, int keepDays)
{
    const time_t limit = static_cast<time_t>(keepDays) * 24 * 3600;
    const time_t now = time(nullptr);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::string suffix = "_" + name + ".log";
    while (dirent* e = readdir(dir)) {
        const std::string entry = e->d_name;
        // The date takes 10 characters. For "RegApi" the suffix "_RegApi.log" has 11, so only
        // names of exactly 21 characters go on to the digit check.
        if (entry.size() != 10 + suffix.size() || entry.compare(10, std::string::npos, suffix) != 0)
            continue;
        bool dated = true;
        for (int i = 0; i < 10; ++i)
            dated = dated && ((i == 4 || i == 7) ? entry[i] == '_' : (entry[i] >= '0' && entry[i] <= '9'));
        if (!dated)
            continue;
        const std::string path = folder + entry;
        struct stat st;
        // Age counts from the last write, not from the date in the name: with keepDays 5 a file
        // goes once it has been untouched for 432000 seconds.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= limit)
            unlink(path.c_str());
    }
    closedir(dir);
}

}  // namespace

#define REQUEST_LOG_ENTRY(fn, lvl)                                                         \
    void fn(const char* file, const char* function, int line, const char* format, ...)     \
    {                                                                                      \
        va_list args;                                                                      \
        va_start(args, format);                                                            \
        emitLine(lvl, file, function, line, format, args);                                 \
        va_end(args);                                                                      \
    }
REQUEST_LOG_ENTRY(logTrack, Track)
REQUEST_LOG_ENTRY(logDebug, Debug)
REQUEST_LOG_ENTRY(logInfo, Info)
REQUEST_LOG_ENTRY(logWarning, Warning)
REQUEST_LOG_ENTRY(logError, Error)
#undef REQUEST_LOG_ENTRY

LogScope::LogScope(const char* name) : name_(name ? name : "")
{
    // The name goes in as an argument, not as the format, so a percent sign in it is printed as it
    // is.
    logTrack("", "", 0, "%s in", name_.c_str());
}

LogScope::~LogScope()
{
    logTrack("", "", 0, "%s out", name_.c_str());
}

std::string datedLogFileName(const char* folder, const char* name)
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char buf[64];
    snprintf(buf, sizeof buf, "%04d_%02d_%02d_", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return std::string(folder ? folder : "") + "/" + buf + (name ? name : "") + ".log";
}

bool openRequestLog(const char* name, const char* folder, int keepDays, int mode, int level)
{
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // While the log is open, a further open only adds a user; its name, folder, mode and level are
    // ignored.
    if (s.refs > 0) {
        ++s.refs;
        return true;
    }
    const std::string logName = name ? name : "APP";
    std::string dir;
    if (folder) {
        dir = folder;
        if (dir.empty() || (dir.back() != '/' && dir.back() != '\\'))
            dir += '/';
    } else {
        char exe[4096];
        // readlink writes no terminating zero, so the string is built from the returned length.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
        // Keeps the path up to and including its last slash. If the link could not be read, the
        // string is empty, npos + 1 wraps to 0 and the folder becomes "log/" relative to the
        // working directory.
        dir = dir.substr(0, dir.find_last_of('/') + 1) + "log/";
    }
    makeLogFolder(dir);
    removeOldLogs(dir, logName, keepDays == 0 ? 15 : keepDays);
    s.mode = mode;
    s.level = level;
    // The file name is fixed here, so a run that passes midnight stays in the file of the day it
    // opened. Append mode lets several starts on one day share a file.
    if (mode == 2)
        s.file = fopen(datedLogFileName(dir.c_str(), logName.c_str()).c_str(), "a+");
    s.refs = 1;
    return mode == 1 || s.file != nullptr;
}

void releaseRequestLog()
{
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.refs <= 0 || --s.refs > 0)
        return;
    if (s.file)
        fclose(s.file);
    s.file = nullptr;
    s.mode = 0;
}

bool initRequestLog(const char* dataFolder)
{
    if (!dataFolder)
        return openRequestLog("RegApi", nullptr, 5, 2, 0);
    return openRequestLog("RegApi", (std::string(dataFolder) + "/log/").c_str(), 5, 2, 0);
}

void setThreadLogName(const char* name)
{
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.threadNames[std::this_thread::get_id()] = name ? name : "";
}

std::string lastRequestLogMessage()
{
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.lastMessage;
}
