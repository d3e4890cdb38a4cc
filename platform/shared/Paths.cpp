/*
 * Finds the bundle by walking up from executable_path(), and takes the development bundle from the
 * environment.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace Platform {

QString bundle_path() {
    // Name.app/Contents/MacOS/executable
    const QFileInfo executable(executable_path());
    QDir folder = executable.absoluteDir();
    // Each cdUp() runs only after the folder's name matched: /x/Ombrix.app/Contents/MacOS/Ombrix
    // leaves folder at /x/Ombrix.app.
    if (executable.fileName().isEmpty() || folder.dirName() != QLatin1String("MacOS") ||
        !folder.cdUp() || folder.dirName() != QLatin1String("Contents") || !folder.cdUp() ||
        !folder.dirName().endsWith(QLatin1String(".app"))) {
        return {};
    }
    return folder.absolutePath();
}

QString development_bundle() {
    return qEnvironmentVariable("OMBRIX_DEV_BUNDLE");
}

} // namespace Platform
