#pragma once

#include "core/Log.h"

#include <QString>
#include <functional>

// The back end as a program: its identity, what it prepares at start, where
// its updates come from, and how it ends. Its places on disk are in
// core/Paths.h, its preferences file in core/PrefsFile.h, starting at login
// in core/LoginItem.h, the update's hand-off in update/Handoff.h.
namespace Application {

// Identity
QString get_app_name();
// The bare version "1.0"; development builds show "1.0+" where the suffix is asked for.
QString get_app_ver(bool dev_build_suffix = true);
QString get_os_ver();
QString get_os_arch();

QString get_update_manifest_url();
QString get_update_dist_url();

// Prepares the preferences file and the folders; called once at start-up
// before anything else reads the preferences.
void init();
// This start follows an update (the preferences were stamped with an older version).
bool is_updated_ver();
bool is_read_only();

// True when the executable lies on a volume mounted under "/Volumes" that
// diskutil reports as not writable.
bool detect_read_only_volume(const QString& exe_path);

// Ends the back end with exit status 0.
[[noreturn]] void quit();
// Work quit() does first, on the GUI thread: writes still under way finish.
void set_before_quit(std::function<void()> step);

// Clears the flags set by init() and the preferences kept in memory (tests
// start each case afresh).
void reset();

} // namespace Application
