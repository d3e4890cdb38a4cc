#include "core/Platform.h"

#include "BuildConfig.h"
#include "core/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <sys/utsname.h>

#ifdef __APPLE__
#include <climits>
#include <cstdlib>
#include <mach-o/dyld.h>
#include <vector>
#endif

#ifdef __APPLE__
#include "core/PropertyList.h"
#endif

namespace Platform {

bool is_supported() {
#if defined(__APPLE__) || defined(__linux__)
    return true;
#else
    return false;
#endif
}

QString system_path(const QString& absolute_path) {
    if constexpr (is_macos()) {
        return absolute_path;
    }
    // With "/tmp/root/" set, "/Volumes/" becomes "/tmp/root/Volumes/". Trailing slashes go because
    // the path brings its own; with the variable unset the path comes back unchanged.
    QString root = qEnvironmentVariable("OMBRIX_SYSROOT");
    while (root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    return root + absolute_path;
}

QString tool_path(const QString& name) {
    // These two are real programs on Linux as well, so they are searched for on the PATH there and
    // OMBRIX_TOOLS_DIR does not affect them.
    if (name == QLatin1String("file") || name == QLatin1String("lsof")) {
        if constexpr (is_macos()) {
            return name == QLatin1String("file") ? QStringLiteral("/usr/bin/file")
                                                 : QStringLiteral("/usr/sbin/lsof");
        }
        const QString found = QStandardPaths::findExecutable(name);
        return found.isEmpty() ? name : found;
    }
    if constexpr (is_macos()) {
        static const QHash<QString, QString> system_tools = {
            {QStringLiteral("open"), QStringLiteral("/usr/bin/open")},
            {QStringLiteral("sips"), QStringLiteral("/usr/bin/sips")},
            {QStringLiteral("iconutil"), QStringLiteral("/usr/bin/iconutil")},
            {QStringLiteral("hdiutil"), QStringLiteral("/usr/bin/hdiutil")},
            {QStringLiteral("diskutil"), QStringLiteral("/usr/sbin/diskutil")},
        };
        // Known tools have fixed paths, so the PATH cannot change which one runs. Any other name
        // is returned as it is.
        return system_tools.value(name, name);
    }
    QString dir = qEnvironmentVariable("OMBRIX_TOOLS_DIR");
    if (dir.isEmpty()) {
        // Inside the bundle the stand-ins sit next to the updater helper.
        const QDir exe_dir = QFileInfo(executable_path()).dir();
        const QString bundled = QDir::cleanPath(exe_dir.filePath(QStringLiteral("../Helpers")));
        // The helpers folder counts only if the executable lies in a folder named MacOS; otherwise
        // a "Helpers" folder that happens to be near a plain build would be taken.
        dir = Files::is_folder(bundled) &&
                      QFileInfo(exe_dir.absolutePath()).fileName() == QLatin1String("MacOS")
                  ? bundled
                  : QString::fromUtf8(BuildConfig::BUILD_HELPERS_DIR);
    }
    return QDir(dir).filePath(name);
}

// Blocks the calling thread until the tool ends or the time is up. A tool that did not start
// leaves only an error text, and one that ran too long loses the output it had produced.
ToolResult run_tool(const QString& name, const QStringList& arguments, int timeout_ms) {
    ToolResult result;
    QProcess process;
    process.start(tool_path(name), arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        // Waits for the killed process to end, so that QProcess is not destroyed while it still
        // runs.
        process.waitForFinished();
        result.err = QByteArrayLiteral("timed out");
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // A tool that crashed has no usable exit code and is given -1.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QString executable_path() {
#ifdef __APPLE__
    uint32_t size = 0;
    // The first call, with no room, only reports the size needed; the second fills the buffer.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return {};
    }
    char resolved[PATH_MAX];
    // Symbolic links are resolved where possible, so the path leads to the real file; if that
    // fails, the path is used as reported.
    return QString::fromUtf8(realpath(buffer.data(), resolved) ? resolved : buffer.data());
#else
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#endif
}

QString os_version() {
#ifdef __APPLE__
    const auto dict = PropertyList::read_dict_file(
        QStringLiteral("/System/Library/CoreServices/SystemVersion.plist"));
    // Empty if the system's file cannot be read or lacks the key.
    return dict ? dict->value(QStringLiteral("ProductVersion")).toString() : QString();
#else
    const QString configured = qEnvironmentVariable("OMBRIX_OS_VERSION");
    return configured.isEmpty() ? QStringLiteral("15.0") : configured;
#endif
}

QString os_arch() {
    struct utsname names {};
    if (uname(&names) != 0) {
        return {};
    }
    const QString machine = QString::fromLatin1(names.machine);
    // Linux calls the 64-bit ARM processor "aarch64"; macOS calls it "arm64".
    if (machine == QLatin1String("aarch64")) {
        return QStringLiteral("arm64");
    }
    return machine;
}

} // namespace Platform
