#pragma once

#include <QString>

// The hand-off of an update: the back end copies the updater helper app and
// the hand-off script into the update cache (Paths::update_cache()), where
// they outlive the bundle they replace, starts the script and ends.
namespace Handoff {

// Removes what an installed update left in the update cache: the updater
// helper, the hand-off script and the disk images.
void clean_cache();
// Copies the updater helper and the hand-off script into the update cache,
// starts the script detached with the version, the mount point and the apps
// folder (each between double quotes) and ends the back end; when the script
// cannot be started, logs it and returns.
void start(const QString& version, const QString& mount_point, const QString& apps_folder);

} // namespace Handoff
