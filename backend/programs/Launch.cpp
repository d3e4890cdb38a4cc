// Launching an app with the system's "open" tool.

#include "programs/Launch.h"

#include "core/Application.h"
#include "core/Error.h"
#include "platform/DesktopEntries.h"
#include "platform/Tools.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "programs/LaunchHistory.h"

#include <QFileInfo>

namespace Programs {

namespace {
// "open" returns as soon as the system has the app; this is far more than it needs.
constexpr int OPEN_TIMEOUT_MS = 15000;

// A desktop app starts as its entry says (the launch options of a Mac mean
// nothing there).
LaunchOutcome launch_entry(const QString& appkey, const QString& path, const QString& action) {
    // Both values go in through one arg() call, so a path that itself contains "%2" is logged as
    // it stands and not filled in with the action.
    Application::log(
        QStringLiteral("Programs.launch(): Desktop entry: '%1'%2")
            .arg(path, action.isEmpty() ? QString() : QStringLiteral(", action '%1'").arg(action)));
    // Tested before the terminal and the start, so an entry deleted since the record was made is
    // reported as NOT_INSTALLED and not as a general failure. A folder at that path counts as
    // missing too.
    if (!QFileInfo(path).isFile()) {
        Application::log(
            QStringLiteral("❌ Programs.launch(): '%1' is no longer installed").arg(path));
        return LaunchOutcome::NOT_INSTALLED;
    }
    // Only a plain start is tested for a terminal. With an action given, the start is tried
    // directly and a failure comes back as FAILED.
    if (action.isEmpty() && Platform::desktop_entry_lacks_terminal(path)) {
        Application::log(
            QStringLiteral("❌ Programs.launch(): '%1' runs in a terminal, and none is installed")
                .arg(path));
        return LaunchOutcome::NO_TERMINAL;
    }
    QString error;
    if (!Platform::launch_desktop_entry(path, action, &error)) {
        Application::log(
            QStringLiteral("❌ Programs.launch(): '%1' could not be started: %2").arg(path, error));
        return LaunchOutcome::FAILED;
    }
    // Reached only after a successful start: the early returns above leave the recent apps and the
    // history as they were.
    Edits::add_recent(appkey);
    LaunchHistory::record(appkey);
    return LaunchOutcome::STARTED;
}
} // namespace

// An unknown key throws, while an app that is gone or won't start is told by the returned outcome,
// so callers have to handle both.
LaunchOutcome launch(const QString& appkey, const QString& action) {
    const AppEntry* entry = app_record().appinfo.find(appkey);
    if (!entry) {
        throw OmbrixError(
            QStringLiteral("Programs.launch(): App not found for key '%1'").arg(appkey));
    }
    if (Platform::apps_from_desktop_entries()) {
        return launch_entry(appkey, entry->path, action);
    }
    // An action has no counterpart among the options built below, so the request is refused; going
    // on would start the app plainly, which is not what was asked for.
    if (!action.isEmpty()) {
        Application::log(QStringLiteral("❌ Programs.launch(): '%1' has no action '%2'")
                             .arg(entry->path, action));
        return LaunchOutcome::FAILED;
    }
    // The flags add up: with newinstc and hideapp set, the options are "-n -j", for a new instance
    // that starts hidden. With none set, the list stays empty.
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
    // For the log only. The quotes must not reach run_tool(), which gets the path as an argument
    // of its own and would pass them on as part of the name.
    QStringList shown = QStringList{QStringLiteral("open")} + options;
    shown << QLatin1Char('"') + entry->path + QLatin1Char('"');
    Application::log(
        QStringLiteral("Programs.launch(): Command line: %1").arg(shown.join(QLatin1Char(' '))));

    // A Mac app is a bundle, which is a folder, hence isDir() here where a desktop entry needs
    // isFile().
    if (!QFileInfo(entry->path).isDir()) {
        Application::log(
            QStringLiteral("❌ Programs.launch(): '%1' is no longer installed").arg(entry->path));
        return LaunchOutcome::NOT_INSTALLED;
    }
    // "open" hands the app to the system and ends at once; its status tells
    // whether the app started.
    const Platform::ToolResult result = Platform::run_tool(
        QStringLiteral("open"), options + QStringList{entry->path}, OPEN_TIMEOUT_MS);
    if (!result.ok()) {
        Application::log(QStringLiteral("❌ Programs.launch(): 'open' could not start '%1': %2")
                             .arg(entry->path, QString::fromUtf8(result.err).trimmed()));
        return LaunchOutcome::FAILED;
    }
    Edits::add_recent(appkey);
    LaunchHistory::record(appkey);
    return LaunchOutcome::STARTED;
}

} // namespace Programs
