// Launching an app with the system's "open" tool.

#include "programs/Launch.h"

#include "core/Application.h"
#include "core/Error.h"
#include "platform/Tools.h"
#include "programs/Catalogue.h"

#include <QProcess>

namespace Programs {

void launch(const QString& appkey) {
    const AppEntry* entry = app_data().appinfo.find(appkey);
    if (!entry) {
        throw OmbrixError(
            QStringLiteral("Programs.launch(): App not found for key '%1'").arg(appkey));
    }
    QStringList options;
    if (entry->newinstc) {
        options << QStringLiteral("-n");
    }
    if (entry->runbkgd) {
        options << QStringLiteral("-g");
    }
    if (entry->hideapp) {
        options << QStringLiteral("-j");
    }
    QStringList shown = QStringList{QStringLiteral("open")} + options;
    shown << QLatin1Char('"') + entry->path + QLatin1Char('"');
    Application::log(
        QStringLiteral("Programs.launch(): Command line: %1").arg(shown.join(QLatin1Char(' '))));

    if (QProcess::startDetached(Platform::tool_path(QStringLiteral("open")),
                                options + QStringList{entry->path})) {
        add_recent_app(appkey);
    } else {
        Application::log(QStringLiteral("❌ Programs.launch(): Could not start 'open' for '%1'")
                             .arg(entry->path));
    }
}

} // namespace Programs
