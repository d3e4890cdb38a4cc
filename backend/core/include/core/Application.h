#pragma once

#include "core/Log.h"
#include "core/Prefs.h"

#include <QString>
#include <functional>

// The back end's identity, its places on disk, its preferences file and the
// launch agent that starts the front end at login.
namespace Application {

// Identity
QString get_app_name();
// The bare version "1.0"; development builds show "1.0+" where the suffix is asked for.
QString get_app_ver(bool dev_build_suffix = true);
QString get_os_ver();
QString get_os_arch();

// Locations inside the bundles; empty in a development run outside a bundle.
bool is_frozen();
QString get_exe_path();
QString get_app_bundle_path();
QString get_parent_exe_path();
QString get_parent_app_bundle_path();
QString get_updater_app_folder_path();

// Per-user locations
QString get_prefs_file_path();
QString get_appdata_path();
QString get_menuicons_path();
QString get_app_update_cache_path();
QString get_launch_agent_file_path();

QString get_update_manifest_url();
QString get_update_dist_url();

// Prepares the preferences file and the folders; called once at start-up
// before anything else reads the preferences.
void init();
bool is_updated_ver();
bool is_read_only();

// True when the executable lies on a volume mounted under "/Volumes" that
// diskutil reports as not writable.
bool detect_read_only_volume(const QString& exe_path);

// Writes the defaults, stamped with this version.
void create_prefs_file(const QString& path);
// The preferences, read anew from the file. Keys missing from the file are
// filled in from the defaults, so every reader sees every key. After a write
// failed, the preferences kept in memory instead.
Prefs::Dict read_prefs();
// Writes the whole dictionary, keys in alphabetical order. When the file
// cannot be written, or a file stands there that cannot be read (and so must
// not be replaced), the dictionary is kept in memory and read from there until
// a write succeeds; the failure goes to SaveFailures, and the result is false.
bool write_prefs(const Prefs::Dict& prefs);
// Sets one preference in the preferences as they stand now, keeping every
// other key.
template <typename T> bool write_pref(const Prefs::Key<T>& key, const T& value) {
    Prefs::Dict prefs = read_prefs();
    Prefs::set(prefs, key, value);
    return write_prefs(prefs);
}

// The template with every "${exedirpath}" replaced by the front end's
// executable folder, escaped for the XML it lands in.
QString render_launch_agent(const QString& template_text, const QString& exe_dir);
void write_launch_agent_file();
void delete_launch_agent_file();
bool launch_agent_file_exists();

// Removes what an installed update left in the update cache: the updater
// helper, the hand-off script and the disk images.
void cleanup_app_update_cache();
// Copies the updater helper and the hand-off script into the update cache,
// starts the script detached with the version, the mount point and the apps
// folder (each between double quotes) and ends the back end; when the script
// cannot be started, logs it and returns.
void launch_updater_helper_app(const QString& version, const QString& mount_point,
                               const QString& apps_folder);

// Ends the back end with exit status 0.
[[noreturn]] void quit();
// Work quit() does first, on the GUI thread: writes still under way finish.
void set_before_quit(std::function<void()> step);

// Clears the flags set by init() and the preferences kept in memory (tests
// start each case afresh).
void reset();

} // namespace Application
