/*
 * Answers questions about the machine from POSIX calls, and takes the major version from the text
 * os_version() gives.
 */
#include "platform/OsInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace Platform {

int os_major_version() {
    // "15.0" gives "15" and then 15; text that does not start with a number gives 0.
    return os_version().section(QLatin1Char('.'), 0, 0).toInt();
}

std::optional<quint64> physical_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return std::nullopt;
    }
    // Widened before multiplying, so the product cannot overflow a 32-bit long.
    return static_cast<quint64>(pages) * static_cast<quint64>(page_size);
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
