#pragma once

#include "programs/AppData.h"

#include <QString>
#include <QStringList>
#include <functional>

// How get_programs_menu_data() treats a stored record.
enum class RebuildMode {
    NO_REBUILD = 0,   // load it as it is
    UPDATE = 1,       // add apps that appeared, drop apps that disappeared
    FULL_REBUILD = 2, // refresh every display name
};

// Scanning the application folders (on the GUI thread only).
namespace Programs {

// How a scan treats what changed very lately. Times move in ticks: a folder
// or an Info.plist changed less than settle_seconds ago may change again
// within the tick the scan saw, so it is looked at again at the next scan
// instead of being taken as known. Tests that set file times explicitly
// take 0.
struct ScanOptions {
    int settle_seconds = 2;
    // The languages the apps' names are read for, most preferred first; the
    // user's when empty.
    QStringList languages;
};

// Loads, updates or builds the catalogue and returns the current record. An
// update lists only the folders whose times changed since the last scan and
// reads only the bundles new in them (see ScanIndex.h); a full rebuild and a
// build from scratch read every bundle.
const AppData& get_programs_menu_data(RebuildMode mode, const ScanOptions& options = {});
// The display name of an app bundle.
// The app's name as shown to a user of these languages (the user's when
// none are given); see app_names_from_info.
QString get_app_name(const QString& app_path, const QStringList& languages = {});
// Whether the apps are the desktop entries of a Linux desktop (launched,
// iconed and listed as that desktop does), rather than app bundles.
bool apps_from_desktop_entries();
// "/Applications", then "/System/Applications".
QStringList get_app_folders();
// Calls visit(app path) for every app below the app folders, in the order
// the file system lists them; never inside a bundle.
void walk_app_folders(const std::function<void(const QString&)>& visit);
bool is_app_folders_recently_modified();
void update_app_folder_last_modified_timestamp();

} // namespace Programs
