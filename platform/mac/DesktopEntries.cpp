// A Mac's apps are bundles: it has no desktop entries.

#include "platform/DesktopEntries.h"

#include "platform/FolderWatch.h"

namespace Platform {

// Constant false, so a caller that asks first takes the bundle route and needs none of the
// functions below.
bool apps_from_desktop_entries() {
    return false;
}

QStringList desktop_entry_folders() {
    return {};
}

DesktopEntry read_desktop_entry(const QString&) {
    // A default entry has kind NOT_SHOWN, so no menu lists it.
    return {};
}

QList<DesktopAction> desktop_entry_actions(const QString&) {
    return {};
}

bool launch_desktop_entry(const QString& path, const QString&, QString* error) {
    // The reason is written only when the caller passed somewhere to put it; the result is false
    // either way.
    if (error) {
        *error = QStringLiteral("'%1': desktop entries are not started on a Mac").arg(path);
    }
    return false;
}

bool desktop_entry_lacks_terminal(const QString&) {
    return false;
}

QString find_theme_icon(const QString&, int, const QString&) {
    return {};
}

void forget_theme_icons() {}

bool make_icon_pngs_from_files(const QString&, const QString&, const QString&, const QString&,
                               QString* error) {
    if (error) {
        *error = QStringLiteral("theme icons are not used on a Mac");
    }
    return false;
}

QString desktop_icon_theme() {
    // The same name the header promises when a desktop names no theme.
    return QStringLiteral("hicolor");
}

FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;
bool FolderWatch::add(const QString&) {
    // False tells the caller that the folder is not watched, so the empty answer of take_changed()
    // does not mean that nothing changed.
    return false;
}
void FolderWatch::keep_only(const QStringList&) {}
QHash<QString, QStringList> FolderWatch::take_changed() {
    return {};
}

} // namespace Platform
