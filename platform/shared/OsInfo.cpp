#include "platform/OsInfo.h"

#include <sys/utsname.h>

namespace Platform {

int os_major_version() {
    return os_version().section(QLatin1Char('.'), 0, 0).toInt();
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
