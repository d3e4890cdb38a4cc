/*
 * Asks the system itself: the version comes from a property list read once per run, a process's
 * name from libproc.
 */
#include "platform/OsInfo.h"

#include "plist/PropertyList.h"

#include <libproc.h>

namespace Platform {

bool is_supported() {
    return true;
}

QString os_version() {
    // Fixed while the program runs.
    static const QString version = [] {
        const auto dict = PropertyList::read_dict_file(
            QStringLiteral("/System/Library/CoreServices/SystemVersion.plist"));
        // An unreadable file gives an empty version, kept for the whole run; os_major_version()
        // then gives 0.
        return dict ? dict->value(QStringLiteral("ProductVersion")).toString() : QString();
    }();
    return version;
}

QString process_name(pid_t pid) {
    char name[256] = {};
    return proc_name(pid, name, sizeof name) > 0 ? QString::fromUtf8(name) : QString();
}

} // namespace Platform
