#include "platform/Tools.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {

QString tool_path(const QString& name) {
    if (name == QLatin1String("file") || name == QLatin1String("lsof")) {
        const QString found = QStandardPaths::findExecutable(name);
        return found.isEmpty() ? name : found;
    }
    QString folder = qEnvironmentVariable("OMBRIX_TOOLS_DIR");
    if (folder.isEmpty()) {
        // Inside a bundle the stand-ins sit next to the updater helper.
        const QString bundle = bundle_path();
        const QString bundled = bundle + QStringLiteral("/Contents/Helpers");
        // Outside a bundle (a test): the build tree's.
        folder = !bundle.isEmpty() && QFileInfo(bundled).isDir()
                     ? bundled
                     : development_bundle() +
                           QStringLiteral("/Contents/Resources/Ombrix4Mac.app/Contents/Helpers");
    }
    return QDir(folder).filePath(name);
}

} // namespace Platform
