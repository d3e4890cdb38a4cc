#pragma once

#include <QString>
#include <optional>

// The single-instance guard: "Ombrix4Mac/ombrix.pid" in the user's caches
// folder holds the running front end's process id.
class PidFile {
public:
    static QString getCacheDirPath();
    static QString getPidFilePath();
    static void create();
    static void remove(); // "delete" in other languages' terms

    // True when the pid file names a live process that is an Ombrix front end
    // (a file left behind by a crash or SIGKILL does not count).
    static bool isHeldByRunningFrontEnd();
    // The running front end's process id when it is this user's (a process
    // this one may signal) and named Ombrix; nullopt otherwise, also for a
    // stale file whose number now belongs to another program.
    static std::optional<qint64> runningFrontEndOfThisUser();
    // The path as a C string for the signal handler, which may not allocate.
    static const char* pidFilePathForSignals();
};
