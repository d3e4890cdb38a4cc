#pragma once

#include <QString>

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
    // The path as a C string for the signal handler, which may not allocate.
    static const char* pidFilePathForSignals();
};
