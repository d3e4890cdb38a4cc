/*
 * Maps a tool's name to the absolute path that run_tool starts, since posix_spawn does not search
 * PATH.
 */
#include "platform/Tools.h"

#include <QHash>

namespace Platform {

QString tool_path(const QString& name) {
    static const QHash<QString, QString> system_tools = {
        {QStringLiteral("open"), QStringLiteral("/usr/bin/open")},
        {QStringLiteral("sips"), QStringLiteral("/usr/bin/sips")},
        {QStringLiteral("iconutil"), QStringLiteral("/usr/bin/iconutil")},
        {QStringLiteral("hdiutil"), QStringLiteral("/usr/bin/hdiutil")},
        {QStringLiteral("diskutil"), QStringLiteral("/usr/sbin/diskutil")},
        {QStringLiteral("file"), QStringLiteral("/usr/bin/file")},
        {QStringLiteral("lsof"), QStringLiteral("/usr/sbin/lsof")},
    };
    // A name outside the table comes back unchanged, so it works only as a path, absolute or
    // relative to the working directory.
    return system_tools.value(name, name);
}

} // namespace Platform
