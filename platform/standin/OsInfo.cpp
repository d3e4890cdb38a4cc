/*
 * Describes the running system from the build platform, an environment variable and /proc.
 */
#include "platform/OsInfo.h"

#include <QFile>

namespace Platform {

bool is_supported() {
#ifdef __linux__
    return true;
#else
    return false; // the stand-in layer reads /proc
#endif
}

QString os_version() {
    const QString configured = qEnvironmentVariable("OMBRIX_OS_VERSION");
    return configured.isEmpty() ? QStringLiteral("15.0") : configured;
}

QString process_name(pid_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // The kernel ends comm with a newline, hence the trim; an unreadable entry gives an empty
    // string.
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

} // namespace Platform
